// SPDX-License-Identifier: MIT
#include "cli/iconv_conversion.h"

#include <iconv.h>

namespace corvale {

bool convert_through(void* descriptor, std::string_view input, std::string& output, Unconvertible at_unconvertible) {
    const auto conversion = static_cast<iconv_t>(descriptor);
    iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    // iconv's input is not const, but it only reads it.
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[512];
    while (in_left > 0) {
        char* out = buffer;
        std::size_t out_left = sizeof buffer;
        const std::size_t result = iconv(conversion, &in, &in_left, &out, &out_left);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1) || out != buffer) continue;
        // Nothing converted and nothing written: the next byte cannot be converted.
        if (at_unconvertible == Unconvertible::stop) return false;
        output += '?';
        ++in;
        --in_left;
        iconv(conversion, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

}  // namespace corvale
