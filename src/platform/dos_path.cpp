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
IoError failure_of_look_up(int error) {
    return {error == ENOENT || error == ENOTDIR ? IoStatus::not_found : IoStatus::failed, error};
}

// A name that matches nothing: no call failed, so the look-up says ENOENT.
constexpr IoError nothing_matches{IoStatus::not_found, ENOENT};

bool is_missing(const IoError& error) { return error.status == IoStatus::not_found; }

IoResult<Done> look_at(const std::string& path) {
    struct stat status;
    if (system_calls().lstat(path.c_str(), &status) == 0) return Done{};
    return failure_of_look_up(errno);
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
IoResult<std::vector<std::string>> list_matches(const std::string& dir, const std::string& component) {
    const auto close_listing = [](DIR* listing) { system_calls().closedir(listing); };
    const std::unique_ptr<DIR, decltype(close_listing)> stream(system_calls().opendir(dir.c_str()), close_listing);
    if (stream == nullptr) return failure_of_look_up(errno);
    std::vector<std::string> matches;
    for (;;) {
        errno = 0;
        const dirent* entry = system_calls().readdir(stream.get());
        if (entry == nullptr) break;
        if (same_ignoring_case(entry->d_name, component)) matches.emplace_back(entry->d_name);
    }
    if (const int error = errno; error != 0) return IoError{IoStatus::failed, error};
    return matches;
}

// The entry of dir named component: the exact name when it exists, else the
// first case-insensitive match in sorted order; missing when none matches.
IoResult<std::string> match_entry(const std::string& dir, const std::string& component) {
    if (component == "." || component == "..") return component;
    const IoResult<Done> as_written = look_at((dir.empty() ? std::string() : dir + "/") + component);
    if (as_written) return component;
    if (!is_missing(as_written.error())) return as_written.error();
    const IoResult<std::vector<std::string>> listed = list_matches(dir.empty() ? std::string(".") : dir, component);
    if (!listed) return listed.error();
    const std::vector<std::string>& matches = listed.value();
    if (matches.empty()) return nothing_matches;
    return *std::min_element(matches.begin(), matches.end());
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

IoResult<std::string> resolve_components(std::string root, const std::vector<std::string>& parts, PathIntent intent) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        IoResult<std::string> found = match_entry(root, parts[i]);
        if (!found && !(is_missing(found.error()) && last && intent == PathIntent::create)) return found.error();
        root = join(root, found ? found.value() : parts[i]);
    }
    return root.empty() ? std::string(".") : root;
}

// The drive's root: CORVALE_DRIVE_X, else the directory above the end of the
// working directory that matches the leading components of the path; a
// working directory that cannot be had fails the look-up.
IoResult<std::string> drive_root(char drive, const std::vector<std::string>& parts) {
    const char upper = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    const std::string variable = std::string("CORVALE_DRIVE_") + upper;
    if (const char* mapped = system_calls().getenv(variable.c_str()); mapped != nullptr && *mapped != '\0')
        return std::string(mapped);
    char buffer[4096];
    if (system_calls().getcwd(buffer, sizeof buffer) == nullptr) return IoError{IoStatus::failed, errno};
    const std::vector<std::string> cwd = split_components(buffer);
    // Try the longest tail of the working directory first.
    for (std::size_t take = std::min(cwd.size(), parts.size()); take >= 1; --take) {
        bool match = true;
        for (std::size_t k = 0; k < take && match; ++k)
            match = same_ignoring_case(cwd[cwd.size() - take + k], parts[k]);
        if (!match) continue;
        std::string above = "/";
        for (std::size_t k = 0; k + take < cwd.size(); ++k) above = join(above, cwd[k]);
        return above;
    }
    return nothing_matches;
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

// The directory a name starts from (not_found for a drive that maps
// nowhere); its components are left in parts.
IoResult<std::string> root_and_parts(const char* dos_name, std::vector<std::string>& parts) {
    if (dos_name == nullptr || *dos_name == '\0') return nothing_matches;
    if (is_drive_path(dos_name)) {
        parts = split_components(dos_name + 2);
        return drive_root(dos_name[0], parts);
    }
    const bool absolute = dos_name[0] == '/' || dos_name[0] == '\\';
    parts = split_components(dos_name);
    // Strings, not literals: assigning "/" trips GCC 12's -Wrestrict false alarm at -O3 (GCC bug 105329).
    return absolute ? std::string("/") : std::string();
}

}  // namespace

IoResult<std::string> resolve_dos_path(const char* dos_name, PathIntent intent) {
    std::vector<std::string> parts;
    IoResult<std::string> root = root_and_parts(dos_name, parts);
    if (!root) return root.error();
    return resolve_components(std::move(root).value(), parts, intent);
}

IoResult<std::int64_t> regular_file_length(const char* dos_name) {
    // The name as written first; only where that stands for no regular file
    // is it looked for regardless of case, and then that look's answer holds.
    const auto length_at = [](const IoResult<std::string>& host) -> IoResult<std::int64_t> {
        if (!host) return host.error();
        struct stat status;
        if (system_calls().stat(host.value().c_str(), &status) != 0) return failure_of_look_up(errno);
        if (!S_ISREG(status.st_mode)) return IoError{IoStatus::not_a_file, S_ISDIR(status.st_mode) ? EISDIR : ENXIO};
        return static_cast<std::int64_t>(status.st_size);
    };
    if (IoResult<std::int64_t> as_written = length_at(host_path_as_written(dos_name))) return as_written;
    return length_at(resolve_dos_path(dos_name, PathIntent::existing));
}

IoResult<std::string> host_path_as_written(const char* dos_name) {
    std::vector<std::string> parts;
    IoResult<std::string> root = root_and_parts(dos_name, parts);
    if (!root) return root.error();
    std::string path = std::move(root).value();
    for (const std::string& part : parts) path = join(path, part);
    if (path.empty()) return std::string(".");
    return path;
}

}  // namespace corvale::platform
