// SPDX-License-Identifier: MIT
// Host paths as Windows takes them: a DOS name is a Windows name already
// (drive letters, backslashes, names that ignore case), so nothing is looked
// up to find it; a path too long for the classic limit goes through the
// \\?\ prefix.
#pragma once

#include <string>

#include "platform/system_calls.h"

namespace corvale::platform {

// The name with its slashes turned into backslashes.
std::string native_name(const char* dos_name);

// The path Windows is given for a host path: as it is, or its full form
// behind \\?\ when it is too long for the classic calls.
std::wstring windows_path(const std::string& host_path);

// The directory that holds the path's last component: ".", "\", "C:\" and
// the like for a name that has none of its own.
std::string directory_of_path(const std::string& host_path);

// The file's attributes; false with errno set (ENOENT for a name that is
// not there) when they cannot be had.
bool attributes_of(const std::string& host_path, WIN32_FILE_ATTRIBUTE_DATA& data);

}  // namespace corvale::platform
