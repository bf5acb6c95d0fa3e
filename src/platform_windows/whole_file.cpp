// SPDX-License-Identifier: MIT
#include "platform/whole_file.h"

#include <string>

#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

// The errno of the call that failed, kept while the clean-up makes others.
bool failed(int& error) {
    error = errno_from_last_error();
    return false;
}

bool write_all(HANDLE file, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        DWORD written = 0;
        if (!system_calls().write_file(file, content.data() + done, count, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

HANDLE create_new(const std::wstring& path) {
    return system_calls().create_file(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr);
}

}  // namespace

// The new file takes the permissions its directory gives new files. The
// move is written through, so that it is on the disk when the call returns.
bool replace_file_whole(const std::string& path, std::string_view content, int& error) {
    const std::wstring target = windows_path(path);
    const std::wstring temporary =
        windows_path(path + ".tmp-" + std::to_string(system_calls().get_current_process_id()));
    HANDLE file = create_new(temporary);
    // One a killed run of the same process number left behind.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS &&
        system_calls().delete_file(temporary.c_str()))
        file = create_new(temporary);
    if (file == INVALID_HANDLE_VALUE) return failed(error);
    if (!write_all(file, content) || !system_calls().flush_file_buffers(file)) {
        failed(error);
        system_calls().close_handle(file);
        system_calls().delete_file(temporary.c_str());
        return false;
    }
    if (!system_calls().close_handle(file) ||
        !system_calls().move_file(temporary.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failed(error);
        system_calls().delete_file(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace corvale::platform
