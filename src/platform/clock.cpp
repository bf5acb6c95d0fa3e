#include "platform/clock.h"

#include <cerrno>
#include <cstdio>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

void real_wait(unsigned milliseconds) {
    struct timespec remaining;
    remaining.tv_sec = milliseconds / 1000;
    remaining.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (system_calls().nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// CORVALE_TEST_CLOCK="YYYY-MM-DD HH:MM:SS" fixes the clock of a whole run, so
// that end-to-end tests can compare posted headers byte for byte.
bool fixed_test_clock(LocalDateTime& now) {
    const char* text = system_calls().getenv("CORVALE_TEST_CLOCK");
    if (text == nullptr) return false;
    return std::sscanf(text, "%d-%d-%d %d:%d:%d", &now.year, &now.month, &now.day, &now.hour,
                       &now.minute, &now.second) == 6;
}

LocalDateTime real_clock() {
    LocalDateTime now;
    if (fixed_test_clock(now)) return now;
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

void wait_ms(unsigned milliseconds) { wait_function(milliseconds); }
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
