// SPDX-License-Identifier: MIT
// "PROGRAM: message" on standard error: how every program tells a person
// what its standard output does not (a cause, a remedy, a warning).
#pragma once

#include <cstdarg>

namespace corvale {

// One line; the line breaks that a board message carries around it are left
// out, and the rest goes through the display filter (cli/display_filter.h).
void report_line(const char* program, const char* message);

// The message formatted into a fixed 1,024-byte buffer (a longer one is
// cut), then reported as one line.
void report(const char* program, const char* format, ...) __attribute__((format(printf, 2, 3)));
void report_list(const char* program, const char* format, va_list values) __attribute__((format(printf, 2, 0)));

}  // namespace corvale
