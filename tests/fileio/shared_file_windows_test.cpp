// SPDX-License-Identifier: MIT
// The retry and the locks where the Windows call table comes in: opens that
// Windows refuses for a reason that stays or may pass, lock requests that
// fail for other reasons than another's lock, the share check that is
// always yes, and a wait that the clock carries past its deadline.
#include <errno.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "fileio/shared_file_test.h"
#include "platform/system_calls.h"
#include "support/system_calls_guard.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

using namespace corvale;
using platform::system_calls;

// Windows keeps the region locks itself on every file system it mounts.
TEST_F(SharedFileTest, DetectShareIsAlwaysYes) {
    access_.set_locks_work(false);
    EXPECT_TRUE(access_.check_locking(dir_.c_str()));
    EXPECT_TRUE(access_.locks_work());
}

DWORD failing_with = ERROR_SUCCESS;

HANDLE failing_create_file(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
    SetLastError(failing_with);
    return INVALID_HANDLE_VALUE;
}

// A refusal that waiting cannot mend ends the open at its first attempt,
// with the reason the floors above know; a path through a file is a missing
// file on Windows. The file system gives the directory and the path; the
// other reasons come through the open entry.
TEST_F(SharedFileTest, RefusalsThatStayEndTheOpenAtOnce) {
    std::filesystem::create_directory(dir_ + "/MWORK");
    struct Case {
        const char* label;
        std::string name;
        DWORD injected;  // a Windows error the open entry fails with, or ERROR_SUCCESS
        int error;
        bool missing;
    };
    const Case cases[] = {
        {"FileOnThePath", path_ + "\\M0001.TXT", ERROR_SUCCESS, ENOENT, true},
        {"Directory", dir_ + "\\MWORK", ERROR_SUCCESS, EISDIR, false},
        {"AccessDenied", path_, ERROR_ACCESS_DENIED, EACCES, false},
        {"WriteProtected", path_, ERROR_WRITE_PROTECT, EROFS, false},
        {"NameTooLong", path_, ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG, false},
        {"LinkLoop", path_, ERROR_CANT_RESOLVE_FILENAME, ELOOP, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        failing_with = c.injected;
        if (c.injected != ERROR_SUCCESS) system_calls().create_file = failing_create_file;
        expect_open_ended_at_once(c.name, c.error, c.missing);
        system_calls().create_file = platform::real_system_calls().create_file;
    }
}

// A refusal that may pass keeps its minute, and its reason survives the
// waits after it; a sharing violation is EAGAIN.
TEST_F(SharedFileTest, PassingRefusalsKeepTheMinuteAndTheirReason) {
    const struct {
        DWORD injected;
        int error;
    } cases[] = {{ERROR_IO_DEVICE, EIO}, {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_SHARING_VIOLATION, EAGAIN}};
    for (const auto& c : cases) {
        failing_with = c.injected;
        system_calls().create_file = failing_create_file;
        expect_open_refused_for_its_minute(c.error, "Windows error " + std::to_string(c.injected));
        system_calls().create_file = platform::real_system_calls().create_file;
    }
}

BOOL failing_lock(HANDLE, DWORD, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    SetLastError(failing_with);
    return FALSE;
}

// Where locks work, a failing lock request is a refusal whatever its error:
// a network redirector that cannot lock never lets a transfer go ahead
// unlocked.
TEST_F(SharedFileTest, UnexpectedLockErrorsAreRefusalsNeverUnlockedTransfers) {
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_NE(stream, nullptr);
    for (const DWORD error : {ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER, ERROR_IO_DEVICE}) {
        failing_with = error;
        system_calls().lock_file = failing_lock;
        expect_write_refused_for_its_minute(stream.get(), "Windows error " + std::to_string(error));
    }
}

// A retry's last word is a try. A waiter suspended through its deadline,
// while the holder let go, takes what is free once it goes on: here the
// clock jumps 65 s in the third wait, as the holder lets go.
TEST_F(SharedFileTest, LockSuspendedPastItsDeadlineTakesTheRegionLetGo) {
    auto holder = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(0, 256).ok());
    auto stream = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    recorder_.on_wait = [&](int wait) {
        if (wait != 3) return;
        advance_virtual_clock(65'000'000);
        EXPECT_TRUE(holder->unlock(0, 256).ok());
    };
    const auto locked = lock_with_retry(access_, stream.get(), 0, 256, platform::LockKind::exclusive);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked.value());
}

// Real waits, with the clock seam saying that all but 30 ms of the minute
// have passed since the first refusal: the tries end at the deadline, and
// the region stays the holder's.
int counter_readings = 0;

BOOL late_counter(LARGE_INTEGER* count) {
    if (!platform::real_system_calls().query_performance_counter(count)) return FALSE;
    LARGE_INTEGER frequency;
    platform::real_system_calls().query_performance_frequency(&frequency);
    if (counter_readings++ > 0) count->QuadPart += frequency.QuadPart * 5997 / 100;
    return TRUE;
}

TEST(LockDeadlineTest, DeadlinePassingWhileTryingEndsTheWaitAsRefused) {
    const TempDir scratch;
    const std::string path = scratch.file("DATA.DAT");
    std::ofstream(path) << std::string(512, 'x');
    FileAccess access;
    access.set_locks_work(true);
    const platform::SystemCallsGuard guard;
    auto holder = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    auto waiter = shared_open(access, path.c_str(), OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(holder->lock(0, 256).ok());
    counter_readings = 0;
    system_calls().query_performance_counter = late_counter;
    EXPECT_FALSE(lock_with_retry(access, waiter.get(), 0, 256));
    EXPECT_FALSE(waiter->lock(0, 256).ok());
}

}  // namespace
}  // namespace corvale::testing
