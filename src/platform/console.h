// SPDX-License-Identifier: MIT
// The console: standard output, and the end of the process.
#pragma once

#include <cstddef>

namespace corvale::platform {

// Standard output, as the one program that runs writes it: each program's
// context owns one. A failed write (a closed pipe, a full disk) does not
// stop the program: it is noted here, and what comes after it is dropped.
class StandardOutput {
public:
    StandardOutput() = default;
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    void write(const char* text, std::size_t length);
    void print(const char* text);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Clears the screen and homes the cursor when standard output is a
    // terminal whose type (TERM) is set and is not "dumb"; writes nothing
    // otherwise.
    void clear_screen();

    // The first failure of a write here, as an errno, or 0. Also flushes
    // and checks what was written here through the C library.
    int error();
    // The same, without a flush: true once a write here has failed.
    bool failed() const;

private:
    void note_error(int error);
    void flush_library_buffer();

    int error_ = 0;
};

// Standard error: what a person needs beyond the program's own text (a
// cause, a remedy, a warning).
void console_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "PROGRAM: message" as one line on standard error: the line breaks that a
// board message carries around it are left out.
void console_error_line(const char* program, const char* message);

// Registers a function to run when the process ends normally or by exit_process.
void register_exit_handler(void (*handler)());

[[noreturn]] void exit_process(int code);

}  // namespace corvale::platform
