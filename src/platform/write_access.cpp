// SPDX-License-Identifier: MIT
#include "platform/write_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Gives 0 or the errno. AT_EACCESS asks for the effective user and group, as an open would, where
// faccessat otherwise goes by the real ones.
int access_error(const std::string& path, int mode) {
    const int result =
        uninterrupted([&] { return system_calls().faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); });
    return result == 0 ? 0 : errno;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

WriteCheck check_write_access(const char* dos_name) {
    WriteCheck check;
    // With PathIntent::create a missing last component still resolves, so a new file is told apart
    // only by the ENOENT below.
    switch (look_up_dos_path(dos_name, PathIntent::create, check.host_path)) {
        case PathLookup::missing:
            check.access = WriteAccess::no_directory;
            check.error = ENOENT;
            return check;
        case PathLookup::failed:
            // EIO stands in when errno is 0, so a failed look-up never reports error 0.
            check.error = errno != 0 ? errno : EIO;
            return check;
        case PathLookup::resolved:
            break;
    }
    const int file_error = access_error(check.host_path, W_OK);
    if (file_error == 0) {
        check.access = WriteAccess::may_write;
        return check;
    }
    // Only ENOENT leads on to the directory: when the file is there but refuses writing, its
    // directory's permissions change nothing.
    if (file_error != ENOENT) {
        check.error = file_error;
        return check;
    }
    // A new file needs a directory that may be written and searched.
    const int directory_error = access_error(directory_of(check.host_path), W_OK | X_OK);
    check.access = directory_error == 0 ? WriteAccess::may_create : WriteAccess::refused;
    check.error = directory_error;
    return check;
}

bool change_directory(const char* directory) {
    return uninterrupted([&] { return system_calls().chdir(directory); }) == 0;
}

}  // namespace corvale::platform
