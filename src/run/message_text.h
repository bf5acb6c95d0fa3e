// SPDX-License-Identifier: MIT
// The message text of one copy: the message file's lines, each ended by a
// NUL, packed one after another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvale {

namespace platform {
class TextInput;
}

inline constexpr std::size_t message_text_size = 40000;
inline constexpr std::size_t max_message_lines = 200;
inline constexpr std::size_t max_message_line_length = 255;

struct MessageText {
    char text[message_text_size];
    // Bytes of text in use, the NULs included; always below message_text_size.
    std::uint16_t length;
};

// Fills message from the named file. No stored line is empty (an empty line
// becomes one space), none is longer than max_message_line_length (a longer
// file line arrives as several), and what does not fit in the line or byte
// limits is dropped. A file that cannot be opened ends the run.
void build_message_text(const char* message_file, MessageText& message);

// The same from text input already open.
void read_message_text(platform::TextInput& input, MessageText& message);

// Ends the run with the message file's "Unable to open" message, for the
// errno of the call that failed.
[[noreturn]] void report_message_file_unopenable(const char* message_file, int error);

// Removes one final line feed in place.
void chop_newline(char* text);

}  // namespace corvale
