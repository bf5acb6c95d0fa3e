// SPDX-License-Identifier: MIT
#include "fileio/shared_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/deadline_timer.h"
#include "platform/system_calls.h"
#include "support/blocked_requests.h"
#include "support/board_builder.h"
#include "support/syscall_recorder.h"
#include "support/virtual_clock.h"

namespace {

using namespace corvale;
using corvale::testing::Call;
using corvale::testing::CallKind;
using platform::system_calls;

class SharedFileTest : public ::testing::Test {
protected:
    // Whether locks work, and the retries' generator, as a board holds them.
    FileAccess access_;
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << std::string(1024, 'x');
        access_.set_locks_work(true);
    }
    void TearDown() override { access_.set_locks_work(false); }
    std::string contents() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Counts the waits of the one-minute retry instead of sleeping; a test may
    // act on a given wait (release a conflicting handle, for instance).
    corvale::testing::SystemCallRecorder recorder_;
    corvale::testing::TempDir scratch_;
    std::string dir_;
    std::string path_;
};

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
// ends at its minute or its budget, at most one oversleep late.
TEST_F(SharedFileTest, RetriesEndAtTheirTimeOnTheClockWhateverTheWaitsOversleep) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    ASSERT_NE(holder, nullptr);
    constexpr unsigned oversleep_us = 1'500;
    recorder_.on_wait = [](int) { corvale::testing::advance_virtual_clock(oversleep_us); };
    for (const unsigned budget_us : {retry_minute_us, 20'000'000u}) {
        recorder_.clear();
        WaitBudget budget(budget_us);
        const std::int64_t start = corvale::testing::virtual_now_us;
        EXPECT_EQ(
            shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none, &budget).value_or(nullptr),
            nullptr);
        const std::int64_t passed = corvale::testing::virtual_now_us - start;
        EXPECT_GE(passed, budget_us);
        EXPECT_LE(passed, budget_us + oversleep_us);
        EXPECT_LT(recorder_.waited_us, budget_us * 0.9) << "the oversleeps counted";
        EXPECT_EQ(budget.left(), 0u);
    }
}

// A held region is waited for in the system, which the recorder plays out on
// its clock: the minute, or the shared budget, to the microsecond.
TEST_F(SharedFileTest, RegionHeldThroughoutIsWaitedForInTheSystemForItsTime) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(0, 256).ok());
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    for (const unsigned budget_us : {retry_minute_us, 20'000'000u}) {
        recorder_.clear();
        WaitBudget budget(budget_us);
        const std::int64_t start = corvale::testing::virtual_now_us;
        const auto locked = lock_with_retry(access_, stream.get(), 0, 256, platform::LockKind::exclusive, &budget);
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().error, EAGAIN);
        EXPECT_EQ(corvale::testing::virtual_now_us - start, budget_us);
        EXPECT_EQ(corvale::testing::armed_timer_us, budget_us) << "one wait in the system, to the deadline";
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
        corvale::testing::advance_virtual_clock(65'000'000);
        holder.reset();
    };
    EXPECT_NE(shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr),
              nullptr);
    EXPECT_EQ(recorder_.waits, 3);
}

StreamPtr* suspended_holder = nullptr;

// A wait in the system that sleeps through its deadline while the holder
// lets go: the timer's signal ends it on waking.
int sleep_through_the_deadline(int fd, int command, struct flock* lock) {
    if (command != F_OFD_SETLKW) return platform::real_system_calls().fcntl_lock(fd, command, lock);
    corvale::testing::advance_virtual_clock(65'000'000);
    suspended_holder->reset();
    ::raise(platform::deadline_signal());
    errno = EINTR;
    return -1;
}

TEST_F(SharedFileTest, LockSuspendedPastItsDeadlineTakesTheRegionLetGo) {
    StreamPtr holder =
        shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(0, 256).ok());
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    suspended_holder = &holder;
    system_calls().fcntl_lock = sleep_through_the_deadline;
    const auto locked = lock_with_retry(access_, stream.get(), 0, 256, platform::LockKind::exclusive);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked.value());
    suspended_holder = nullptr;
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

TEST_F(SharedFileTest, DetectShareFollowsThePlatformAnswerForTheBoardsDirectory) {
    access_.set_locks_work(false);
    EXPECT_TRUE(access_.check_locking(dir_.c_str()));
    EXPECT_TRUE(access_.locks_work());
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = EINVAL;
        return -1;
    };
    EXPECT_FALSE(access_.check_locking(dir_.c_str()));
    EXPECT_FALSE(access_.locks_work());
}

// Where locks work, a failing lock request is a refusal whatever its error:
// a full lock table or a lock daemon that is down never lets a transfer go
// ahead unlocked.
TEST_F(SharedFileTest, UnexpectedLockErrorsAreRefusalsNeverUnlockedTransfers) {
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    for (const int error : {ENOLCK, EINVAL, EOPNOTSUPP, EIO}) {
        static int failing_with;
        failing_with = error;
        system_calls().fcntl_lock = [](int fd, int command, struct flock* lock) {
            if (lock->l_start < (off_t{1} << 32) && lock->l_type != F_UNLCK) {
                errno = failing_with;
                return -1;
            }
            return platform::real_system_calls().fcntl_lock(fd, command, lock);
        };
        recorder_.clear();
        ASSERT_TRUE(stream->seek(0, platform::SeekFrom::start));
        EXPECT_FALSE(locked_write(access_, "abcd", 4, 1, stream.get())) << error;
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << error;
        EXPECT_EQ(contents(), std::string(1024, 'x')) << error;
    }
}

