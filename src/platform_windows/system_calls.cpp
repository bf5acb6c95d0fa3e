// SPDX-License-Identifier: MIT
#include "platform/system_calls.h"

#include <cerrno>

#include "platform/system_call_tables.h"

namespace corvale::platform {

// Translates between Windows' conventions and those of the floors above: error codes become errno
// values, and names pass between the ANSI code page and UTF-16. Several Windows errors share one
// errno, so the exact cause cannot be recovered from the result. Both name conversions measure
// first, then fill a string of that size.
int errno_of_windows_error(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_NOT_LOCKED:
        case ERROR_IO_PENDING:
            return EAGAIN;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_CANT_RESOLVE_FILENAME:  // a link that leads round in a loop
            return ELOOP;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_OPERATION_ABORTED:
            return EINTR;
        default:
            return EIO;
    }
}

int errno_from_last_error() {
    // To be called straight after the failed call, since another Windows call may replace the last
    // error.
    errno = errno_of_windows_error(GetLastError());
    return errno;
}

std::wstring wide_of(const std::string& text) {
    // The conversion treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return {};
    // Given no buffer, the call only returns the units needed; as the length is passed explicitly,
    // no closing null is counted.
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// The way back can lose detail: a character the code page lacks becomes a similar one or the
// default character.
std::string narrow_of(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    // Sized in bytes, not characters, as some ANSI code pages take two bytes for one character.
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace corvale::platform
