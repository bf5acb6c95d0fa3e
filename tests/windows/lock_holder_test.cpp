// SPDX-License-Identifier: MIT
// Who holds a refused region, as the long-wait notice names it: the one
// other process the Restart Manager lists as having the file open, or
// "another process" where it lists none, several, or cannot be asked.
// Wine's Restart Manager lists nobody, so its answers are played through
// the call table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/board_file.h"
#include "platform/system_calls.h"
#include "support/system_calls_guard.h"
#include "windows/scratch_directory.h"

namespace corvale::platform {
namespace {

using corvale::testing::ScratchDirectory;

// Checks how a waiter names the process in its way when a region is locked. One process opens the
// same file twice, and a real lock through the first handle makes the second one's question worth
// asking. The played calls then answer in place of the Restart Manager, reading the session flag
// and the opener list that each row sets just before it asks. Only the wording that comes back is
// compared.
struct Opener {
    DWORD process;
    const wchar_t* name;
};

bool session_starts = true;
std::vector<Opener> openers;

DWORD played_start(DWORD* session, DWORD, WCHAR* key) {
    *session = 7;
    // An empty key is still a terminated string, so a caller that reads it stays inside its
    // buffer.
    key[0] = L'\0';
    return session_starts ? ERROR_SUCCESS : ERROR_SEM_TIMEOUT;
}

// The expectation pins that the one locked file is registered, not a set of files or processes.
DWORD played_register(DWORD, UINT files, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*) {
    EXPECT_EQ(files, 1u);
    return ERROR_SUCCESS;
}

DWORD played_list(DWORD, UINT* needed, UINT* count, RM_PROCESS_INFO* processes, LPDWORD reasons) {
    *needed = static_cast<UINT>(openers.size());
    *reasons = 0;
    // The needed count is already stored here, so a caller whose array is too small learns the
    // size: two openers against room for one give ERROR_MORE_DATA with needed at 2, and no entry
    // is written.
    if (openers.size() > *count) return ERROR_MORE_DATA;
    for (std::size_t i = 0; i < openers.size(); ++i) {
        // Clearing the entry first keeps the name terminated, because wcsncpy adds no terminator
        // when the name fills its whole limit.
        processes[i] = {};
        processes[i].Process.dwProcessId = openers[i].process;
        wcsncpy(processes[i].strAppName, openers[i].name, CCH_RM_MAX_APP_NAME);
    }
    *count = static_cast<UINT>(openers.size());
    return ERROR_SUCCESS;
}

DWORD played_end(DWORD) { return ERROR_SUCCESS; }

TEST(WindowsLockHolder, NamesTheOneOtherOpenerOrAnotherProcess) {
    ScratchDirectory dir;
    dir.write("DATA.DAT", "0123456789");
    const std::string path = dir / "DATA.DAT";
    auto holder =
        std::move(BoardFile::open(path.c_str(), OpenMode::read_write, ShareMode::deny_none)).value_or(nullptr);
    auto waiter =
        std::move(BoardFile::open(path.c_str(), OpenMode::read_write, ShareMode::deny_none)).value_or(nullptr);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(waiter, nullptr);
    const SystemCallsGuard guard;
    SystemCalls& table = system_calls();
    table.rm_start_session = played_start;
    table.rm_register_resources = played_register;
    table.rm_get_list = played_list;
    table.rm_end_session = played_end;
    // Asked before any lock is taken, so the empty answer comes from the region being free.
    EXPECT_EQ(waiter->holder_of(0, 4, LockKind::exclusive), "") << "a free region has no holder";
    ASSERT_TRUE(holder->lock(0, 4).ok());
    // The test's own number stands for the waiter in the list, which has to be left out before the
    // others are counted: self and 4711 leave one process to name, 4711 and 4712 leave two and so
    // none.
    const DWORD self = GetCurrentProcessId();
    const struct {
        const char* label;
        bool starts;
        std::vector<Opener> listed;
        const char* holder;
    } cases[] = {
        {"OneOther", true, {{self, L"KESTR.EXE"}, {4711, L"VDOS.EXE"}}, "held by process 4711 (VDOS.EXE)"},
        {"OneOtherWithoutAName", true, {{4711, L""}}, "held by process 4711"},
        {"OnlyItself", true, {{self, L"KESTR.EXE"}}, "held by another process"},
        {"TwoOthers", true, {{4711, L"VDOS.EXE"}, {4712, L"DOSBOX.EXE"}}, "held by another process"},
        {"NoSession", false, {{4711, L"VDOS.EXE"}}, "held by another process"},
    };
    for (const auto& c : cases) {
        session_starts = c.starts;
        openers = c.listed;
        // The region asked about starts at 2, inside the locked one, so an overlap is enough to
        // count as refused.
        EXPECT_EQ(waiter->holder_of(2, 4, LockKind::exclusive), c.holder) << c.label;
    }
}

}  // namespace
}  // namespace corvale::platform
