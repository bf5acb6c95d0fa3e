// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// What a failed look-up says of the path: only these errors say that it is
// not there.
PathLookup failure_of_look_up(int error) {
    return error == ENOENT || error == ENOTDIR ? PathLookup::missing : PathLookup::failed;
}

PathLookup look_at(const std::string& path) {
    struct stat status;
    return system_calls().lstat(path.c_str(), &status) == 0 ? PathLookup::resolved : failure_of_look_up(errno);
}

// Splits on backslashes and slashes, dropping empty components.
std::vector<std::string> split_components(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// The names in dir that match component regardless of case. A listing
// that cannot be made or read to its end fails: readdir tells its end from
// an error only by errno.
// The listing is closed however it ends, a lack of memory included.
PathLookup list_matches(const std::string& dir, const std::string& component, std::vector<std::string>& matches) {
    const auto close_listing = [](DIR* listing) { system_calls().closedir(listing); };
    const std::unique_ptr<DIR, decltype(close_listing)> stream(system_calls().opendir(dir.c_str()), close_listing);
    if (stream == nullptr) return failure_of_look_up(errno);
    for (;;) {
        errno = 0;
        const dirent* entry = system_calls().readdir(stream.get());
        if (entry == nullptr) break;
        if (same_ignoring_case(entry->d_name, component)) matches.emplace_back(entry->d_name);
    }
    return errno == 0 ? PathLookup::resolved : PathLookup::failed;
}

// The entry of dir named component: the exact name when it exists, else the
// first case-insensitive match in sorted order; missing when none matches.
PathLookup match_entry(const std::string& dir, const std::string& component, std::string& entry) {
    const std::string exact = (dir.empty() ? std::string() : dir + "/") + component;
    const PathLookup as_written = component == "." || component == ".." ? PathLookup::resolved : look_at(exact);
    if (as_written != PathLookup::missing) {
        entry = component;
        return as_written;
    }
    std::vector<std::string> matches;
    const PathLookup listed = list_matches(dir.empty() ? std::string(".") : dir, component, matches);
    if (listed != PathLookup::resolved) return listed;
    if (matches.empty()) return PathLookup::missing;
    entry = *std::min_element(matches.begin(), matches.end());
    return PathLookup::resolved;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

PathLookup resolve_components(std::string root, const std::vector<std::string>& parts, PathIntent intent,
                              std::string& host_path) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string entry;
        const PathLookup found = match_entry(root, parts[i], entry);
        if (found == PathLookup::failed) return found;
        if (found == PathLookup::missing) {
            if (!(last && intent == PathIntent::create)) return found;
            entry = parts[i];
        }
        root = join(root, entry);
    }
    host_path = root.empty() ? std::string(".") : root;
    return PathLookup::resolved;
}

// The drive's root: CORVALE_DRIVE_X, else the directory above the end of the
// working directory that matches the leading components of the path; a
// working directory that cannot be had fails the look-up.
PathLookup drive_root(char drive, const std::vector<std::string>& parts, std::string& root) {
    const char upper = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    const std::string variable = std::string("CORVALE_DRIVE_") + upper;
    if (const char* mapped = system_calls().getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') {
        root = mapped;
        return PathLookup::resolved;
    }
    char buffer[4096];
    if (system_calls().getcwd(buffer, sizeof buffer) == nullptr) return PathLookup::failed;
    const std::vector<std::string> cwd = split_components(buffer);
    // Try the longest tail of the working directory first.
    for (std::size_t take = std::min(cwd.size(), parts.size()); take >= 1; --take) {
        bool match = true;
        for (std::size_t k = 0; k < take && match; ++k)
            match = same_ignoring_case(cwd[cwd.size() - take + k], parts[k]);
        if (!match) continue;
        std::string above = "/";
        for (std::size_t k = 0; k + take < cwd.size(); ++k) above = join(above, cwd[k]);
        root.swap(above);
        return PathLookup::resolved;
    }
    return PathLookup::missing;
}

bool is_drive_path(const char* name) {
    const char c = name[0];
    return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

}  // namespace

std::string working_directory() {
    char buffer[4096];
    return system_calls().getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool drive_variable(const char* dos_name, std::string& variable, std::string& value) {
    if (dos_name == nullptr || !is_drive_path(dos_name)) return false;
    const char drive = dos_name[0];
    variable =
        std::string("CORVALE_DRIVE_") + static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    const char* mapped = system_calls().getenv(variable.c_str());
    value = mapped != nullptr ? mapped : "";
    return true;
}

namespace {

// The directory a name starts from and its components; missing for a drive
// that maps nowhere.
PathLookup root_and_parts(const char* dos_name, std::string& root, std::vector<std::string>& parts) {
    if (dos_name == nullptr || *dos_name == '\0') return PathLookup::missing;
    if (is_drive_path(dos_name)) {
        parts = split_components(dos_name + 2);
        return drive_root(dos_name[0], parts, root);
    }
    const bool absolute = dos_name[0] == '/' || dos_name[0] == '\\';
    // Strings, not literals: assigning "/" trips GCC 12's -Wrestrict false alarm at -O3 (GCC bug 105329).
    root = absolute ? std::string("/") : std::string();
    parts = split_components(dos_name);
    return PathLookup::resolved;
}

}  // namespace

PathLookup look_up_dos_path(const char* dos_name, PathIntent intent, std::string& host_path) {
    std::string root;
    std::vector<std::string> parts;
    const PathLookup rooted = root_and_parts(dos_name, root, parts);
    if (rooted != PathLookup::resolved) return rooted;
    return resolve_components(root, parts, intent, host_path);
}

bool resolve_dos_path(const char* dos_name, PathIntent intent, std::string& host_path) {
    return look_up_dos_path(dos_name, intent, host_path) == PathLookup::resolved;
}

bool regular_file_length(const char* dos_name, std::int64_t& length) {
    std::string host;
    struct stat status;
    const auto regular = [&] { return system_calls().stat(host.c_str(), &status) == 0 && S_ISREG(status.st_mode); };
    if (!(host_path_as_written(dos_name, host) && regular()) &&
        !(resolve_dos_path(dos_name, PathIntent::existing, host) && regular()))
        return false;
    length = status.st_size;
    return true;
}

bool host_path_as_written(const char* dos_name, std::string& host_path) {
    std::string root;
    std::vector<std::string> parts;
    if (root_and_parts(dos_name, root, parts) != PathLookup::resolved) return false;
    for (const std::string& part : parts) root = join(root, part);
    host_path = root.empty() ? std::string(".") : root;
    return true;
}

}  // namespace corvale::platform
