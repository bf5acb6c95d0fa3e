// SPDX-License-Identifier: MIT
// The retry and the locks where the POSIX call table, other processes and
// signals come in: a refusal that no call reports, locks that fail for other
// reasons than another's, and waits in the system that a signal or the
// deadline ends.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fileio/shared_file_test.h"
#include "platform/deadline_timer.h"
#include "platform/system_calls.h"
#include "support/blocked_requests.h"
#include "support/system_calls_guard.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

using namespace corvale;
using platform::system_calls;

StreamPtr* suspended_holder = nullptr;

// A wait in the system that sleeps through its deadline while the holder
// lets go: the timer's signal ends it on waking.
int sleep_through_the_deadline(int fd, int command, struct flock* lock) {
    if (command != F_OFD_SETLKW) return platform::real_system_calls().fcntl_lock(fd, command, lock);
    advance_virtual_clock(65'000'000);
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
        expect_write_refused_for_its_minute(stream.get(), std::strerror(error));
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
        expect_open_ended_at_once(c.name, c.error, c.missing);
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
        expect_open_refused_for_its_minute(error, std::strerror(error));
        system_calls().open = platform::real_system_calls().open;
    }
    // A sharing refusal, which no call reports, is given as EAGAIN.
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    expect_open_refused_for_its_minute(EAGAIN, "a sharing refusal");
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
    const TempDir scratch;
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
    const TempDir scratch;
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
            until_a_lock_request_waits_on(path);
            pthread_kill(waiting, SIGUSR1);
            until_a_lock_request_waits_on(path);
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
}  // namespace corvale::testing
