// SPDX-License-Identifier: MIT
#include "platform/board_file_system.h"

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

bool is_unc_path(const std::wstring& path) {
    return path.rfind(L"\\\\", 0) == 0 && path.rfind(L"\\\\?\\", 0) != 0 && path.rfind(L"\\\\.\\", 0) != 0;
}

}  // namespace

// Windows has no mount table to ask of a redirector's caches.
ClientCaches caches_of_mount(const std::string&, const std::string&, const std::string&) {
    return ClientCaches::unknown;
}

// A board on a network drive or a UNC path: what Windows' redirector caches
// for other machines cannot be told from here.
BoardFileSystem board_file_system(const char* board_directory) {
    const IoResult<std::string> host = resolve_dos_path(board_directory, PathIntent::existing);
    if (!host) return {};
    wchar_t full[32768];
    const std::wstring wide = wide_of(host.value());
    const DWORD length = system_calls().get_full_path_name(wide.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return {};
    if (is_unc_path(std::wstring(full, length))) return {ClientCaches::unknown, "a network share"};
    wchar_t volume[32768];
    if (!system_calls().get_volume_path_name(full, volume, 32768)) return {};
    if (system_calls().get_drive_type(volume) == DRIVE_REMOTE) return {ClientCaches::unknown, "a network drive"};
    return {};
}

}  // namespace corvale::platform
