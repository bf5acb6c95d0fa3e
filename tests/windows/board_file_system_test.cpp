// SPDX-License-Identifier: MIT
// A board on a network drive or a UNC path is told apart from a local one,
// by the path's form and the drive's type as Windows gives them. Wine has
// no network drives, so the drives' types are played through the call
// table.
#include "platform/board_file_system.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/system_calls.h"
#include "support/system_calls_guard.h"

namespace corvale::platform {
namespace {

BOOL a_directory_is_there(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID information) {
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    *data = {};
    data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    return TRUE;
}

BOOL nothing_is_there(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
}

DWORD full_as_given(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* file_part) {
    const std::size_t length = std::wcslen(path);
    if (length >= size) return static_cast<DWORD>(length + 1);
    std::wcscpy(buffer, path);
    if (file_part != nullptr) *file_part = nullptr;
    return static_cast<DWORD>(length);
}

// The volume of a drive path is its root, "N:\".
BOOL root_of_drive(LPCWSTR path, LPWSTR volume, DWORD size) {
    if (size < 4 || std::wcslen(path) < 2 || path[1] != L':') return FALSE;
    const wchar_t root[] = {path[0], L':', L'\\', L'\0'};
    std::wcscpy(volume, root);
    return TRUE;
}

// N: is a network drive; the others are fixed disks.
UINT type_of_drive(LPCWSTR root) { return root[0] == L'N' ? DRIVE_REMOTE : DRIVE_FIXED; }

TEST(WindowsBoardFileSystem, NetworkDrivesAndSharesAreNamed) {
    const SystemCallsGuard guard;
    SystemCalls& table = system_calls();
    table.get_full_path_name = full_as_given;
    table.get_volume_path_name = root_of_drive;
    table.get_drive_type = type_of_drive;
    const struct {
        const char* board;
        bool there;
        const char* type;
    } cases[] = {
        {"N:\\BBS", true, "a network drive"},
        {"\\\\server\\share\\BBS", true, "a network share"},
        {"C:\\BBS", true, ""},
        {"\\\\?\\C:\\BBS", true, ""},
        {"N:\\GONE", false, ""},
    };
    for (const auto& c : cases) {
        table.get_file_attributes = c.there ? a_directory_is_there : nothing_is_there;
        const BoardFileSystem found = board_file_system(c.board);
        EXPECT_EQ(found.type, c.type) << c.board;
        EXPECT_EQ(found.caches, *c.type == '\0' ? ClientCaches::local : ClientCaches::unknown) << c.board;
    }
}

}  // namespace
}  // namespace corvale::platform
