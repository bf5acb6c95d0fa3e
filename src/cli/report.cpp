// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include <cstdio>

#include "platform/console.h"

namespace corvale {

void report_line(const char* program, const char* message) { platform::console_error_line(program, message); }

void report_list(const char* program, const char* format, va_list values) {
    char message[1024];
    std::vsnprintf(message, sizeof message, format, values);
    report_line(program, message);
}

void report(const char* program, const char* format, ...) {
    va_list values;
    va_start(values, format);
    report_list(program, format, values);
    va_end(values);
}

}  // namespace corvale
