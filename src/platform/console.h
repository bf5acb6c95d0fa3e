// SPDX-License-Identifier: MIT
// The console: standard output, and the end of the process.
#pragma once

#include <cstddef>

namespace corvale::platform {

// Standard output. A failed write (a closed pipe, a full disk) does not stop
// the program: it is noted, and what comes after it is dropped.
void console_write(const char* text, std::size_t length);
void console_print(const char* text);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The first failure of a write to standard output, as an errno, or 0. Also
// flushes and checks what was written there through the C library.
int standard_output_error();
// The same, without a flush: true once a write there has failed.
bool standard_output_failed();

// Standard error: what a person needs beyond the program's own text (a
// cause, a remedy, a warning).
void console_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "PROGRAM: message" as one line on standard error: the line breaks that a
// board message carries around it are left out.
void console_error_line(const char* program, const char* message);

// Clears the screen and homes the cursor when standard output is a terminal
// whose type (TERM) is set and is not "dumb"; writes nothing otherwise.
void clear_screen();

// Registers a function to run when the process ends normally or by exit_process.
void register_exit_handler(void (*handler)());

[[noreturn]] void exit_process(int code);

}  // namespace corvale::platform
