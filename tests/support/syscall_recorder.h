// SPDX-License-Identifier: MIT
// Records the board-file locks, reads and writes the platform asks the system
// for, and the waits it makes, instead of waiting: time passes on the virtual
// clock, and a lock request that would wait in the system for another's lock
// is played out there in slices, each counted as a wait. A test may refuse
// chosen locks (the request then fails outright) or shorten chosen transfers.
// While one recorder lives it stands in the system-call table, its nanosleep
// entry among them; on leaving scope it puts back the table it found.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/system_calls.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {

enum class CallKind { read_lock, write_lock, unlock, read, write };

// A lock or unlock of a data region (not of the sharing markers, which lie
// far beyond any data offset), or a read or write (with or without a
// position of its own).
struct Call {
    CallKind kind;
    long long start;   // the region's first byte, or the file position of the transfer
    long long length;  // the region's length, or the bytes handed to the system
    bool operator==(const Call&) const = default;
};

class SystemCallRecorder {
public:
    SystemCallRecorder();  // only one at a time
    ~SystemCallRecorder();
    SystemCallRecorder(const SystemCallRecorder&) = delete;
    SystemCallRecorder& operator=(const SystemCallRecorder&) = delete;

    // What the platform did, in order; a refused lock is not among the calls.
    std::vector<Call> calls;
    int opens = 0;
    int waits = 0;
    unsigned waited_us = 0;
    unsigned longest_wait_us = 0;

    // Set by a test. Called after each wait with the number of waits so far.
    std::function<void(int waits)> on_wait;
    // A lock it answers true for fails as if another process held the region.
    std::function<bool(const Call& lock)> refuse;
    // The bytes a read or write may move, at most those asked (0 ends it).
    std::function<std::size_t(const Call& transfer)> shorten;

    // The calls of the given kinds, in order; locks(): the locks and unlocks.
    std::vector<Call> of(std::initializer_list<CallKind> kinds) const;
    std::vector<Call> locks() const;
    // Forgets the calls, opens and waits seen so far; the hooks stay.
    void clear();

private:
    static SystemCallRecorder* active_;
    static int open(const char* path, int flags, mode_t mode);
    static int fcntl_lock(int fd, int command, struct flock* lock);
    static ssize_t read(int fd, void* buffer, size_t count);
    static ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
    static ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset);
    static void wait(unsigned microseconds);  // as the nanosleep entry, through waits_at_once
    static std::size_t allowed(CallKind kind, long long position, size_t count);
    static long long position_of(int fd);

    platform::SystemCallsGuard guard_;
    platform::SystemCalls next_;  // the table found, which every call is passed on to
};

}  // namespace corvale::testing
