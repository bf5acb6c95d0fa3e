// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"

#include <cerrno>

#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

// The classic calls take paths below MAX_PATH characters, the NUL included.
constexpr std::size_t classic_path_limit = MAX_PATH - 12;

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A name that is empty, or whose drive Windows does not know: no call
// failed, so the look-up says ENOENT.
constexpr IoError nothing_there{IoStatus::not_found, ENOENT};

// The attributes of what stands at path, or why there are none: only a
// missing name or directory makes the path missing.
IoResult<WIN32_FILE_ATTRIBUTE_DATA> look_up(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (attributes_of(path, data)) return data;
    const int error = errno;
    return IoError{error == ENOENT || error == ENOTDIR ? IoStatus::not_found : IoStatus::failed, error};
}

bool is_directory(const WIN32_FILE_ATTRIBUTE_DATA& data) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::string native_name(const char* dos_name) {
    std::string name = dos_name != nullptr ? dos_name : "";
    for (char& c : name)
        if (c == '/') c = '\\';
    return name;
}

std::wstring windows_path(const std::string& host_path) {
    const std::wstring wide = wide_of(host_path);
    if (wide.size() < classic_path_limit || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    wchar_t full[32768];
    const DWORD length = system_calls().get_full_path_name(wide.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return wide;
    const std::wstring path(full, length);
    // A UNC path \\server\share\... becomes \\?\UNC\server\share\...
    if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
    return L"\\\\?\\" + path;
}

std::string directory_of_path(const std::string& host_path) {
    const std::size_t separator = host_path.find_last_of('\\');
    const bool drive = host_path.size() >= 2 && is_drive_letter(host_path[0]) && host_path[1] == ':';
    if (separator == std::string::npos) return drive ? host_path.substr(0, 2) : std::string(".");
    if (separator == 0) return "\\";
    if (drive && separator == 2) return host_path.substr(0, 3);
    return host_path.substr(0, separator);
}

bool attributes_of(const std::string& host_path, WIN32_FILE_ATTRIBUTE_DATA& data) {
    if (system_calls().get_file_attributes(windows_path(host_path).c_str(), GetFileExInfoStandard, &data)) return true;
    errno_from_last_error();
    return false;
}

// A creating look-up needs the directory the file would go in; the file
// itself may be missing.
IoResult<std::string> resolve_dos_path(const char* dos_name, PathIntent intent) {
    if (dos_name == nullptr || *dos_name == '\0') return nothing_there;
    std::string path = native_name(dos_name);
    const IoResult<WIN32_FILE_ATTRIBUTE_DATA> found = look_up(path);
    // A name whose link leads round in a loop stands there all the same
    // (Wine follows the link where Windows looks at the link itself): the
    // open then says where it leads.
    if (found || found.error().error == ELOOP) return path;
    if (found.error().status != IoStatus::not_found || intent != PathIntent::create) return found.error();
    const IoResult<WIN32_FILE_ATTRIBUTE_DATA> directory = look_up(directory_of_path(path));
    if (!directory) return directory.error();
    if (!is_directory(directory.value())) return IoError{IoStatus::not_found, ENOTDIR};
    return path;
}

IoResult<std::string> host_path_as_written(const char* dos_name) {
    if (dos_name == nullptr || *dos_name == '\0') return nothing_there;
    return native_name(dos_name);
}

IoResult<std::int64_t> regular_file_length(const char* dos_name) {
    if (dos_name == nullptr || *dos_name == '\0') return nothing_there;
    const IoResult<WIN32_FILE_ATTRIBUTE_DATA> found = look_up(native_name(dos_name));
    if (!found) return found.error();
    const WIN32_FILE_ATTRIBUTE_DATA& data = found.value();
    if (is_directory(data)) return IoError{IoStatus::not_a_file, EISDIR};
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return IoError{IoStatus::not_a_file, ENXIO};
    return static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
}

// Drive letters are Windows' own: no variable maps them.
bool drive_variable(const char*, std::string&, std::string&) { return false; }

std::string working_directory() {
    wchar_t buffer[32768];
    const DWORD length = system_calls().get_current_directory(32768, buffer);
    if (length == 0 || length >= 32768) return {};
    return narrow_of(std::wstring(buffer, length));
}

}  // namespace corvale::platform
