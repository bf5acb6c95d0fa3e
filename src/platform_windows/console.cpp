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

#include "platform/console_writes.h"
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

}  // namespace

void write_standard_error(const char* text, std::size_t length) {
    if (length > 0) static_cast<void>(write_bytes(standard_handle(STD_ERROR_HANDLE), text, length));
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

}  // namespace corvale::platform
