// SPDX-License-Identifier: MIT
// The line a stop signal's end writes on every host, made where a handler
// may make it. Only each host's signals.cpp includes it.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "platform/signals.h"

namespace corvale::platform {

// "PROGRAM: stopped by SIGNAME" and a line feed, made in line with nothing
// but copies, so that a signal handler may call it: a part that would not
// fit is left out, with all after it. Gives the line's length.
template <std::size_t size>
std::size_t stopped_by_line(char (&line)[size], const char* program, int signal_number) {
    std::size_t length = 0;
    for (const char* part : {program, ": stopped by ", signal_name(signal_number), "\n"}) {
        const std::size_t part_size = std::strlen(part);
        if (length + part_size >= size) break;
        std::memcpy(line + length, part, part_size);
        length += part_size;
    }
    return length;
}

}  // namespace corvale::platform
