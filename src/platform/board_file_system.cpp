// SPDX-License-Identifier: MIT
#include "platform/board_file_system.h"

#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/dos_path.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Magic numbers statfs gives for the file systems other machines may share.
struct Magic {
    std::uint32_t number;
    const char* type;  // the name when the mount table cannot be read
};
constexpr Magic shared_magics[] = {
    {0x6969, "nfs"},      {0xFF534D42, "cifs"}, {0xFE534D42, "smb3"}, {0x517B, "smb"},
    {0x00C36400, "ceph"}, {0x01021997, "9p"},   {0x65735546, "fuse"},
};

const char* shared_type_of_magic(std::uint32_t number) {
    for (const Magic& magic : shared_magics)
        if (magic.number == number) return magic.type;
    return nullptr;
}

// The small files of /proc, read whole through the table; empty when they
// cannot be read.
std::string read_small_file(const std::string& path) {
    const int fd = uninterrupted([&] { return system_calls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); });
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    while (text.size() < (1u << 20)) {
        const ssize_t n = uninterrupted([&] { return system_calls().read(fd, buffer, sizeof buffer); });
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    system_calls().close(fd);
    return text;
}

// Mount-table fields escape a space, a tab, a newline and a backslash as
// three octal digits.
std::string unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            text += static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

struct Mount {
    std::string point, type, super_options;
};

// The mounts of the device in /proc/self/mountinfo: "ID PARENT MAJOR:MINOR
// ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER_OPTIONS".
std::vector<Mount> mounts_of_device(dev_t device) {
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::vector<Mount> mounts;
    std::istringstream table(read_small_file("/proc/self/mountinfo"));
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point, field;
        if (!(fields >> id >> parent >> numbers >> root >> point) || numbers != wanted) continue;
        while (fields >> field && field != "-") {}
        Mount mount;
        std::string source;
        if (!(fields >> mount.type >> source >> mount.super_options)) continue;
        mount.point = unescaped(point);
        mounts.push_back(mount);
    }
    return mounts;
}

std::vector<std::string> arguments_of(const std::string& command_line) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < command_line.size()) {
        std::size_t end = command_line.find('\0', start);
        if (end == std::string::npos) end = command_line.size();
        arguments.push_back(command_line.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

bool is_gluster_client(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    const std::string& program = arguments.front();
    const std::size_t slash = program.rfind('/');
    return program.substr(slash == std::string::npos ? 0 : slash + 1) == "glusterfs";
}

// The Gluster client that serves the mount point: its mount point is its
// last argument. Empty when none can be seen.
std::string gluster_client_of(const std::string& mount_point) {
    DIR* processes = system_calls().opendir("/proc");
    if (processes == nullptr) return {};
    std::string found;
    while (const struct dirent* entry = system_calls().readdir(processes)) {
        if (std::strspn(entry->d_name, "0123456789") != std::strlen(entry->d_name)) continue;
        const std::string command_line = read_small_file(std::string("/proc/") + entry->d_name + "/cmdline");
        const std::vector<std::string> arguments = arguments_of(command_line);
        if (is_gluster_client(arguments) && arguments.size() > 1 && arguments.back() == mount_point) {
            found = command_line;
            break;
        }
    }
    system_calls().closedir(processes);
    return found;
}

bool has_option(const std::string& super_options, const std::string& option) {
    return ("," + super_options + ",").find("," + option + ",") != std::string::npos;
}

// NFS keeps several machines' views together by close-to-open consistency
// and by dropping its cache when a lock is taken; only locks that reach the
// server do that.
ClientCaches nfs_caches(const std::string& super_options) {
    const bool locks_local = has_option(super_options, "nolock") || has_option(super_options, "local_lock=all") ||
                             has_option(super_options, "local_lock=posix") ||
                             has_option(super_options, "local_lock=flock");
    return has_option(super_options, "nocto") || locks_local ? ClientCaches::unknown : ClientCaches::safe;
}

// The value of the client's last "--name=value" or "--name value".
std::string option_value(const std::vector<std::string>& arguments, const std::string& name) {
    std::string value;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].rfind(name + "=", 0) == 0) value = arguments[i].substr(name.size() + 1);
        if (arguments[i] == name && i + 1 < arguments.size()) value = arguments[i + 1];
    }
    return value;
}

// Gluster's client keeps no page cache with direct I/O and no attribute
// cache with a timeout of 0.
ClientCaches gluster_caches(const std::string& command_line) {
    const std::vector<std::string> arguments = arguments_of(command_line);
    const bool direct = option_value(arguments, "--direct-io-mode") == "enable";
    const bool no_attributes = option_value(arguments, "--attribute-timeout") == "0";
    return direct && no_attributes ? ClientCaches::safe : ClientCaches::unknown;
}

}  // namespace

ClientCaches caches_of_mount(const std::string& type, const std::string& super_options,
                             const std::string& gluster_command_line) {
    if (type == "nfs" || type == "nfs4") return nfs_caches(super_options);
    if (type == "fuse.glusterfs") return gluster_caches(gluster_command_line);
    return ClientCaches::unknown;
}

BoardFileSystem board_file_system(const char* board_directory) {
    const IoResult<std::string> resolved = resolve_dos_path(board_directory, PathIntent::existing);
    if (!resolved) return {};
    const std::string& host = resolved.value();
    struct statfs file_system;
    if (system_calls().statfs(host.c_str(), &file_system) != 0) return {};
    const char* magic_type = shared_type_of_magic(static_cast<std::uint32_t>(file_system.f_type));
    if (magic_type == nullptr) return {};
    BoardFileSystem answer{ClientCaches::unknown, magic_type};
    struct stat status;
    if (system_calls().stat(host.c_str(), &status) != 0) return answer;
    const std::vector<Mount> mounts = mounts_of_device(status.st_dev);
    if (mounts.empty()) return answer;
    answer.type = mounts.back().type;
    std::string client;
    if (answer.type == "fuse.glusterfs")
        for (const Mount& mount : mounts)
            if (client.empty()) client = gluster_client_of(mount.point);
    answer.caches = caches_of_mount(answer.type, mounts.back().super_options, client);
    return answer;
}

}  // namespace corvale::platform
