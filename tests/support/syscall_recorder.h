// SPDX-License-Identifier: MIT
// Records the board-file locks, reads and writes the platform asks the system
// for, and the waits it makes, instead of waiting: time passes on the virtual
// clock, and a lock request that would wait in the system for another's lock
// is played out there in slices, each counted as a wait. A test may refuse
// chosen locks (the request then fails outright), fail or shorten chosen
// transfers, fail a file's status or a path's look-up, and act just before an
// open that may create its file. It is the one way in-process tests above the
// platform inject faults into the system calls.
// While one recorder lives it stands in the system-call table, its nanosleep
// entry among them; on leaving scope it puts back the table it found.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {

enum class CallKind { read_lock, write_lock, unlock, read, write };

// A lock or unlock of a data region (not of the sharing markers, which lie
// far beyond any data offset), or a read or write (with or without a
// position of its own). Calls compare by kind, start and length only.
struct Call {
    CallKind kind;
    long long start;         // the region's first byte, or the file position of the transfer
    long long length;        // the region's length, or the bytes handed to the system
    std::string file{};      // the last part of the path its descriptor was opened by
    bool positioned = true;  // a lock, or a transfer at a position of its own (pread, pwrite)
    bool operator==(const Call& other) const {
        return kind == other.kind && start == other.start && length == other.length;
    }
};

class SystemCallRecorder {
public:
    SystemCallRecorder();  // only one at a time
    ~SystemCallRecorder();
    SystemCallRecorder(const SystemCallRecorder&) = delete;
    SystemCallRecorder& operator=(const SystemCallRecorder&) = delete;

    // What the platform did, in order; a refused lock is not among the calls.
    // A failed transfer is not among them either.
    std::vector<Call> calls;
    int opens = 0;
    std::vector<std::string> opened;  // every path opened, in order
    int waits = 0;
    unsigned waited_us = 0;
    unsigned longest_wait_us = 0;
    std::vector<unsigned> wait_lengths;  // microseconds of every wait, in order

    // Set by a test. Called after each wait with the number of waits so far.
    std::function<void(int waits)> on_wait;
    // A lock it answers true for fails as if another process held the region.
    std::function<bool(const Call& lock)> refuse;
    // A read or write it answers true for fails at once with EIO.
    std::function<bool(const Call& transfer)> fail;
    // The bytes a read or write may move, at most those asked (0 ends it).
    std::function<std::size_t(const Call& transfer)> shorten;
    // Called with the host path just before an open that may create the file.
    std::function<void(const char* path)> before_create;
    // A file's status (fstat) it answers true for, by the file's name, fails with EIO.
    std::function<bool(const std::string& file)> fail_status;
    // While set, every look-up of a path (lstat, opendir) fails with EIO.
    bool fail_look_ups = false;

    // The calls of the given kinds, in order; locks(): the locks and unlocks.
    std::vector<Call> of(std::initializer_list<CallKind> kinds) const;
    std::vector<Call> locks() const;
    // Forgets the calls, opens and waits seen so far; the hooks stay.
    void clear();
    // The last part of the path the descriptor was last opened by, or empty.
    std::string file_of(int fd) const;

private:
    static SystemCallRecorder* active_;
    static int open(const char* path, int flags, mode_t mode);
    static int fcntl_lock(int fd, int command, struct flock* lock);
    static ssize_t read(int fd, void* buffer, size_t count);
    static ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
    static ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset);
    static int fstat(int fd, struct stat* status);
    static int lstat(const char* path, struct stat* status);
    static DIR* opendir(const char* path);
    static void wait(unsigned microseconds);  // as the nanosleep entry, through waits_at_once
    static bool fails(const Call& transfer);
    static std::size_t allowed(Call call, size_t count);
    static long long position_of(int fd);

    platform::SystemCallsGuard guard_;
    platform::SystemCalls next_;  // the table found, which every call is passed on to
    std::vector<std::string> file_of_descriptor_;
};

}  // namespace corvale::testing
