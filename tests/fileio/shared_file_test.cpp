// SPDX-License-Identifier: MIT
// The one-minute retry of opens and region locks, and the locks of a
// transfer, as every host's platform gives them.
#include <errno.h>

#include <string>
#include <vector>

#include "fileio/shared_file_test.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

using namespace corvale;

TEST_F(SharedFileTest, MissingFileCostsOneAttemptAndNoWait) {
    // The resolver already knows the name is missing, so not even one open
    // call need reach the system.
    for (const std::string name : {"/NONE.DAT", "/NODIR/NONE.DAT"}) {
        EXPECT_EQ(
            shared_open(access_, (dir_ + name).c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr),
            nullptr);
        EXPECT_EQ(shared_open(access_, (dir_ + name).c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr),
                  nullptr);
    }
    EXPECT_LE(recorder_.opens, 4);
    EXPECT_EQ(recorder_.waits, 0);
    const auto none = shared_open(access_, (dir_ + "/NONE.DAT").c_str(), OpenMode::read_write, ShareMode::deny_none);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().status, platform::IoStatus::not_found);
}

// The minute is waited in short waits, each followed by an attempt, the last
// one too: a holder that lets go is noticed within the longest wait, and one
// that lets go as the minute ends is not missed.
TEST_F(SharedFileTest, SharingConflictCostsTheWholeMinuteInShortWaits) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    ASSERT_NE(holder, nullptr);
    recorder_.opens = 0;
    const auto refused = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, platform::IoStatus::refused) << "a refused open is not a missing file";
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    EXPECT_EQ(recorder_.longest_wait_us, longest_retry_wait_us);
    EXPECT_GE(recorder_.waits, static_cast<int>(retry_minute_us / longest_retry_wait_us));
    EXPECT_EQ(recorder_.opens, recorder_.waits + 1);
}

// The minute and the budget are time passed on the monotonic clock, not the
// waits asked for: here every wait oversleeps by 1.5 ms, and a retry still
// ends at its minute or its budget, at most one oversleep late (and the
// rounding of its last wait, where the host waits whole milliseconds).
TEST_F(SharedFileTest, RetriesEndAtTheirTimeOnTheClockWhateverTheWaitsOversleep) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    ASSERT_NE(holder, nullptr);
    constexpr unsigned oversleep_us = 1'500;
    recorder_.on_wait = [](int) { advance_virtual_clock(oversleep_us); };
    for (const unsigned budget_us : {retry_minute_us, 20'000'000u}) {
        recorder_.clear();
        WaitBudget budget(budget_us);
        const std::int64_t start = virtual_now_us;
        EXPECT_EQ(
            shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none, &budget).value_or(nullptr),
            nullptr);
        const std::int64_t passed = virtual_now_us - start;
        EXPECT_GE(passed, budget_us);
        EXPECT_LE(passed, budget_us + oversleep_us + wait_rounding_us);
        EXPECT_LT(recorder_.waited_us, budget_us * 0.9) << "the oversleeps counted";
        EXPECT_EQ(budget.left(), 0u);
    }
}

// A held region is waited for its time, on the recorder's clock: the minute,
// or the shared budget, to the microsecond. On POSIX that is one wait in the
// system, to the deadline; on Windows (under Wine) tries between short waits.
TEST_F(SharedFileTest, RegionHeldThroughoutIsWaitedForInTheSystemForItsTime) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(0, 256).ok());
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    for (const unsigned budget_us : {retry_minute_us, 20'000'000u}) {
        recorder_.clear();
        WaitBudget budget(budget_us);
        const std::int64_t start = virtual_now_us;
        const auto locked = lock_with_retry(access_, stream.get(), 0, 256, platform::LockKind::exclusive, &budget);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().error, EAGAIN);
        EXPECT_EQ(virtual_now_us - start, budget_us);
#ifndef _WIN32
        EXPECT_EQ(armed_timer_us, budget_us) << "one wait in the system, to the deadline";
#endif
        EXPECT_EQ(budget.left(), 0u);
    }
}

