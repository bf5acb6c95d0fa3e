// SPDX-License-Identifier: MIT
// A text input's file: its open and the reads that fill its buffer.
#include <cerrno>
#include <string>

#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/text_input.h"

namespace corvale::platform {

IoResult<std::unique_ptr<TextInput>> TextInput::open(const char* dos_name) {
    // O_NONBLOCK: the open of a FIFO would otherwise wait for a writer. A
    // name that does not stand on the host as written is looked for
    // regardless of case.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    const auto open_host = [](const std::string& path) {
        return uninterrupted([&] { return system_calls().open(path.c_str(), flags, 0); });
    };
    const auto failure_of_open = [](int error) {
        return IoError{error == ENOENT || error == ENOTDIR ? IoStatus::not_found : IoStatus::refused, error};
    };
    const IoResult<std::string> as_written = host_path_as_written(dos_name);
    int error = as_written ? 0 : as_written.error().error;
    int fd = as_written ? open_host(as_written.value()) : -1;
    if (fd < 0 && as_written) error = errno;
    // The failure's reason is the first open's: a look-up that finds no
    // other case of the name says nothing of its own.
    if (fd < 0 && (error == ENOENT || error == ENOTDIR)) {
        const IoResult<std::string> resolved = resolve_dos_path(dos_name, PathIntent::existing);
        if (!resolved) return failure_of_open(error);
        fd = open_host(resolved.value());
        if (fd < 0) error = errno;
    }
    if (fd < 0) return failure_of_open(error);
    // A directory opens here but reads as nothing, and DOS refuses to open
    // it; a FIFO would block the run, a device swallow or invent the text.
    struct stat status;
    const bool looked = system_calls().fstat(fd, &status) == 0;
    if (!looked || !S_ISREG(status.st_mode)) {
        const int error = !looked ? errno : S_ISDIR(status.st_mode) ? EISDIR : ENXIO;
        system_calls().close(fd);
        return IoError{looked ? IoStatus::not_a_file : IoStatus::refused, error};
    }
    std::unique_ptr<TextInput> input(new TextInput(fd));
    input->length_at_open_ = static_cast<std::size_t>(status.st_size);
    return input;
}

TextInput::~TextInput() {
    if (fd_ >= 0) system_calls().close(fd_);
}

std::size_t TextInput::read_file() {
    const ssize_t n = uninterrupted([&] { return system_calls().read(fd_, buffer_, sizeof buffer_); });
    if (n < 0 && failed_ == 0) failed_ = errno != 0 ? errno : EIO;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace corvale::platform
