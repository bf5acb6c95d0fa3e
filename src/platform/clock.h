// SPDX-License-Identifier: MIT
// Waiting, the monotonic clock and the local date and time. They are made of
// the system-call table's nanosleep, clock_gettime, time and localtime_r
// entries, which tests replace.
#pragma once

#include <cstdint>

namespace corvale::platform {

struct LocalDateTime {
    int year = 0;   // e.g. 2001
    int month = 0;  // 1-12
    int day = 0;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Blocks for the given time. A signal does not cut the wait short.
void wait_us(unsigned microseconds);
inline void wait_ms(unsigned milliseconds) { wait_us(milliseconds * 1000u); }
LocalDateTime local_now();

// Microseconds on the monotonic clock: time passed, which setting the date
// does not change. Deadlines of waits are kept on it.
std::int64_t monotonic_us();

// A seed that differs between processes started at the same moment, so that
// their retries spread apart instead of colliding again.
std::uint32_t process_seed();

}  // namespace corvale::platform
