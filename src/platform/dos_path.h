// SPDX-License-Identifier: MIT
// DOS file names to host paths.
//
// A backslash separates components like a slash does. Each component is taken
// with its exact case when it exists, otherwise the first case-insensitive
// (ASCII) match in sorted order. A drive path "X:\rest" is rooted at the
// directory named by CORVALE_DRIVE_X, or else at the directory above the end
// of the working directory that matches the leading components of rest.
#pragma once

#include <cstdint>
#include <string>

namespace corvale::platform {

enum class PathIntent {
    existing,  // every component must exist
    create,    // the last component may be missing; it is then kept as given
};

enum class [[nodiscard]] PathLookup {
    resolved,
    missing,  // an unmapped drive, a missing directory, or with PathIntent::existing a missing file
    failed,   // a look-up failed for another reason (an I/O error, a refused search): nothing is known
};

// Fills host_path when the name resolves. Only "no such file or directory"
// and "not a directory" make a path missing; any other failure of a look-up
// or a directory listing fails the resolution, so that a creating open never
// makes a file where it could not look.
PathLookup look_up_dos_path(const char* dos_name, PathIntent intent, std::string& host_path);

// True when the name resolves (look_up_dos_path gives resolved).
[[nodiscard]] bool resolve_dos_path(const char* dos_name, PathIntent intent, std::string& host_path);

// The host path of the name with every component as written, looked up
// nowhere: the path resolve_dos_path gives whenever that path exists, so an
// open of it that succeeds needs no resolution. False for a drive that maps
// nowhere or whose root cannot be had.
[[nodiscard]] bool host_path_as_written(const char* dos_name, std::string& host_path);

// The length of the regular file the name stands for; false when it is
// missing, not a regular file or cannot be looked at.
[[nodiscard]] bool regular_file_length(const char* dos_name, std::int64_t& length);

// For a drive path "X:\...": the variable that roots drive X,
// "CORVALE_DRIVE_X", and its value (empty when unset). False for any other
// path.
bool drive_variable(const char* dos_name, std::string& variable, std::string& value);

// The process's working directory; empty when it cannot be had.
std::string working_directory();

}  // namespace corvale::platform
