// SPDX-License-Identifier: MIT
// Waiting and the local date and time, both replaceable by tests.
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

using WaitFunction = void (*)(unsigned microseconds);
using ClockFunction = LocalDateTime (*)();

// Blocks for the given time (or calls the installed replacement, which is
// given microseconds).
void wait_us(unsigned microseconds);
inline void wait_ms(unsigned milliseconds) { wait_us(milliseconds * 1000u); }
LocalDateTime local_now();

// A seed that differs between processes started at the same moment, so that
// their retries spread apart instead of colliding again.
std::uint32_t process_seed();

// Install a replacement; nullptr restores the real one. Returns the previous.
WaitFunction set_wait_function(WaitFunction function);
ClockFunction set_clock_function(ClockFunction function);

}  // namespace corvale::platform
