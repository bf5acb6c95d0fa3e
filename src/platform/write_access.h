// SPDX-License-Identifier: MIT
// Whether this process may write a board file, asked before anything is
// written: the file's own permissions, or, for a file not there yet, those
// of the directory it would be created in. Nothing is opened or changed.
#pragma once

#include <string>

namespace corvale::platform {

enum class WriteAccess {
    may_write,   // the file is there and may be written
    may_create,  // the file is missing and its directory takes new files
    refused,     // the file, or its directory, refuses: error says why
    no_directory,  // the directory it would be created in is missing
};

struct WriteCheck {
    WriteAccess access = WriteAccess::refused;
    int error = 0;          // the errno of the refusal
    std::string host_path;  // the file's host path, as far as it resolved
};

// Asks with the effective user and group, as an open for writing would.
WriteCheck check_write_access(const char* dos_name);

// Makes directory the working directory; false with errno set when it
// cannot be.
[[nodiscard]] bool change_directory(const char* directory);

}  // namespace corvale::platform
