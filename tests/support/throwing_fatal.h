// SPDX-License-Identifier: MIT
// A fatal reporter for in-process tests: it throws the formatted message
// instead of ending the test program.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace corvale::testing {

struct FatalReport : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void throwing_fatal(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    throw FatalReport(text);
}

// The message a call ends the run with, or "" when it returns.
template <typename Call>
std::string fatal_message_of(Call call) {
    try {
        call();
    } catch (const FatalReport& report) {
        return report.what();
    }
    return "";
}

}  // namespace corvale::testing
