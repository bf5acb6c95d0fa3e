// SPDX-License-Identifier: MIT
#include "platform/write_access.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/write_check.h"

namespace corvale::platform {
namespace {

// Asks the system whether a file may be written or created, and how much room its file system has
// left. The write check starts from a resolved host path, tries the file's permissions and marks,
// and turns to the directory only when the file is missing; the room query falls back to the
// directory in the same way. Permissions are tested for the effective user, with 0 for allowed and
// an errno otherwise.
int access_error(const std::string& path, int mode) {
    const int result =
        uninterrupted([&] { return system_calls().faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS); });
    return result == 0 ? 0 : errno;
}

// "board.dat" gives ".", "/board.dat" gives "/" and "/bbs/board.dat" gives "/bbs".
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileMarks file_marks(const std::string& host_path) {
    FileMarks marks;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the S_ISREG test then keeps
    // the flags request to regular files.
    const int fd = uninterrupted(
        [&] { return system_calls().open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0); });
    if (fd < 0) return marks;
    struct stat status;
    int flags = 0;
    if (system_calls().fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        system_calls().ioctl_flags(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        marks.append_only = (flags & FS_APPEND_FL) != 0;
        marks.immutable = (flags & FS_IMMUTABLE_FL) != 0;
    }
    system_calls().close(fd);
    return marks;
}

WriteCheck finish_write_check(WriteCheck check) {
    const int file_error = access_error(check.host_path, W_OK);
    // An append-only file can pass the permission test and an immutable one fails it with EPERM,
    // so both answers need the marks. A marked file keeps the default access, refused.
    if (file_error == 0 || file_error == EPERM) check.marks = file_marks(check.host_path);
    if (check.marks.any()) {
        check.error = EPERM;
        return check;
    }
    if (file_error == 0) {
        check.access = WriteAccess::may_write;
        return check;
    }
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

FileRoom file_room(const char* dos_name) {
    FileRoom room;
    IoResult<std::string> host = resolve_dos_path(dos_name, PathIntent::create);
    if (!host) return room;
    room.host_path = std::move(host).value();
    struct stat status;
    if (uninterrupted([&] { return system_calls().stat(room.host_path.c_str(), &status); }) != 0) {
        if (errno != ENOENT) return room;
        room.host_path = directory_of(room.host_path);
        if (uninterrupted([&] { return system_calls().stat(room.host_path.c_str(), &status); }) != 0) return room;
    } else if (S_ISREG(status.st_mode)) {
        room.length = status.st_size;
    }
    struct statvfs file_system;
    if (uninterrupted([&] { return system_calls().statvfs(room.host_path.c_str(), &file_system); }) != 0) return room;
    // The free block counts are in units of f_frsize; f_bsize stands in where that is 0.
    room.block_size = file_system.f_frsize != 0 ? file_system.f_frsize : file_system.f_bsize;
    if (room.block_size == 0) return room;
    room.file_system = status.st_dev;
    room.free_blocks = system_calls().geteuid() == 0 ? file_system.f_bfree : file_system.f_bavail;
    // A file that holds at least as many 512-byte units as its whole blocks
    // has no hole where it ends; a sparse one may, and its last block is
    // then counted as still to be taken.
    const std::uint64_t held = static_cast<std::uint64_t>(status.st_blocks) * 512;
    // With 4096-byte blocks, a length of 10000 needs 3 blocks, 12288 bytes. If 24 units are held,
    // growth counts from block 3; if only 16 are, blocks_to_grow counts from 10000 / 4096 = 2.
    room.last_block_held = held >= whole_blocks(room.length, room.block_size) * room.block_size;
    // Set last, so an early return leaves known false and blocks_to_grow answers 0.
    room.known = true;
    return room;
}

IoResult<Done> change_directory(const char* directory) {
    if (uninterrupted([&] { return system_calls().chdir(directory); }) != 0)
        return IoError{errno == ENOENT || errno == ENOTDIR ? IoStatus::not_found : IoStatus::denied, errno};
    return Done{};
}

}  // namespace corvale::platform
