// SPDX-License-Identifier: MIT
#include "platform/file_permissions.h"

namespace corvale::platform {

// A file Windows creates inherits the access rules of its directory, which
// is what the board's other files have: there is nothing to copy.
IoResult<Done> copy_permissions_from(int, const char*) { return Done{}; }

}  // namespace corvale::platform
