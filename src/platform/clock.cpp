// SPDX-License-Identifier: MIT
#include "platform/clock.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

void real_wait(unsigned microseconds) {
    struct timespec remaining;
    remaining.tv_sec = microseconds / 1'000'000;
    remaining.tv_nsec = static_cast<long>(microseconds % 1'000'000) * 1000L;
    while (system_calls().nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
}

LocalDateTime real_clock() {
    LocalDateTime now;
    const time_t seconds = system_calls().time(nullptr);
    struct tm local;
    if (system_calls().localtime_r(&seconds, &local) == nullptr) return now;
    now.year = local.tm_year + 1900;
    now.month = local.tm_mon + 1;
    now.day = local.tm_mday;
    now.hour = local.tm_hour;
    now.minute = local.tm_min;
    now.second = local.tm_sec;
    return now;
}

WaitFunction wait_function = real_wait;
ClockFunction clock_function = real_clock;

}  // namespace

void wait_us(unsigned microseconds) { wait_function(microseconds); }

std::uint32_t process_seed() {
    const auto pid = static_cast<std::uint32_t>(system_calls().getpid());
    const auto now = static_cast<std::uint32_t>(system_calls().time(nullptr));
    return pid * 2654435761u ^ now;
}
LocalDateTime local_now() { return clock_function(); }

WaitFunction set_wait_function(WaitFunction function) {
    const WaitFunction previous = wait_function;
    wait_function = function != nullptr ? function : real_wait;
    return previous;
}

ClockFunction set_clock_function(ClockFunction function) {
    const ClockFunction previous = clock_function;
    clock_function = function != nullptr ? function : real_clock;
    return previous;
}

}  // namespace corvale::platform
