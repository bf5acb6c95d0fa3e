// SPDX-License-Identifier: MIT
// Whether this process may write a board file, asked before anything is
// written: the file's own permissions, or, for a file not there yet, those
// of the directory it would be created in. Nothing is opened or changed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/io_result.h"

namespace corvale::platform {

// The marks a file system may keep on a file (chattr +a, chattr +i) that
// forbid writing it in place, root included.
struct FileMarks {
    bool append_only = false;
    bool immutable = false;
    bool any() const { return append_only || immutable; }
};

// The host file's marks as FS_IOC_GETFLAGS gives them; none where the file
// is missing or its file system does not answer.
FileMarks file_marks(const std::string& host_path);

enum class WriteAccess {
    may_write,     // the file is there and may be written
    may_create,    // the file is missing and its directory takes new files
    refused,       // the file, or its directory, refuses: error says why
    no_directory,  // the directory it would be created in is missing
};

struct WriteCheck {
    WriteAccess access = WriteAccess::refused;
    int error = 0;          // the errno of the refusal
    std::string host_path;  // the file's host path, as far as it resolved
    FileMarks marks;        // a file refused for its marks: EPERM
};

// Asks with the effective user and group, as an open for writing would,
// and then the file's marks.
WriteCheck check_write_access(const char* dos_name);

// The room left for a board file to grow, on the file system that holds it
// or, while it is missing, the directory it would be created in.
struct FileRoom {
    bool known = false;             // false: statvfs or stat gave no answer
    std::uint64_t file_system = 0;  // the device: files with the same one share the room
    std::uint64_t block_size = 0;   // the unit of the free blocks
    std::uint64_t free_blocks = 0;  // as many as this user may take: root, the blocks kept back too
    std::int64_t length = 0;        // the file's length; 0 while it is missing
    bool last_block_held = false;   // the block the file ends in is on the disk (no hole there)
    std::string host_path;          // what was asked about
};
FileRoom file_room(const char* dos_name);

// How many blocks of block_size bytes hold bytes.
inline std::uint64_t whole_blocks(std::int64_t bytes, std::uint64_t block_size) {
    return (static_cast<std::uint64_t>(bytes) + block_size - 1) / block_size;
}

// The blocks of block_size bytes that writing the bytes from length to end
// takes beyond those the file holds. Only arithmetic: the same on every host.
inline std::uint64_t blocks_to_grow(const FileRoom& room, std::int64_t end) {
    if (!room.known || end <= room.length) return 0;
    const std::uint64_t size = room.block_size;
    const std::uint64_t first =
        room.last_block_held ? whole_blocks(room.length, size) : static_cast<std::uint64_t>(room.length) / size;
    return whole_blocks(end, size) - first;
}

// Makes directory the working directory, or says why it cannot be.
IoResult<Done> change_directory(const char* directory);

}  // namespace corvale::platform
