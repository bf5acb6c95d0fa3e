// SPDX-License-Identifier: MIT
// The write check's part that is alike on every host: the board file's DOS
// name resolved to a host path, or the check ended where it does not
// resolve. The host answers for the file (write_check.h).
#include "platform/write_check.h"

#include <cerrno>
#include <utility>

#include "platform/dos_path.h"

namespace corvale::platform {

WriteCheck check_write_access(const char* dos_name) {
    WriteCheck check;
    IoResult<std::string> host = resolve_dos_path(dos_name, PathIntent::create);
    if (!host && host.error().status == IoStatus::not_found) {
        check.access = WriteAccess::no_directory;
        check.error = ENOENT;
        return check;
    }
    if (!host) {
        check.error = host.error().error != 0 ? host.error().error : EIO;
        return check;
    }
    check.host_path = std::move(host).value();
    return finish_write_check(std::move(check));
}

}  // namespace corvale::platform
