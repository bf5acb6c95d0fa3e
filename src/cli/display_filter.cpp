// SPDX-License-Identifier: MIT
#include "cli/display_filter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text_conversion.h"

namespace corvale {
// Rewrites text so that a terminal shows control characters, invisible characters and bytes
// outside its character set as visible escapes. shown_text and shown_lines both run filtered,
// which differs between them only in what a line feed becomes. filtered handles bytes below 80h
// itself and hands the rest to append_high, which decodes UTF-8 with utf8_sequence_length and
// utf8_code_point. display_width uses the same decoder to count columns, and expects text that has
// already been filtered. terminal_charset gives the character set that callers pass in; nothing is
// kept between calls.
std::string_view without_outer_line_breaks(std::string_view text) {
    while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

// The second byte's range rules out overlong forms, surrogates and code
// points past U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    unsigned char lowest = 0x80;
    unsigned char highest = 0xBF;
    // C0h and C1h are left out because they could only begin overlong forms of code points below
    // 80h.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0h followed by less than A0h would encode something below U+0800, and EDh followed by
        // more than 9Fh would be a surrogate (ED A0 80 is U+D800).
        if (lead == 0xE0) lowest = 0xA0;
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0h followed by less than 90h would encode something below U+10000; F4h followed by more
        // than 8Fh would pass U+10FFFF.
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        return 0;
    }
    // Must come before text[1] is read: a lead byte may be the last byte of the text.
    if (text.size() < length) return 0;
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < lowest || second > highest) return 0;
    // Starts at the third byte, since the second has already passed a range at least as narrow as
    // that of a continuation byte.
    for (std::size_t i = 2; i < length; ++i)
        if (!is_utf8_continuation(static_cast<unsigned char>(text[i]))) return 0;
    return length;
}

std::uint32_t utf8_code_point(std::string_view sequence) {
    // The shift leaves the lead byte's payload bits: 1Fh for two bytes, 0Fh for three, 07h for
    // four. E2 82 AC gives 2h, then 82h, then 20ACh. A single ASCII byte must not come here, as
    // the mask would drop its bit 6.
    std::uint32_t value = static_cast<unsigned char>(sequence[0]) & (0x7Fu >> sequence.size());
    for (std::size_t i = 1; i < sequence.size(); ++i)
        value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
    return value;
}

namespace {

struct CodePointRange {
    std::uint32_t first;
    std::uint32_t last;
};

// The characters a terminal shows as nothing, or that change how the text
// around them shows: the Unicode format characters (Cf), the bidirectional
// controls among them, and the line and paragraph separators.
constexpr CodePointRange invisible_characters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// Combining marks take no column of their own (the common blocks).
constexpr CodePointRange combining_marks[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A}, {0x064B, 0x065F},
    {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F},
};

// Wide and fullwidth characters take two columns.
constexpr CodePointRange wide_characters[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t n>
bool in_ranges(const CodePointRange (&ranges)[n], std::uint32_t code_point) {
    for (const CodePointRange& range : ranges)
        if (code_point >= range.first && code_point <= range.last) return true;
    return false;
}

bool is_invisible(std::uint32_t code_point) { return in_ranges(invisible_characters, code_point); }

// \uXXXX, or past the first plane \UXXXXXXXX.
void append_code_point(std::string& out, std::uint32_t code_point) {
    // The longest escape is ten characters and the terminating null.
    char escape[16];
    std::snprintf(escape, sizeof escape, code_point > 0xFFFF ? "\\U%08X" : "\\u%04X",
                  static_cast<unsigned>(code_point));
    out += escape;
}

void append_hex_bytes(std::string& out, std::string_view bytes) {
    for (const char byte : bytes) {
        char hex[16];
        // The inner cast keeps a negative char from being sign-extended: E9h would otherwise print
        // as FFFFFFE9.
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(byte)));
        out += hex;
    }
}

