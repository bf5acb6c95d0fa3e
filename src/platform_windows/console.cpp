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

int output_error = 0;

// What goes out through the C library (standard error's lines) keeps its
// line feeds as they are, as on other systems: no carriage return is added.
const bool binary_streams = [] {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return true;
}();

void note_output_error(int error) {
    if (output_error == 0) output_error = error != 0 ? error : EIO;
}

void flush_library_buffer() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        note_output_error(errno);
        std::clearerr(stdout);
    }
}

HANDLE standard_output() { return system_calls().get_std_handle(STD_OUTPUT_HANDLE); }

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && system_calls().get_console_mode(handle, &mode);
}

// A console shows characters, not bytes: the text is given as the board's
// code page means it, whatever the console's own code page is.
void write_to_console(HANDLE console, const char* text, std::size_t length) {
    const int count = MultiByteToWideChar(board_code_page, 0, text, static_cast<int>(length), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(board_code_page, 0, text, static_cast<int>(length), wide.data(), count);
    const wchar_t* next = wide.data();
    std::size_t left = wide.size();
    while (left > 0 && output_error == 0) {
        DWORD written = 0;
        const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
        if (!system_calls().write_console(console, next, chunk, &written, nullptr) || written == 0) {
            note_output_error(errno_from_last_error());
            return;
        }
        next += written;
        left -= written;
    }
}

}  // namespace

// Anything else (a file, a pipe) gets the bytes as they are. After a failed
// write the rest of the text is dropped.
void console_write(const char* text, std::size_t length) {
    flush_library_buffer();
    const HANDLE output = standard_output();
    if (length > 0 && output_error == 0 && is_console(output)) return write_to_console(output, text, length);
    while (length > 0 && output_error == 0) {
        DWORD written = 0;
        const DWORD chunk = length > (1u << 20) ? (1u << 20) : static_cast<DWORD>(length);
        if (!system_calls().write_file(output, text, chunk, &written, nullptr) || written == 0) {
            note_output_error(errno_from_last_error());
            return;
        }
        text += written;
        length -= written;
    }
}

bool standard_output_failed() { return output_error != 0 || std::ferror(stdout); }

int standard_output_error() {
    flush_library_buffer();
    return output_error;
}

void console_print(const char* text) { console_write(text, std::strlen(text)); }

void console_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        std::vector<char> text(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        console_write(text.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
}

void console_error_printf(const char* format, ...) {
    std::fflush(stdout);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

void console_error_line(const char* program, const char* message) {
    const char* start = message;
    while (*start == '\n') ++start;
    std::size_t length = std::strlen(start);
    while (length > 0 && start[length - 1] == '\n') --length;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(length), start);
}

// The console's own calls clear it: an escape sequence would show as text
// on a console that does not take them.
// Only a console is cleared, through its own calls: no escape sequence is
// written, so the type of terminal (TERM) that decides elsewhere whether
// one would be understood has no say here.
void clear_screen() {
    const HANDLE output = standard_output();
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
