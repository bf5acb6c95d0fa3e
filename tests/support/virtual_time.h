// SPDX-License-Identifier: MIT
// The virtual monotonic clock of in-process tests and kestr-test's instant
// waits: it moves only when a test's wait says so, so that a minute of
// waiting passes at once and is counted exactly. Each host's virtual_clock.h
// puts it in the platform's call table.
#pragma once

#include <cstdint>

namespace corvale::testing {

// Microseconds on the virtual monotonic clock; it starts far from 0.
inline std::int64_t virtual_now_us = std::int64_t{1} << 40;

inline void advance_virtual_clock(std::int64_t microseconds) { virtual_now_us += microseconds; }

}  // namespace corvale::testing
