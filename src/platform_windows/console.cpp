// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// The board's text is in code page 437.
constexpr UINT board_code_page = 437;

// What goes out through the C library (a program's help and version text)
// keeps its line feeds as they are, as on other systems: no carriage return
// is added. Run once as the program starts, before any of it is written;
// a function, so that nothing is kept for it.
__attribute__((constructor)) void keep_standard_streams_binary() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

HANDLE standard_handle(DWORD which) { return system_calls().get_std_handle(which); }

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && system_calls().get_console_mode(handle, &mode);
}

// Writes all of the bytes to the handle as they are; the errno of the write
// that failed, or 0.
int write_bytes(HANDLE handle, const char* text, std::size_t length) {
    while (length > 0) {
        DWORD written = 0;
        const DWORD chunk = length > (1u << 20) ? (1u << 20) : static_cast<DWORD>(length);
        if (!system_calls().write_file(handle, text, chunk, &written, nullptr)) return errno_from_last_error();
        if (written == 0) return EIO;
        text += written;
        length -= written;
    }
    return 0;
}

// A console shows characters, not bytes: the text is given as the board's
// code page means it, whatever the console's own code page is. The errno of
// the write that failed, or 0.
int write_to_console(HANDLE console, const char* text, std::size_t length) {
    const int count = MultiByteToWideChar(board_code_page, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(board_code_page, 0, text, static_cast<int>(length), wide.data(), count);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
        if (!system_calls().write_console(console, next, chunk, &written, nullptr)) return errno_from_last_error();
        if (written == 0) return EIO;
        next += written;
        left -= written;
    }
    return 0;
}

// Standard error takes what it can, byte for byte: a person may read it or
// not, and a write there that fails has nowhere else to be reported.
void write_standard_error(const char* text, std::size_t length) {
    if (length > 0) static_cast<void>(write_bytes(standard_handle(STD_ERROR_HANDLE), text, length));
}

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

// A console gets the characters, anything else (a file, a pipe) the bytes
// as they are. After a failed write the rest of the text is dropped: what
// reached standard output stays as it was written, without a gap in it.
void StandardOutput::write(const char* text, std::size_t length) {
    flush_library_buffer();
    if (length == 0 || error_ != 0) return;
    const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
    const int error = is_console(output) ? write_to_console(output, text, length) : write_bytes(output, text, length);
    if (error != 0) note_error(error);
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

// Only a console is cleared, through its own calls: no escape sequence is
// written, so the type of terminal (TERM) that decides elsewhere whether
// one would be understood has no say here.
void StandardOutput::clear_screen() {
    flush_library_buffer();
    const HANDLE output = standard_handle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!is_console(output) || !system_calls().get_screen_buffer_info(output, &screen)) return;
    const DWORD cells = static_cast<DWORD>(screen.dwSize.X) * static_cast<DWORD>(screen.dwSize.Y);
    const COORD home = {0, 0};
    DWORD written = 0;
    system_calls().fill_console_characters(output, L' ', cells, home, &written);
    system_calls().fill_console_attributes(output, screen.wAttributes, cells, home, &written);
    system_calls().set_cursor_position(output, home);
}

void register_exit_handler(void (*handler)()) { std::atexit(handler); }

void exit_process(int code) {
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace corvale::platform
