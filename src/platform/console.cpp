// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system_calls.h"

namespace corvale::platform {

void console_write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void console_print(const char* text) { console_write(text, std::strlen(text)); }

void console_printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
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

void clear_screen() {
    if (system_calls().isatty(STDOUT_FILENO)) console_print("\x1b[2J\x1b[H");
}

void register_exit_handler(void (*handler)()) { std::atexit(handler); }

void exit_process(int code) {
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace corvale::platform
