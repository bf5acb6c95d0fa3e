#include "platform/dos_path.h"

#include <algorithm>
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

// A failed look counts as "no such entry"; the directory listing is then
// searched for it.
bool exists(const std::string& path) {
    struct stat status;
    return system_calls().lstat(path.c_str(), &status) == 0;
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

// The entry of dir named component: the exact name when it exists, else the
// first case-insensitive match in sorted order. Empty when none matches.
std::string match_entry(const std::string& dir, const std::string& component) {
    const std::string base = dir.empty() ? std::string(".") : dir;
    const std::string exact = (dir.empty() ? std::string() : dir + "/") + component;
    if (component == "." || component == ".." || exists(exact)) return component;
    DIR* stream = system_calls().opendir(base.c_str());
    if (stream == nullptr) return {};
    std::vector<std::string> matches;
    while (const dirent* entry = system_calls().readdir(stream)) {
        if (same_ignoring_case(entry->d_name, component)) matches.emplace_back(entry->d_name);
    }
    system_calls().closedir(stream);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

bool resolve_components(std::string root, const std::vector<std::string>& parts, PathIntent intent,
                        std::string& host_path) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string entry = match_entry(root, parts[i]);
        if (entry.empty()) {
            if (!(last && intent == PathIntent::create)) return false;
            entry = parts[i];
        }
        root = join(root, entry);
    }
    host_path = root.empty() ? std::string(".") : root;
    return true;
}

// The drive's root: CORVALE_DRIVE_X, else the directory above the end of the
// working directory that matches the leading components of the path.
bool drive_root(char drive, const std::vector<std::string>& parts, std::string& root) {
    const char upper = static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    const std::string variable = std::string("CORVALE_DRIVE_") + upper;
    if (const char* mapped = system_calls().getenv(variable.c_str()); mapped != nullptr && *mapped != '\0') {
        root = mapped;
        return true;
    }
    const std::vector<std::string> cwd = split_components(working_directory());
    // Try the longest tail of the working directory first.
    for (std::size_t take = std::min(cwd.size(), parts.size()); take >= 1; --take) {
        bool match = true;
        for (std::size_t k = 0; k < take && match; ++k)
            match = same_ignoring_case(cwd[cwd.size() - take + k], parts[k]);
        if (!match) continue;
        std::string above = "/";
        for (std::size_t k = 0; k + take < cwd.size(); ++k) above = join(above, cwd[k]);
        root.swap(above);
        return true;
    }
    return false;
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
    variable = std::string("CORVALE_DRIVE_") + static_cast<char>(drive >= 'a' && drive <= 'z' ? drive - 'a' + 'A' : drive);
    const char* mapped = system_calls().getenv(variable.c_str());
    value = mapped != nullptr ? mapped : "";
    return true;
}

namespace {

// The directory a name starts from and its components; false for a drive
// that maps nowhere.
bool root_and_parts(const char* dos_name, std::string& root, std::vector<std::string>& parts) {
    if (dos_name == nullptr || *dos_name == '\0') return false;
    if (is_drive_path(dos_name)) {
        parts = split_components(dos_name + 2);
        return drive_root(dos_name[0], parts, root);
    }
    const bool absolute = dos_name[0] == '/' || dos_name[0] == '\\';
    root = absolute ? "/" : "";
    parts = split_components(dos_name);
    return true;
}

}  // namespace

bool resolve_dos_path(const char* dos_name, PathIntent intent, std::string& host_path) {
    std::string root;
    std::vector<std::string> parts;
    return root_and_parts(dos_name, root, parts) && resolve_components(root, parts, intent, host_path);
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
    if (!root_and_parts(dos_name, root, parts)) return false;
    for (const std::string& part : parts) root = join(root, part);
    host_path = root.empty() ? std::string(".") : root;
    return true;
}

}  // namespace corvale::platform
