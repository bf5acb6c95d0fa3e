// SPDX-License-Identifier: MIT
// Records the board-file locks, reads and writes the platform asks the system
// for, and the waits it makes, instead of waiting: time passes on the virtual
// clock, and a lock request that would wait in the system for another's lock
// is played out there in slices, each counted as a wait. A test may refuse
// chosen locks (the request then fails outright), fail or shorten chosen
// transfers, fail a file's status or a path's look-up, and act just before an
// open that may create its file. It is the one way in-process tests above the
// platform inject faults into the system calls.
// While one recorder lives it stands in the system-call table, its waits and
// its clock among them; on leaving scope it puts back the table it found.
// Each host's entries stand beside this file (syscall_recorder_posix.cpp,
// syscall_recorder_windows.cpp); what they record and how they fail is the
// same on both.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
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
    bool positioned = true;  // a lock, or a transfer at a position of its own (pread, an overlapped read)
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
    // A read or write it answers true for fails at once with EIO (on Windows
    // an error that the platform knows as EIO).
    std::function<bool(const Call& transfer)> fail;
    // The bytes a read or write may move, at most those asked (0 ends it).
    std::function<std::size_t(const Call& transfer)> shorten;
    // Called with the host path just before an open that may create the file.
    std::function<void(const char* path)> before_create;
    // A file's status (fstat, or on Windows its length) it answers true for,
    // by the file's name, fails with EIO.
    std::function<bool(const std::string& file)> fail_status;
    // While set, every look-up of a path (lstat, opendir; on Windows its
    // attributes, a directory search) fails with EIO.
    bool fail_look_ups = false;

    // The calls of the given kinds, in order; locks(): the locks and unlocks.
    std::vector<Call> of(std::initializer_list<CallKind> kinds) const;
    std::vector<Call> locks() const;
    // Forgets the calls, opens and waits seen so far; the hooks stay.
    void clear();
    // The last part of the path the descriptor (on Windows the handle, as
    // the platform keeps it in an int) was last opened by, or empty.
    std::string file_of(int fd) const;

private:
    // The host's stand-ins for the table's entries, each passing its call on
    // to next_; one source file each host.
    struct Entries;
    friend struct Entries;
    static SystemCallRecorder* active_;

    void opened_file(int fd, const std::string& path);
    // Whether the test fails the transfer; a failed one is not recorded.
    bool fails(const Call& transfer) const;
    // The bytes the test lets through, at most count, recorded as the call's
    // length.
    std::size_t allowed(Call call, std::size_t count);
    // A wait that passes at once on the virtual clock, counted.
    void waited(unsigned microseconds);

    platform::SystemCallsGuard guard_;
    platform::SystemCalls next_;  // the table found, which every call is passed on to
    std::map<int, std::string> file_of_descriptor_;
};

}  // namespace corvale::testing
