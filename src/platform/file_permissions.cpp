// SPDX-License-Identifier: MIT
#include "platform/file_permissions.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/system_calls.h"

namespace corvale::platform {
IoResult<Done> copy_permissions_from(int fd, const char* reference_host_path) {
    struct stat status;
    if (system_calls().stat(reference_host_path, &status) != 0) return IoError{IoStatus::failed, errno};
    // The group first: a change of group may clear the set-group-ID bit. A
    // process that may not give the file that group keeps its own.
    system_calls().fchown(fd, static_cast<uid_t>(-1), status.st_gid);
    if (system_calls().fchmod(fd, status.st_mode & 07777) != 0) return IoError{IoStatus::failed, errno};
    return Done{};
}

}  // namespace corvale::platform
