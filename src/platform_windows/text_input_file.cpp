// SPDX-License-Identifier: MIT
// A text input's file: its open and the reads that fill its buffer.
#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/text_input.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

// The handle is kept in the int the input holds (-1: the bytes are in
// memory); Windows' kernel handles fit in 32 bits.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int fd_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

}  // namespace

// Others may go on reading and writing the file while it is read, as a
// DOS program's compatibility-mode open lets them. A directory, and a
// device such as CON or NUL, are not text files.
IoResult<std::unique_ptr<TextInput>> TextInput::open(const char* dos_name) {
    const IoResult<std::string> host = host_path_as_written(dos_name);
    if (!host) return host.error();
    const HANDLE file = system_calls().create_file(windows_path(host.value()).c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const int error = errno_from_last_error();
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (error == EACCES && attributes_of(host.value(), data) &&
            (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return IoError{IoStatus::not_a_file, EISDIR};
        return IoError{error == ENOENT || error == ENOTDIR ? IoStatus::not_found : IoStatus::refused, error};
    }
    LARGE_INTEGER size;
    const bool is_disk_file = system_calls().get_file_type(file) == FILE_TYPE_DISK;
    if (!is_disk_file || !system_calls().get_file_size(file, &size)) {
        const IoError error =
            is_disk_file ? IoError{IoStatus::refused, errno_from_last_error()} : IoError{IoStatus::not_a_file, ENXIO};
        system_calls().close_handle(file);
        return error;
    }
    std::unique_ptr<TextInput> input(new TextInput(fd_of(file)));
    input->length_at_open_ = static_cast<std::size_t>(size.QuadPart);
    return input;
}

TextInput::~TextInput() {
    if (fd_ >= 0) system_calls().close_handle(handle_of(fd_));
}

std::size_t TextInput::read_file() {
    DWORD n = 0;
    const bool read = system_calls().read_file(handle_of(fd_), buffer_, sizeof buffer_, &n, nullptr);
    if (!read && failed_ == 0) failed_ = errno_from_last_error();
    return read ? n : 0;
}

}  // namespace corvale::platform