TEST_F(SharedFileTest, SharedBudgetEndsTheRetryWhenItIsSpent) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    WaitBudget budget(250'000);
    EXPECT_EQ(
        shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none, &budget).value_or(nullptr),
        nullptr);
    EXPECT_EQ(recorder_.waited_us, 250'000u);
    EXPECT_EQ(budget.left(), 0u);
    recorder_.clear();
    EXPECT_EQ(
        shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none, &budget).value_or(nullptr),
        nullptr);
    EXPECT_EQ(recorder_.opens, 1) << "one attempt, then no wait is left";
    EXPECT_EQ(recorder_.waits, 0);
}

TEST_F(SharedFileTest, ConflictReleasedDuringTheRetrySucceedsOnTheNextAttempt) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    recorder_.on_wait = [&](int wait) {
        if (wait == 5) holder.reset();
    };
    recorder_.opens = 0;
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(recorder_.opens, 6);
    EXPECT_EQ(recorder_.waits, 5);
    EXPECT_EQ(stream->tell(), 0);
}

// A retry's last word is an attempt. A waiter suspended (SIGSTOP) through
// its deadline, while the holder let go, takes what is free once it goes
// on: here the clock jumps 65 s in the third wait, as the holder lets go.
TEST_F(SharedFileTest, OpenSuspendedPastItsDeadlineTakesTheFileLetGo) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    ASSERT_NE(holder, nullptr);
    recorder_.on_wait = [&](int wait) {
        if (wait != 3) return;
        advance_virtual_clock(65'000'000);
        holder.reset();
    };
    EXPECT_NE(shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr),
              nullptr);
    EXPECT_EQ(recorder_.waits, 3);
}

TEST_F(SharedFileTest, HeldRegionRefusesTheWriteAndLeavesFileAndPosition) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(510, 4).ok());
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    const auto refused = locked_write(access_, "abcd", 4, 1, stream.get());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, EAGAIN);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    EXPECT_EQ(stream->tell(), 512);
    EXPECT_EQ(contents(), std::string(1024, 'x'));
}

// A read locks shared even on a handle that can write, so that readers do not
// refuse each other; a write locks exclusively.
TEST_F(SharedFileTest, TransferLocksExactlyItsBytesAndUnlocksThem) {
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    char record[256];
    EXPECT_EQ(locked_read(access_, record, 256, 1, stream.get()).value_or(9999), 1);
    EXPECT_EQ(recorder_.locks(), (std::vector<Call>{{CallKind::read_lock, 512, 256}, {CallKind::unlock, 512, 256}}));
    recorder_.clear();
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    EXPECT_EQ(locked_write(access_, record, 256, 1, stream.get()).value_or(9999), 1);
    EXPECT_EQ(recorder_.locks(), (std::vector<Call>{{CallKind::write_lock, 512, 256}, {CallKind::unlock, 512, 256}}));
    recorder_.clear();
    // A read at end of file still takes and releases its lock.
    EXPECT_EQ(locked_read(access_, record, 256, 2, stream.get()).value_or(9999), 1);
    EXPECT_EQ(locked_read(access_, record, 256, 1, stream.get()).value_or(9999), 0);
    EXPECT_EQ(recorder_.locks().size(), 4u);
}

TEST_F(SharedFileTest, NoLockWithoutShareOrForZeroBytes) {
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    char record[16];
    EXPECT_EQ(locked_read(access_, record, 16, 0, stream.get()).value_or(9999), 0);
    EXPECT_EQ(locked_write(access_, record, 0, 3, stream.get()).value_or(9999), 0);
    EXPECT_TRUE(recorder_.locks().empty());
    access_.set_locks_work(false);
    EXPECT_EQ(locked_read(access_, record, 16, 1, stream.get()).value_or(9999), 1);
    EXPECT_EQ(locked_write(access_, record, 16, 1, stream.get()).value_or(9999), 1);
    EXPECT_TRUE(recorder_.locks().empty());
}

TEST_F(SharedFileTest, RegionLengthIsA32BitProduct) {
    std::ofstream(path_) << std::string(80'000, 'y');
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_none).value_or(nullptr);
    std::vector<char> buffer(76'800);
    EXPECT_EQ(locked_read(access_, buffer.data(), 256, 300, stream.get()).value_or(9999), 300);
    const std::vector<Call> locks = recorder_.locks();
    ASSERT_FALSE(locks.empty());
    EXPECT_EQ(locks[0].kind, CallKind::read_lock);  // a read-only handle locks shared
    EXPECT_EQ(locks[0].length, 76'800);
}

}  // namespace
}  // namespace corvale::testing
