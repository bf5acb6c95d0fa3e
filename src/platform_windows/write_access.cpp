// SPDX-License-Identifier: MIT
#include "platform/write_access.h"

#include <cerrno>
#include <cwctype>
#include <functional>
#include <utility>

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/windows_paths.h"
#include "platform/write_check.h"

namespace corvale::platform {

// Windows tells whether a file may be written only by opening it; what it
// shows without one is the read-only attribute of a file and whether the
// directory of a new one is there.
WriteCheck finish_write_check(WriteCheck check) {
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

// Windows keeps no append-only or immutable marks; a read-only file is told
// by check_write_access as a denial.
FileMarks file_marks(const std::string&) { return FileMarks{}; }

namespace {

// The root of the volume that holds the path ("C:\", "\\server\share\"),
// with its letters in one case, so that two paths on one volume give the
// same; empty where Windows cannot tell.
std::wstring volume_of(const std::string& host_path) {
    wchar_t volume[MAX_PATH + 1];
    if (!system_calls().get_volume_path_name(windows_path(host_path).c_str(), volume, MAX_PATH + 1)) return {};
    std::wstring root(volume);
    for (wchar_t& c : root) c = static_cast<wchar_t>(std::towlower(c));
    return root;
}

}  // namespace

// The room is what GetDiskFreeSpaceExW leaves this user (its quota
// included); there are no blocks kept back for an administrator. Blocks are
// the volume's clusters. A file marked sparse may have a hole where it ends,
// and its last cluster is then counted as still to be taken.
FileRoom file_room(const char* dos_name) {
    FileRoom room;
    IoResult<std::string> host = resolve_dos_path(dos_name, PathIntent::create);
    if (!host) return room;
    room.host_path = std::move(host).value();
    WIN32_FILE_ATTRIBUTE_DATA data;
    bool sparse = false;
    // GetDiskFreeSpaceExW asks of a directory, not of a file.
    std::string directory = room.host_path;
    if (!attributes_of(room.host_path, data)) {
        if (errno != ENOENT) return room;
        room.host_path = directory_of_path(room.host_path);
        if (!attributes_of(room.host_path, data)) return room;
        directory = room.host_path;
    } else if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        room.length = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
        sparse = (data.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
        directory = directory_of_path(room.host_path);
    }
    const std::wstring volume = volume_of(directory);
    ULARGE_INTEGER free_to_caller;
    DWORD sectors_per_cluster = 0;
    DWORD bytes_per_sector = 0;
    DWORD free_clusters = 0;
    DWORD clusters = 0;
    if (volume.empty() ||
        !system_calls().get_disk_free_space(windows_path(directory).c_str(), &free_to_caller, nullptr, nullptr) ||
        !system_calls().get_disk_geometry(volume.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                                          &clusters))
        return room;
    room.block_size = std::uint64_t{sectors_per_cluster} * bytes_per_sector;
    if (room.block_size == 0) return room;
    room.file_system = std::hash<std::wstring>{}(volume);
    room.free_blocks = free_to_caller.QuadPart / room.block_size;
    room.last_block_held = !sparse;
    room.known = true;
    return room;
}

IoResult<Done> change_directory(const char* directory) {
    if (system_calls().set_current_directory(windows_path(native_name(directory)).c_str())) return Done{};
    const int error = errno_from_last_error();
    return IoError{error == ENOENT || error == ENOTDIR ? IoStatus::not_found : IoStatus::denied, error};
}

}  // namespace corvale::platform
