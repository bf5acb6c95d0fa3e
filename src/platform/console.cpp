// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console_writes.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// A terminal that names no type, or "dumb", may not know the sequence: it
// would show it, or a log of the session would keep it.
bool terminal_can_be_cleared() {
    const char* type = system_calls().getenv("TERM");
    return type != nullptr && *type != '\0' && std::strcmp(type, "dumb") != 0;
}

}  // namespace

void write_standard_error(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = uninterrupted([&] { return system_calls().write(STDERR_FILENO, text, length); });
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

// After a failed write the rest of the text is dropped: what reached
// standard output stays as it was written, without a gap in it.
void StandardOutput::write(const char* text, std::size_t length) {
    flush_library_buffer();
    while (length > 0 && error_ == 0) {
        const ssize_t n = uninterrupted([&] { return system_calls().write(STDOUT_FILENO, text, length); });
        if (n <= 0) {
            note_error(n < 0 ? errno : EIO);
            return;
        }
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void StandardOutput::clear_screen() {
    if (system_calls().isatty(STDOUT_FILENO) && terminal_can_be_cleared()) print("\x1b[2J\x1b[H");
}

}  // namespace corvale::platform
