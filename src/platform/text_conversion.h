// SPDX-License-Identifier: MIT
// Text between code page 437, the board's, and the host's: UTF-8 and the
// terminal's character set. The conversions are the host's own (iconv on
// POSIX), so that what has no form is judged as the host judges it.
#pragma once

#include <string>
#include <string_view>

namespace corvale::platform {

enum class Conversion {
    utf8_to_cp437,          // exact: a character without a form is unconvertible
    utf8_to_cp437_closest,  // a character without a form becomes its closest one where the host knows it
    cp437_to_utf8,
    cp437_to_terminal,  // the terminal's character set, closest forms allowed (see set_locale_from_environment)
};

// What a conversion does at input it cannot convert.
enum class Unconvertible {
    stop,           // give up: the result is false
    question_mark,  // append "?" for the byte and go on after it
};

class TextConversion {
public:
    // Opens the conversion; available() is false when the host has none.
    explicit TextConversion(Conversion conversion);
    ~TextConversion();
    TextConversion(const TextConversion&) = delete;
    TextConversion& operator=(const TextConversion&) = delete;

    bool available() const { return handle_ != nullptr; }

    // Appends what the conversion makes of input to output, from its initial
    // state. False when it stopped at input it cannot convert, or when the
    // conversion is not available.
    bool convert(std::string_view input, std::string& output, Unconvertible at_unconvertible) const;

private:
    void* handle_ = nullptr;
};

// Takes the program's locale for character types from the environment
// (LC_ALL, LC_CTYPE, LANG): the terminal's character set, and the closest
// forms a conversion to it may use.
void set_locale_from_environment();

// The name of the character set the environment gives for character types
// ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"), looked up without changing the
// program's locale; empty when the environment names no locale the host has.
std::string environment_charset();

}  // namespace corvale::platform