// A character of several bytes, or a byte past 7Fh, at text; returns the
// bytes it took.
std::size_t append_high(std::string& out, std::string_view text, TerminalCharset charset) {
    const auto byte = static_cast<unsigned char>(text[0]);
    // The soft hyphen of ISO 8859 is shown as its byte: in the Thai part
    // that byte is a letter.
    if (charset == TerminalCharset::eight_bit && byte >= 0xA0 && byte != 0xAD) {
        out += text[0];
        return 1;
    }
    // In the other two sets the length stays 0, so a byte that was not passed through above
    // becomes \xHH.
    const std::size_t length = charset == TerminalCharset::utf8 ? utf8_sequence_length(text) : 0;
    if (length == 0) {
        // Takes one byte only, so that decoding resumes at the very next one: E2 41 shows as
        // \xE2A.
        append_hex_bytes(out, text.substr(0, 1));
        return 1;
    }
    const std::string_view sequence = text.substr(0, length);
    const std::uint32_t code_point = utf8_code_point(sequence);
    // Two-byte sequences start at U+0080, so this catches exactly U+0080 to U+009F. Both bytes are
    // shown: C2 9B becomes \xC2\x9B.
    if (code_point <= 0x9F) {
        append_hex_bytes(out, sequence);  // a C1 control
    } else if (is_invisible(code_point)) {
        append_code_point(out, code_point);
    } else {
        out.append(sequence);
    }
    return length;
}

std::string filtered(std::string_view text, TerminalCharset charset, bool keep_line_feeds) {
    std::string out;
    out.reserve(text.size());
    // No step in the loop header: each branch advances by what it consumed, and append_high
    // returns at least 1.
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\n' && keep_line_feeds) {
            out += '\n';
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            out += '^';
            // Flipping bit 6 gives the caret letter: 1Bh becomes 5Bh '[', and 7Fh becomes 3Fh '?'.
            out += static_cast<char>(byte ^ 0x40);
            ++at;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
        } else {
            at += append_high(out, text.substr(at), charset);
        }
    }
    return out;
}

// Whether text begins with prefix, ASCII letters in either case.
bool begins_with_name(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Folds by hand so that the result does not depend on the program's locale.
        const auto folded = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (folded(text[i]) != folded(prefix[i])) return false;
    }
    return true;
}

// A prefix match, for set names that go on with a part number; is_set below wants the whole name.
bool names_set(std::string_view codeset, std::string_view name) { return begins_with_name(codeset, name); }
bool is_set(std::string_view codeset, std::string_view name) {
    return codeset.size() == name.size() && begins_with_name(codeset, name);
}

TerminalCharset charset_of_environment() {
    const std::string codeset = platform::environment_charset();
    if (is_set(codeset, "UTF-8") || is_set(codeset, "UTF8")) return TerminalCharset::utf8;
    // The second prefix has no hyphens after it, so it takes both ISO8859-1 and ISO88591.
    if (names_set(codeset, "ISO-8859-") || names_set(codeset, "ISO8859")) return TerminalCharset::eight_bit;
    return TerminalCharset::ascii;
}

}  // namespace

TerminalCharset terminal_charset() { return charset_of_environment(); }

std::string shown_text(std::string_view text, TerminalCharset charset) { return filtered(text, charset, false); }

std::size_t display_width(std::string_view shown, TerminalCharset charset) {
    if (charset != TerminalCharset::utf8) return shown.size();
    std::size_t columns = 0;
    for (std::size_t at = 0; at < shown.size();) {
        // ASCII bytes have sequence length 0; raising it to 1 counts them and keeps the loop
        // moving.
        const std::size_t length = std::max<std::size_t>(utf8_sequence_length(shown.substr(at)), 1);
        const std::uint32_t code_point =
            length == 1 ? static_cast<unsigned char>(shown[at]) : utf8_code_point(shown.substr(at, length));
        // An "e" followed by U+0301 adds 1 and 0 columns; U+4E2D adds 2.
        if (!in_ranges(combining_marks, code_point)) columns += in_ranges(wide_characters, code_point) ? 2 : 1;
        at += length;
    }
    return columns;
}

std::string shown_lines(std::string_view text, TerminalCharset charset) { return filtered(text, charset, true); }

}  // namespace corvale
