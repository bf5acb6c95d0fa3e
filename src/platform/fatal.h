// SPDX-License-Identifier: MIT
// The one reporter of failures that end the run.
#pragma once

namespace corvale {

// Formats the message into a fixed 1,024-byte buffer (a longer one is cut),
// writes it to the console unchanged and ends the program with exit code 1.
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The pointer through which the board-file code reaches the reporter. It
// points at fatal_error; tests may point it at a function that throws.
using FatalHook = void (*)(const char* format, ...);
extern FatalHook fatal_hook;

// Calls fatal_hook and never returns, even should the hook come back.
[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvale
