// SPDX-License-Identifier: MIT
// The one loop that runs text through an iconv conversion, for code page
// 437's converter and for the display of stored text.
#pragma once

#include <string>
#include <string_view>

namespace corvale {

// What a conversion does at input it cannot convert.
enum class Unconvertible {
    stop,           // give up: the result is false
    question_mark,  // append "?" for the byte and go on after it
};

// Appends what the iconv descriptor (an iconv_t) makes of input to output,
// from the conversion's initial state. False when it stopped at input it
// cannot convert.
bool convert_through(void* descriptor, std::string_view input, std::string& output, Unconvertible at_unconvertible);

}  // namespace corvale
