// SPDX-License-Identifier: MIT
// The POSIX call table as the recorder's tests ask of it.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "fileio/syscall_recorder_test.h"
#include "support/clock_seams.h"

namespace corvale::testing {
namespace {

// Outlives no test by itself: it points at the caller's int, which must live as long as the
// counting entry can be called, and it is null until count_outer_waits sets it.
int* outer_wait_count = nullptr;
void outer_wait(unsigned) { ++*outer_wait_count; }

}  // namespace

void count_outer_waits(int& waits) {
    outer_wait_count = &waits;
    platform::system_calls().nanosleep = waits_at_once<outer_wait>;
}

// The test takes before after count_outer_waits, so a match on nanosleep means the counting entry
// is back, not the system's own.
bool same_transfer_lock_and_clock_entries(const platform::SystemCalls& table, const platform::SystemCalls& before) {
    return table.pwrite == before.pwrite && table.fcntl_lock == before.fcntl_lock &&
           table.clock_gettime == before.clock_gettime && table.nanosleep == before.nanosleep;
}

bool look_ups_fail(const std::string& file, const std::string& directory) {
    struct stat status;
    // errno is read straight after lstat, before opendir can change it.
    const bool status_failed = platform::system_calls().lstat(file.c_str(), &status) == -1 && errno == EIO;
    return status_failed && platform::system_calls().opendir(directory.c_str()) == nullptr;
}

}  // namespace corvale::testing