// A refusal that waiting cannot mend ends the open at its first attempt,
// with the system's reason in errno; a missing file says it is missing. The
// real file system gives the link loop, the long name, the file on the path
// and the directory; the permissions and the read-only file system come
// through the open entry, as root passes every permission.
TEST_F(SharedFileTest, RefusalsThatStayEndTheOpenAtOnce) {
    std::filesystem::create_symlink("LOOP.DAT", dir_ + "/LOOP.DAT");
    std::filesystem::create_directory(dir_ + "/MWORK");
    struct Case {
        const char* label;
        std::string name;
        int injected;  // an errno the open entry fails with, or 0
        int error;
        bool missing;
    };
    const Case cases[] = {
        {"LinkLoop", dir_ + "/LOOP.DAT", 0, ELOOP, false},
        {"NameTooLong", dir_ + "/" + std::string(300, 'N'), 0, ENAMETOOLONG, false},
        {"FileOnThePath", path_ + "/M0001.TXT", 0, ENOTDIR, true},
        {"Directory", dir_ + "/MWORK", 0, EISDIR, false},
        {"PermissionDenied", path_, EACCES, EACCES, false},
        {"NotPermitted", path_, EPERM, EPERM, false},
        {"ReadOnlyFileSystem", path_, EROFS, EROFS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        static int failing_with;
        failing_with = c.injected;
        if (c.injected != 0)
            system_calls().open = [](const char*, int, mode_t) {
                errno = failing_with;
                return -1;
            };
        recorder_.clear();
        const auto opened = shared_open(access_, c.name.c_str(), OpenMode::read_write, ShareMode::deny_none);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error, c.error) << std::strerror(opened.error().error);
        EXPECT_EQ(opened.error().status == platform::IoStatus::not_found, c.missing);
        EXPECT_EQ(recorder_.waits, 0);
        system_calls().open = platform::real_system_calls().open;
    }
}

// A refusal that may pass keeps its minute, and its reason survives the
// waits after it.
TEST_F(SharedFileTest, PassingRefusalsKeepTheMinuteAndTheirReason) {
    for (const int error : {EIO, EMFILE, ENFILE, EAGAIN}) {
        static int failing_with;
        failing_with = error;
        system_calls().open = [](const char*, int, mode_t) {
            errno = failing_with;
            return -1;
        };
        recorder_.clear();
        const auto opened = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error, error);
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << error;
        system_calls().open = platform::real_system_calls().open;
    }
    // A sharing refusal, which no call reports, is given as EAGAIN.
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    recorder_.clear();
    const auto refused = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().error, EAGAIN);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
}

// A region held by another process refuses our transfer until it lets go.
TEST_F(SharedFileTest, RegionHeldByAnotherProcess) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto holder = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
        const bool locked = holder && holder->lock(0, 256).ok();
        char byte = locked ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    recorder_.on_wait = [&](int wait) {
        if (wait == 3) {
            char go = 'g';
            (void)!write(release[1], &go, 1);
            waitpid(child, nullptr, 0);
        }
    };
    EXPECT_EQ(locked_write(access_, "new!", 4, 1, stream.get()).value_or(9999), 1);
    EXPECT_EQ(recorder_.waits, 3);
    EXPECT_EQ(contents().substr(0, 4), "new!");
}

// A real wait in the system, with the clock seam saying that all but 30 ms
// of the minute have passed since the first refusal: the timer cuts the
// wait off at the deadline, and the region stays the holder's.
std::int64_t clock_readings = 0;

int late_clock(clockid_t clock, struct timespec* now) {
    const int result = platform::real_system_calls().clock_gettime(clock, now);
    if (clock_readings++ > 0) now->tv_sec += 59, now->tv_nsec += 970'000'000;
    if (now->tv_nsec >= 1'000'000'000) ++now->tv_sec, now->tv_nsec -= 1'000'000'000;
    return result;
}

TEST(LockDeadlineTest, DeadlinePassingWhileBlockedEndsTheWaitAsRefused) {
    const corvale::testing::TempDir scratch;
    const std::string dir = scratch.path();
    const std::string path = dir + "/DATA.DAT";
    std::ofstream(path) << std::string(512, 'x');
    FileAccess access;
    access.set_locks_work(true);
    {
        platform::SystemCallsGuard guard;
        auto holder = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
        auto waiter = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
        ASSERT_TRUE(holder->lock(0, 256).ok());
        clock_readings = 0;
        system_calls().clock_gettime = late_clock;
        EXPECT_FALSE(lock_with_retry(access, waiter.get(), 0, 256));
        EXPECT_FALSE(waiter->lock(0, 256).ok());
    }
}

void ignore_signal(int) {}

// A signal that ends a wait in the system is no refusal: while nothing stops
// the run on it, the wait goes on for what is left of its minute and takes
// the region when the holder lets go.
TEST(LockDeadlineTest, SignalWhileBlockedLeavesTheRetryWaitingForTheRelease) {
    const corvale::testing::TempDir scratch;
    const std::string dir = scratch.path();
    const std::string path = dir + "/DATA.DAT";
    std::ofstream(path) << std::string(512, 'x');
    FileAccess access;
    access.set_locks_work(true);
    struct sigaction action = {};
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    {
        auto holder = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
        auto waiter = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
        ASSERT_TRUE(holder->lock(0, 256).ok());
        const pthread_t waiting = pthread_self();
        std::thread others([&] {
            corvale::testing::until_a_lock_request_waits_on(path);
            pthread_kill(waiting, SIGUSR1);
            corvale::testing::until_a_lock_request_waits_on(path);
            EXPECT_TRUE(holder->unlock(0, 256).ok());
        });
        const auto locked = lock_with_retry(access, waiter.get(), 0, 256);
        ASSERT_TRUE(locked);
        EXPECT_TRUE(locked.value());
        others.join();
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
