// SPDX-License-Identifier: MIT
// The one filter for everything the programs print that came from a file or
// from the user: names, subjects, message text, job words, loss reports,
// paths. No byte of it may steer the terminal:
//   - control characters (C0 with LF and CR, and DEL) show as ^X (ESC ^[,
//     DEL ^?), C1 controls as \xHH;
//   - the characters a terminal shows as nothing or that reorder or join
//     the text around them as \uXXXX (\UXXXXXXXX past U+FFFF): every
//     Unicode format character (Cf), the bidirectional controls U+202A-202E
//     and U+2066-2069 and the byte-order mark U+FEFF among them, and the
//     line and paragraph separators U+2028 and U+2029; an ISO 8859 soft
//     hyphen (ADh) as \xAD;
//   - bytes that are not valid in the terminal's character set as \xHH.
// Only kestr's own standard output (the board program's text) and
// kestr-read --raw give stored bytes as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvale {

// The terminal's character set, as far as the filter needs it.
enum class TerminalCharset {
    ascii,      // the C locale, and any set the filter does not know: bytes past 7Fh are shown as \xHH
    utf8,       // well-formed UTF-8, no overlong form, no surrogate, nothing past U+10FFFF
    eight_bit,  // ISO 8859: 80h-9Fh are C1 controls, A0h-FFh characters
};

// UTF-8's byte-order mark, which a text may begin with.
inline constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// A byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Text without the line breaks that come before and after it (a board
// message's, for a line of its own).
std::string_view without_outer_line_breaks(std::string_view text);

// The length of the well-formed UTF-8 sequence that text begins with (no
// overlong form, no surrogate, nothing past U+10FFFF), or 0 when it begins
// with none: a byte below 80h, a byte that starts no sequence, or a sequence
// broken or cut short.
std::size_t utf8_sequence_length(std::string_view text);

// The code point of one well-formed sequence.
std::uint32_t utf8_code_point(std::string_view sequence);

// The character set of LC_CTYPE as the environment sets it (LC_ALL,
// LC_CTYPE, LANG), looked up without changing the program's locale. The
// program's context (cli/program_context.h) looks once and keeps it.
TerminalCharset terminal_charset();

// Text in the given character set, filtered for one field: a line feed
// inside it shows as ^J.
std::string shown_text(std::string_view text, TerminalCharset charset);

// The columns a terminal gives text that shown_text has shown in that
// character set: one per character, none for a combining mark, two for a
// wide (East Asian) one; one per byte outside UTF-8.
std::size_t display_width(std::string_view shown, TerminalCharset charset);

// The same for text of several lines: its line feeds stay line breaks.
std::string shown_lines(std::string_view text, TerminalCharset charset);

}  // namespace corvale
