// SPDX-License-Identifier: MIT
#include "platform/new_files.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

// Checks whether a path already holds something, makes a directory with its missing parents, and
// writes a file whole. Each step goes through the table of system calls, with the path turned to
// its wide form first. Failures come back as false with an errno value in error, which is left
// alone on success.
bool is_separator(char c) { return c == '/' || c == '\\'; }

bool directory_has_entry(const std::string& path) {
    WIN32_FIND_DATAW found;
    const std::string pattern = path + (!path.empty() && is_separator(path.back()) ? "*" : "\\*");
    const HANDLE search = system_calls().find_first_file(windows_path(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool entry = false;
    do {
        // Windows lists "." and ".." in ordinary directories, even empty ones, so the search runs
        // on until another name turns up or the entries end.
        entry = std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0;
    } while (!entry && system_calls().find_next_file(search, &found));
    system_calls().find_close(search);
    return entry;
}

bool is_directory(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return attributes_of(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// One directory made; one already there is no failure.
bool make_one(const std::string& path, int& error) {
    if (system_calls().create_directory(windows_path(path).c_str(), nullptr)) return true;
    // Read before is_directory makes its own system call, which could replace the last error. A
    // plain file of that name also gives EEXIST, so only a directory passes.
    const int failed = errno_from_last_error();
    if (failed == EEXIST && is_directory(path)) return true;
    error = failed;
    return false;
}

// Where the path's own directories begin: after a drive ("C:", "C:\") or a
// share ("\\server\share\"), which cannot be made.
std::size_t first_made(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return 2;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
    std::size_t at = 2;
    for (int part = 0; part < 2 && at != std::string::npos; ++part) at = path.find_first_of("/\\", at + 1);
    return at == std::string::npos ? path.size() : at;
}

}  // namespace

bool holds_anything(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes_of(path, data)) return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return directory_has_entry(path);
    // The size comes in two 32-bit halves: a file of exactly 4 GiB has a low half of 0.
    return data.nFileSizeHigh != 0 || data.nFileSizeLow != 0;
}

bool make_directories(const char* path, int& error) {
    const std::string whole = path;
    // Parents come before children: "C:\a\b" starts looking at 3, past the root's separator, makes
    // "C:\a" here and the whole path at the end.
    for (std::size_t at = whole.find_first_of("/\\", first_made(whole) + 1); at != std::string::npos;
         at = whole.find_first_of("/\\", at + 1)) {
        if (is_separator(whole[at - 1])) continue;
        if (!make_one(whole.substr(0, at), error)) return false;
    }
    // With a separator at the end, the loop has already made the last directory.
    if (whole.empty() || is_separator(whole.back()) || first_made(whole) >= whole.size()) return true;
    return make_one(whole, error);
}

// A new file takes the permissions its directory gives new files.
bool write_new_file(const char* path, std::string_view content, int& error) {
    const HANDLE file = system_calls().create_file(windows_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = errno_from_last_error();
        return false;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        // A DWORD cannot count every size_t, so long content goes in pieces of at most 1 GiB.
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        const bool wrote = system_calls().write_file(file, content.data() + done, count, &written, nullptr);
        // A write that succeeds but moves nothing would repeat for ever; it leaves no Windows
        // error, hence EIO.
        if (!wrote || written == 0) {
            error = wrote ? EIO : errno_from_last_error();
            system_calls().close_handle(file);
            return false;
        }
        done += written;
    }
    if (!system_calls().close_handle(file)) {
        error = errno_from_last_error();
        return false;
    }
    return true;
}

}  // namespace corvale::platform
