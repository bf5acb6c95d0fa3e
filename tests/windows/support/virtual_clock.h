// SPDX-License-Identifier: MIT
// The virtual clock as the Windows call table reads it: a performance
// counter that counts microseconds. The Windows test builds find this file
// before support/virtual_clock.h, the POSIX table's.
#pragma once

#include <cstdint>

#include "platform/system_calls.h"
#include "support/virtual_time.h"

namespace corvale::testing {

// How much longer than asked a wait may be: Sleep counts whole
// milliseconds, and the platform rounds a wait up to the next one.
inline constexpr std::int64_t wait_rounding_us = 999;

// The longest wait between two tries of a held region: the platform tries
// it again after waits that grow to 50 ms.
inline constexpr std::int64_t blocked_slice_us = 50'000;

inline BOOL virtual_performance_counter(LARGE_INTEGER* count) {
    count->QuadPart = virtual_now_us;
    return TRUE;
}

inline BOOL virtual_performance_frequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1'000'000;
    return TRUE;
}

}  // namespace corvale::testing
