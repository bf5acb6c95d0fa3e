// SPDX-License-Identifier: MIT
#include "cli/report.h"

#include <cstdio>
#include <string_view>

#include "cli/display_filter.h"
#include "platform/console.h"

namespace corvale {

// The whole line goes through the display filter: its own words are plain
// text, and whatever it quotes (a name, a path, a job word) came from a file
// or the user. A line feed inside it shows as ^J, so that no quoted text
// makes a line of its own.
void report_line(const char* program, const char* message) {
    std::string_view words = message;
    while (!words.empty() && words.front() == '\n') words.remove_prefix(1);
    while (!words.empty() && words.back() == '\n') words.remove_suffix(1);
    platform::console_error_line(program, shown_text(words).c_str());
}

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
