// SPDX-License-Identifier: MIT
// The permissions a board file is created with: those of a file of the
// board already there, not the umask of whoever runs the program.
#pragma once

#include "platform/io_result.h"

namespace corvale::platform {

// Gives the file open on fd the permission bits of the file at
// reference_host_path and, where the process may, its group. Fails with the
// errno of the look at the reference or of the setting of the bits.
IoResult<Done> copy_permissions_from(int fd, const char* reference_host_path);

}  // namespace corvale::platform
