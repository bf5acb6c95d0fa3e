// SPDX-License-Identifier: MIT
// Code page 437, the board's character set, and UTF-8: the conversion that
// kestr --utf8 stores texts with, through the host's conversions
// (platform/text_conversion.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

namespace platform {
class TextConversion;
}

// A character of the UTF-8 text that code page 437 lacks, or a byte that
// is not UTF-8, and what was stored for it.
struct Cp437Loss {
    std::size_t line = 1;          // in the UTF-8 text, from 1
    std::string character;         // its UTF-8 bytes, or the run of bytes that are not UTF-8
    std::uint32_t code_point = 0;  // 0 for bytes that are not UTF-8
    std::string stored;            // its closest form, or "?" for each byte that is not UTF-8
};

// What the stored text must fit, counted in stored bytes. It is cut and
// split only between whole characters, so that no character's closest form
// ("--" for an em dash, "EUR" for the euro sign) is stored in part.
struct Cp437Fit {
    // The room for the text: a character that would pass it is left out,
    // and all that follows it.
    std::size_t most_bytes = static_cast<std::size_t>(-1);
    // Where a header field cuts the text (0: nowhere): a character that
    // would cross it is left out, and all that follows it, so that the
    // field's cut falls between whole characters.
    std::size_t field_cut = 0;
    // Lines are stored in pieces of at most this many bytes (0: no pieces):
    // a character whose bytes would cross a piece's end starts the next
    // piece, after a line break of its own.
    std::size_t line_piece = 0;
};

class Cp437Converter {
public:
    Cp437Converter();
    ~Cp437Converter();
    Cp437Converter(const Cp437Converter&) = delete;
    Cp437Converter& operator=(const Cp437Converter&) = delete;

    // False when the C library has no IBM437 conversion.
    bool available() const;

    // The UTF-8 text in code page 437: each character as its byte there, or
    // as its closest form (iconv's transliteration), or as "?"; each such
    // character is added to losses. A leading byte-order mark is dropped.
    // With may_end_cut, a sequence the end of the text cuts short is
    // dropped without a loss: the text was cut at a byte limit.
    // Overlong forms, surrogates and other sequences that are not
    // well-formed are bytes that are not UTF-8, never the character they
    // seem to spell.
    std::string to_cp437(std::string_view utf8, std::vector<Cp437Loss>& losses, bool may_end_cut = false,
                         const Cp437Fit& fit = {});

    // The stored bytes as UTF-8, for showing them.
    std::string to_utf8(std::string_view cp437);

private:
    std::unique_ptr<platform::TextConversion> exact_;
    std::unique_ptr<platform::TextConversion> closest_;
    std::unique_ptr<platform::TextConversion> back_;
};

// The line of the first multi-byte UTF-8 sequence in text (from 1), or 0
// when it holds none.
std::size_t first_utf8_line(std::string_view text);

// "U+2014 “—”" for a loss, "the byte \xE9, which is not UTF-8," for bytes
// that are not UTF-8.
std::string describe_character(const Cp437Loss& loss);

}  // namespace corvale
