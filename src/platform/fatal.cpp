// SPDX-License-Identifier: MIT
#include "platform/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"

namespace corvale {
namespace {

// Static, so a report needs no memory even when none is left.
char fatal_text[1024];

void format_into(char* out, std::size_t size, const char* format, va_list arguments) {
    const int written = std::vsnprintf(out, size, format, arguments);
    if (written < 0) out[0] = '\0';
}

}  // namespace

void fatal_error(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    format_into(fatal_text, sizeof fatal_text, format, arguments);
    va_end(arguments);
    platform::console_write(fatal_text, std::strlen(fatal_text));
    platform::exit_process(1);
}

FatalHook fatal_hook = fatal_error;

void fatal(const char* format, ...) {
    char message[1024];
    va_list arguments;
    va_start(arguments, format);
    format_into(message, sizeof message, format, arguments);
    va_end(arguments);
    fatal_hook("%s", message);
    std::abort();  // a hook that returns breaks its contract
}

}  // namespace corvale
