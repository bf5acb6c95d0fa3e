// SPDX-License-Identifier: MIT
// The virtual clock as the POSIX call table reads it, and lock requests that
// would wait in the system played out on it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdint>

#include "platform/deadline_timer.h"
#include "platform/system_calls.h"
#include "support/virtual_time.h"

namespace corvale::testing {

// How much longer than asked a wait may be: nanosleep takes microseconds.
inline constexpr std::int64_t wait_rounding_us = 0;

// What the last deadline timer armed was set to, in microseconds.
inline std::int64_t armed_timer_us = 0;

inline int virtual_clock_gettime(clockid_t, struct timespec* now) {
    now->tv_sec = static_cast<time_t>(virtual_now_us / 1'000'000);
    now->tv_nsec = static_cast<long>(virtual_now_us % 1'000'000) * 1000L;
    return 0;
}

inline std::int64_t microseconds_of(const struct timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000 + time.tv_nsec / 1000;
}

// Notes what the timer is armed for, and arms it an hour later: its time
// passes on the virtual clock, where a lock request played out below ends
// with the timer's signal, and a real signal must not cut a wait short.
inline int recording_timer_settime(timer_t timer, int flags, const struct itimerspec* value, struct itimerspec* old) {
    armed_timer_us = microseconds_of(value->it_value);
    struct itimerspec later = *value;
    later.it_value.tv_sec += 3600;
    return platform::real_system_calls().timer_settime(timer, flags, &later, old);
}

// How long a played-out wait in the system waits between two looks at the
// region: each slice is one wait for the test to count and act on.
inline constexpr std::int64_t blocked_slice_us = 4'000;

// A lock request that would wait in the system (F_OFD_SETLKW), played out:
// the region is asked for without waiting (through request, so that a test's
// own seams see it) after every slice of waiting (through wait) until it is
// granted or the armed timer's time has passed, when the timer's signal
// interrupts the request as the real one would.
template <typename Request, typename Wait>
int play_out_blocking_lock(int fd, struct flock* lock, Request request, Wait wait) {
    std::int64_t left = armed_timer_us;
    for (;;) {
        struct flock attempt = *lock;
        if (request(fd, F_OFD_SETLK, &attempt) == 0) return 0;
        if (errno != EAGAIN && errno != EACCES) return -1;
        if (left <= 0) {
            ::raise(platform::deadline_signal());
            errno = EINTR;
            return -1;
        }
        const std::int64_t slice = std::min(left, blocked_slice_us);
        wait(slice);
        left -= slice;
    }
}

}  // namespace corvale::testing
