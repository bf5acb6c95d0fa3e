// SPDX-License-Identifier: MIT
// Share-aware open with its one-minute retry, and region-locked block
// transfers: the layer through which every board file is opened and every
// record of it read or written.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "fileio/wait_notice.h"
#include "platform/board_file.h"

namespace corvale {

using Stream = platform::BoardFile;
using StreamPtr = std::unique_ptr<Stream>;
using platform::IoError;
using platform::IoResult;
using platform::IoStatus;
using platform::OpenMode;
using platform::ShareMode;

// The one-minute retry: a refused open or lock is tried again until a minute
// has passed on the monotonic clock since the first refusal. A refused lock
// waits in the system, which hands it over as soon as the holder lets go; a
// refused open, and a lock request that fails outright, are tried again
// after waits that start short and grow, each drawn at random between half
// its length and its length, so that posters refused together do not all
// come back at the same moment. Times in microseconds.
inline constexpr unsigned retry_minute_us = 60'000'000;
inline constexpr unsigned first_retry_wait_us = 50;
inline constexpr unsigned longest_retry_wait_us = 4'000;

// The budget of a poster's waits while it holds a region, a third of a
// waiter's minute. A wait inside a copy that a stop signal has asked to end
// takes no longer than this from its first refusal either, so that the run
// stops within it; a second stop signal ends the wait at once. A retry that
// a stop signal cut short so reports EINTR.
inline constexpr unsigned hold_budget_us = 20'000'000;

// Waiting time that several retries draw on together, spent as time passed
// on the monotonic clock from each retry's first refusal to its end. While a
// poster holds a lock, everything it waits for shares one budget well under
// a waiter's minute, so that it lets go in time for those waiting on it.
class WaitBudget {
public:
    explicit WaitBudget(unsigned microseconds) : left_(microseconds) {}
    unsigned left() const { return left_; }
    void spend(unsigned microseconds) { left_ = microseconds < left_ ? left_ - microseconds : 0; }

private:
    unsigned left_;
};

// What the opens and transfers of one board's files share in this process:
// whether the file system where the board is takes region locks, and the
// generator that spreads the retries' waits. The Board holds one and passes
// it down; one process may hold two boards.
class FileAccess {
public:
    FileAccess();

    // False until check_locking has found region locks working: transfers
    // then lock.
    bool locks_work() const { return locks_work_; }
    void set_locks_work(bool works) { locks_work_ = works; }
    // Asks whether region locks work on the file system of the board's
    // directory, and remembers the answer.
    bool check_locking(const char* board_directory);

    // The next number of the generator, different in every process.
    std::uint32_t next_random();

    // How many retries of an open or a lock have given up, their time spent.
    int retries_given_up() const { return retries_given_up_; }
    void count_retry_given_up() { ++retries_given_up_; }

    // Where the notices of long waits go (fileio/wait_notice.h): the
    // program's reporter, or nowhere.
    const WaitNoticeSink& wait_notices() const { return wait_notices_; }
    void set_wait_notices(WaitNoticeSink sink) { wait_notices_ = std::move(sink); }

private:
    bool locks_work_ = false;
    std::uint32_t state_;
    int retries_given_up_ = 0;
    WaitNoticeSink wait_notices_;
};

// The retries of shared_open and lock_with_retry (and so of the locked
// transfers) throw platform::StopRequested where a stop signal ends a wait
// outside a copy's hold; that is the only exception they let out.

// An open stream at the start of the file. An error after a minute of
// refused attempts (or once the shared budget is spent), with the last
// attempt's errno (EINTR where a stop signal cut the retry short); at once
// when the file or a directory on its path does not exist (not_found), when
// it is no regular file (not_a_file), or when it is refused for a reason that
// waiting cannot mend (denied: a permission, a link loop, a read-only file
// system).
IoResult<StreamPtr> shared_open(FileAccess& access, const char* name, OpenMode mode, ShareMode share,
                                WaitBudget* shared_budget = nullptr);

// Transfer count items of size bytes at the stream's position under a region
// lock on exactly those bytes (while locks work): shared for a
// read, exclusive for a write. The result is the number of whole items moved
// (0 when the region does not lie within the signed 32-bit positions that
// board files use), or the error of the lock refused throughout its retry or
// of the transfer's call that failed.
IoResult<std::uint16_t> locked_read(FileAccess& access, void* buffer, std::uint16_t size, std::uint16_t count,
                                    Stream* stream, WaitBudget* shared_budget = nullptr);
IoResult<std::uint16_t> locked_write(FileAccess& access, const void* buffer, std::uint16_t size, std::uint16_t count,
                                     Stream* stream, WaitBudget* shared_budget = nullptr);

// Takes a region lock under the one-minute retry. True when the region is
// locked, false when it needs no lock (locks do not work, or a zero length):
// only a true one is to be unlocked. An error after a minute of refusals, or
// once the shared budget is spent: EAGAIN for a holder that kept the region,
// EINTR where a stop signal cut the wait short, else the last failed
// request's errno.
IoResult<bool> lock_with_retry(FileAccess& access, Stream* stream, std::int32_t offset, std::uint32_t length,
                               platform::LockKind kind = platform::LockKind::for_handle,
                               WaitBudget* shared_budget = nullptr);

}  // namespace corvale
