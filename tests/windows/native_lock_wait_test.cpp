// SPDX-License-Identifier: MIT
// The wait for a region lock where Windows itself waits: an overlapped
// LockFileEx, a wait on its event and the next stop request's with the
// time left, and a cancellation at the deadline or the stop. Wine never
// completes such a request, so the system's answers are played here
// through the call table, each case one way a request can end.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/board_file.h"
#include "platform/signals.h"
#include "platform/stop_event.h"
#include "platform/system_calls.h"
#include "support/system_calls_guard.h"
#include "windows/scratch_directory.h"

namespace corvale::platform {
namespace {

using corvale::testing::ScratchDirectory;

// What the played system answers, and what the platform asked of it.
struct Script {
    DWORD lock_error;      // ERROR_SUCCESS: the request is granted at once
    DWORD woken;           // what the wait for the events gives
    DWORD wait_error;      // GetLastError() after a failed wait
    DWORD result_error;    // ERROR_SUCCESS: the request ends granted
    DWORD waited_ms = 0;   // the wait's time-out
    DWORD waited_for = 0;  // how many events it waited on
    bool cancelled = false;
};

Script* script = nullptr;

FARPROC no_wine(HMODULE module, LPCSTR name) {
    if (std::strcmp(name, "wine_get_version") == 0) return nullptr;
    return real_system_calls().get_proc_address(module, name);
}

BOOL answer_lock(HANDLE, DWORD flags, DWORD, DWORD, DWORD, LPOVERLAPPED) {
    EXPECT_EQ(flags & LOCKFILE_FAIL_IMMEDIATELY, 0u) << "the request waits in the system";
    if (script->lock_error == ERROR_SUCCESS) return TRUE;
    SetLastError(script->lock_error);
    return FALSE;
}

DWORD answer_wait(DWORD count, const HANDLE*, BOOL, DWORD milliseconds) {
    script->waited_for = count;
    script->waited_ms = milliseconds;
    if (script->woken == WAIT_FAILED) SetLastError(script->wait_error);
    return script->woken;
}

BOOL answer_cancel(HANDLE, LPOVERLAPPED) {
    script->cancelled = true;
    return TRUE;
}

BOOL answer_result(HANDLE, LPOVERLAPPED, LPDWORD, BOOL) {
    if (script->result_error == ERROR_SUCCESS) return TRUE;
    SetLastError(script->result_error);
    return FALSE;
}

struct Case {
    const char* label;
    Script script;
    IoResult<LockWait> ended;
    bool cancelled;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

const IoResult<LockWait> locked = LockWait::locked;
constexpr DWORD pending = ERROR_IO_PENDING;
constexpr DWORD aborted = ERROR_OPERATION_ABORTED;
constexpr DWORD by_stop = WAIT_OBJECT_0 + 1;

const Case cases[] = {
    {"GrantedAtOnce", {ERROR_SUCCESS, WAIT_TIMEOUT, 0, ERROR_SUCCESS}, locked, false},
    {"GrantedLater", {pending, WAIT_OBJECT_0, 0, ERROR_SUCCESS}, locked, false},
    {"FailedLater", {pending, WAIT_OBJECT_0, 0, ERROR_CRC}, IoError{IoStatus::failed, EIO}, false},
    {"DeadlinePassed", {pending, WAIT_TIMEOUT, 0, aborted}, LockWait::timed_out, true},
    {"GrantedWhileCancelled", {pending, WAIT_TIMEOUT, 0, ERROR_SUCCESS}, locked, true},
    {"StopRequested", {pending, by_stop, 0, aborted}, LockWait::interrupted, true},
    {"GrantedAsTheStopCame", {pending, by_stop, 0, ERROR_SUCCESS}, locked, true},
    {"WaitFailed", {pending, WAIT_FAILED, ERROR_NOT_ENOUGH_MEMORY, aborted}, IoError{IoStatus::failed, ENOMEM}, true},
    {"RefusedOutright",
     {ERROR_INVALID_PARAMETER, WAIT_TIMEOUT, 0, ERROR_SUCCESS},
     IoError{IoStatus::failed, EIO},
     false},
};

class NativeLockWaitTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        catch_stop_signals();
        dir_.write("DATA.DAT", "0123456789");
        const std::string path = dir_ / "DATA.DAT";
        file_ = std::move(BoardFile::open(path.c_str(), OpenMode::read_write, ShareMode::deny_none)).value_or(nullptr);
        ASSERT_NE(file_, nullptr);
    }
    // The wait, with the played system in the table for its length only.
    IoResult<LockWait> wait(Script& played, std::int64_t microseconds) {
        const SystemCallsGuard guard;
        script = &played;
        SystemCalls& table = system_calls();
        table.get_proc_address = no_wine;
        table.lock_file = answer_lock;
        table.wait_for_objects = answer_wait;
        table.cancel_io = answer_cancel;
        table.get_overlapped_result = answer_result;
        IoResult<LockWait> ended = file_->wait_for_lock(2, 4, LockKind::exclusive, microseconds);
        script = nullptr;
        return ended;
    }

    ScratchDirectory dir_;
    std::unique_ptr<BoardFile> file_;
};

TEST_P(NativeLockWaitTest, EndsAsTheSystemAnswers) {
    const Case& c = GetParam();
    Script played = c.script;
    const IoResult<LockWait> ended = wait(played, 1'234'567);
    ASSERT_EQ(ended.ok(), c.ended.ok());
    if (ended) {
        EXPECT_EQ(ended.value(), c.ended.value());
    } else {
        EXPECT_EQ(ended.error().status, c.ended.error().status);
        EXPECT_EQ(ended.error().error, c.ended.error().error);
    }
    EXPECT_EQ(played.cancelled, c.cancelled) << "a request still waiting is cancelled, and only then";
    if (c.script.lock_error == pending) {
        EXPECT_EQ(played.waited_ms, 1235u) << "the time left, rounded up to the millisecond";
        EXPECT_EQ(played.waited_for, 2u) << "the request's event and the next stop request's";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, NativeLockWaitTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::platform
