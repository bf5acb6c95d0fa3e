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

#include "platform/io_result.h"

namespace corvale::platform {

enum class PathIntent {
    existing,  // every component must exist
    create,    // the last component may be missing; it is then kept as given
};

// The host path the name stands for, or why it stands for none: not_found
// (with ENOENT or ENOTDIR) for an unmapped drive, a missing directory, or
// with PathIntent::existing a missing file; failed, with the errno of the
// call that failed, where a look-up failed for another reason (an I/O error,
// a refused search) and nothing is known. Only "no such file or directory"
// and "not a directory" make a path missing, so that a creating open never
// makes a file where it could not look.
IoResult<std::string> resolve_dos_path(const char* dos_name, PathIntent intent);

// The host path of the name with every component as written, looked up
// nowhere: the path resolve_dos_path gives whenever that path exists, so an
// open of it that succeeds needs no resolution. not_found for a drive that
// maps nowhere, failed where the drive's root cannot be had.
IoResult<std::string> host_path_as_written(const char* dos_name);

// The length of the regular file the name stands for; not_a_file for a
// directory, a FIFO or a device, else the look-up's own error.
IoResult<std::int64_t> regular_file_length(const char* dos_name);

// For a drive path "X:\...": the variable that roots drive X,
// "CORVALE_DRIVE_X", and its value (empty when unset). False for any other
// path.
bool drive_variable(const char* dos_name, std::string& variable, std::string& value);

// The process's working directory; empty when it cannot be had.
std::string working_directory();

}  // namespace corvale::platform
