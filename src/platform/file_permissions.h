// SPDX-License-Identifier: MIT
// The permissions a board file is created with: those of a file of the
// board already there, not the umask of whoever runs the program.
#pragma once

namespace corvale::platform {

// Gives the file open on fd the permission bits of the file at
// reference_host_path and, where the process may, its group. False when the
// reference cannot be read or the bits cannot be set.
[[nodiscard]] bool copy_permissions_from(int fd, const char* reference_host_path);

}  // namespace corvale::platform
