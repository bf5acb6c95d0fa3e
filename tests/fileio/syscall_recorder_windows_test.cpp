// SPDX-License-Identifier: MIT
// The Windows call table as the recorder's tests ask of it.
#include <filesystem>

#include "fileio/syscall_recorder_test.h"

namespace corvale::testing {
namespace {

// The sleep entry receives only a DWORD, so the count is reached through this pointer. It is null
// until count_outer_waits points it at the caller's int, which must outlive the entry's use.
int* outer_wait_count = nullptr;
void outer_sleep(DWORD) { ++*outer_wait_count; }

}  // namespace

void count_outer_waits(int& waits) {
    outer_wait_count = &waits;
    // The entry ignores its length and returns at once, so a wait of 1000 ms adds one to the
    // count.
    platform::system_calls().sleep = outer_sleep;
}

bool same_transfer_lock_and_clock_entries(const platform::SystemCalls& table, const platform::SystemCalls& before) {
    return table.write_file == before.write_file && table.lock_file == before.lock_file &&
           table.query_performance_counter == before.query_performance_counter && table.sleep == before.sleep;
}

bool look_ups_fail(const std::string& file, const std::string& directory) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The last error is read before the directory search, which could replace it.
    const bool attributes_failed = !platform::system_calls().get_file_attributes(
                                       std::filesystem::path(file).wstring().c_str(), GetFileExInfoStandard, &data) &&
                                   platform::errno_from_last_error() == EIO;
    WIN32_FIND_DATAW found;
    // FindFirstFileW takes a pattern: without the "*" it would look up the directory's own name,
    // not its contents.
    const std::wstring pattern = (std::filesystem::path(directory) / "*").wstring();
    return attributes_failed &&
           platform::system_calls().find_first_file(pattern.c_str(), &found) == INVALID_HANDLE_VALUE;
}

}  // namespace corvale::testing
