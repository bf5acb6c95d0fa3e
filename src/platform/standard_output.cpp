// SPDX-License-Identifier: MIT
// What standard output and standard error do the same on every host: the
// note of a failed write, the formatting, the program's lines on standard
// error and the process's end. Each host's console.cpp writes the bytes.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/console_writes.h"

namespace corvale::platform {
namespace {

// The text of a printf format and its values.
std::vector<char> formatted(const char* format, va_list values) {
    va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    std::vector<char> text(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return text;
}

}  // namespace

void StandardOutput::note_error(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

// What the C library still buffers goes out first, so that the order of the
// text is kept.
void StandardOutput::flush_library_buffer() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        note_error(errno);
        std::clearerr(stdout);
    }
}

bool StandardOutput::failed() const { return error_ != 0 || std::ferror(stdout); }

int StandardOutput::error() {
    flush_library_buffer();
    return error_;
}

void StandardOutput::print(const char* text) { write(text, std::strlen(text)); }

void StandardOutput::printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::vector<char> text = formatted(format, arguments);
    va_end(arguments);
    if (text.size() > 1) write(text.data(), text.size() - 1);
}

void console_error_printf(const char* format, ...) {
    std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    const std::vector<char> text = formatted(format, arguments);
    va_end(arguments);
    write_standard_error(text.data(), text.size() - 1);
}

void console_error_line(const char* program, const char* message) {
    const char* start = message;
    while (*start == '\n') ++start;
    std::size_t length = std::strlen(start);
    while (length > 0 && start[length - 1] == '\n') --length;
    std::fflush(stdout);
    std::string line = std::string(program) + ": ";
    line.append(start, length);
    line += '\n';
    write_standard_error(line.data(), line.size());
}

void register_exit_handler(void (*handler)()) { std::atexit(handler); }

void exit_process(int code) {
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace corvale::platform
