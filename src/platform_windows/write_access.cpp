// SPDX-License-Identifier: MIT
#include "platform/write_access.h"

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {

// Windows tells whether a file may be written only by opening it; what it
// shows without one is the read-only attribute of a file and whether the
// directory of a new one is there.
WriteCheck check_write_access(const char* dos_name) {
    WriteCheck check;
    switch (look_up_dos_path(dos_name, PathIntent::create, check.host_path)) {
        case PathLookup::missing:
            check.access = WriteAccess::no_directory;
            check.error = ENOENT;
            return check;
        case PathLookup::failed:
            check.error = errno != 0 ? errno : EIO;
            return check;
        case PathLookup::resolved:
            break;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!attributes_of(check.host_path, data)) {
        check.access = errno == ENOENT ? WriteAccess::may_create : WriteAccess::refused;
        check.error = errno == ENOENT ? 0 : errno;
        return check;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        check.error = EISDIR;
        return check;
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        check.error = EACCES;
        return check;
    }
    check.access = WriteAccess::may_write;
    return check;
}

bool change_directory(const char* directory) {
    if (system_calls().set_current_directory(windows_path(native_name(directory)).c_str())) return true;
    errno_from_last_error();
    return false;
}

}  // namespace corvale::platform
