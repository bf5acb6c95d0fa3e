// SPDX-License-Identifier: MIT
// winnode.exe: a DOS node's part in the Windows tests, played with Windows'
// own calls, as a DOS program's under an emulator that passes them to
// Windows would be. A test helper, never installed.
//
//   winnode lock FILE OFFSET LENGTH READY RELEASE
//       Locks the region exclusively (LockFileEx), creates READY, holds it
//       until RELEASE exists, then unlocks and ends.
//   winnode open FILE deny-write|deny-all READY RELEASE
//       Opens the file for reading and writing with that sharing mode,
//       creates READY, keeps it open until RELEASE exists.
//   winnode try FILE OFFSET LENGTH
//       Asks once for an exclusive lock on the region and prints "granted"
//       (exit 0) or "refused" (exit 1), letting go of a granted one.
// Exit 3 when the file cannot be opened or the lock is refused at the start.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HANDLE open_shared(const char* path, DWORD share) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

bool lock_region(HANDLE file, long long offset, DWORD length) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &at) != 0;
}

void unlock_region(HANDLE file, long long offset, DWORD length) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    UnlockFileEx(file, 0, length, 0, &at);
}

void create_note(const char* path) {
    const HANDLE note = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (note != INVALID_HANDLE_VALUE) CloseHandle(note);
}

void wait_for_note(const char* path) {
    while (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) Sleep(2);
}

int usage() {
    std::fputs(
        "usage: winnode lock FILE OFFSET LENGTH READY RELEASE | open FILE deny-write|deny-all READY RELEASE |"
        " try FILE OFFSET LENGTH\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const char* command = argv[1];
    const char* path = argv[2];
    if (std::strcmp(command, "lock") == 0 && argc == 7) {
        const HANDLE file = open_shared(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        const long long offset = std::atoll(argv[3]);
        const DWORD length = static_cast<DWORD>(std::atol(argv[4]));
        if (file == INVALID_HANDLE_VALUE || !lock_region(file, offset, length)) return 3;
        create_note(argv[5]);
        wait_for_note(argv[6]);
        unlock_region(file, offset, length);
        CloseHandle(file);
        return 0;
    }
    if (std::strcmp(command, "open") == 0 && argc == 6) {
        const DWORD share = std::strcmp(argv[3], "deny-write") == 0 ? FILE_SHARE_READ : 0;
        const HANDLE file = open_shared(path, share);
        if (file == INVALID_HANDLE_VALUE) return 3;
        create_note(argv[4]);
        wait_for_note(argv[5]);
        CloseHandle(file);
        return 0;
    }
    if (std::strcmp(command, "try") == 0 && argc == 5) {
        const HANDLE file = open_shared(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (file == INVALID_HANDLE_VALUE) return 3;
        const long long offset = std::atoll(argv[3]);
        const DWORD length = static_cast<DWORD>(std::atol(argv[4]));
        const bool granted = lock_region(file, offset, length);
        if (granted) unlock_region(file, offset, length);
        CloseHandle(file);
        _setmode(_fileno(stdout), _O_BINARY);
        std::fputs(granted ? "granted\n" : "refused\n", stdout);
        return granted ? 0 : 1;
    }
    return usage();
}
