// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace corvale::platform {

// A signal that interrupts the wait shortens nothing, and leaves errno as
// it found it: a wait is no failure.
void wait_us(unsigned microseconds) {
    const int error = errno;
    struct timespec remaining;
    remaining.tv_sec = microseconds / 1'000'000;
    remaining.tv_nsec = static_cast<long>(microseconds % 1'000'000) * 1000L;
    while (system_calls().nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
    errno = error;
}

LocalDateTime local_now() {
    LocalDateTime now;
    const time_t seconds = system_calls().time(nullptr);
    struct tm local;
    // A failed conversion returns the zero defaults, recognisable by month 0.
    if (system_calls().localtime_r(&seconds, &local) == nullptr) return now;
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    now.second = local.tm_sec;
    return now;
}

std::uint32_t process_seed() {
    const auto pid = static_cast<std::uint32_t>(system_calls().getpid());
    const auto now = static_cast<std::uint32_t>(system_calls().time(nullptr));
    // The odd multiplier, modulo 2^32, keeps different pids different within the same second.
    return pid * 2654435761u ^ now;
}
// CLOCK_MONOTONIC cannot fail on Linux; a replacement that does gives 0.
std::int64_t monotonic_us() {
    struct timespec now;
    if (system_calls().clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
    return std::int64_t{now.tv_sec} * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace corvale::platform
