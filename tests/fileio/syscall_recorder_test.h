// SPDX-License-Identifier: MIT
// What the recorder's tests ask of each host's call table; each host's
// syscall_recorder_*_test.cpp gives it.
#pragma once

#include <string>

#include "platform/system_calls.h"

namespace corvale::testing {

// Replaces the table's wait entry with one that counts its calls in waits.
void count_outer_waits(int& waits);
// Whether the table's transfer, lock and clock entries are those of before.
bool same_transfer_lock_and_clock_entries(const platform::SystemCalls& table, const platform::SystemCalls& before);
// Looks at the file and into its directory through the table: true when
// both fail, the first with EIO.
bool look_ups_fail(const std::string& file, const std::string& directory);

}  // namespace corvale::testing
