// SPDX-License-Identifier: MIT
// The display filter: what a terminal is given of bytes that came from a
// file or the user.
#include "cli/display_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvale {
namespace {

// Pins down exactly what the display filter hands to a terminal. One table of byte strings runs
// through shown_text and states the escaped form expected for each character set. A second table
// goes by code point: utf8_of encodes each one, and both shown_text and shown_lines must give the
// same answer. The last tests cover display_width, which takes text as already filtered, and the
// one point where shown_lines differs from shown_text, the line feed.
struct Case {
    const char* label;
    std::string text;
    TerminalCharset charset;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it a failing case would be printed as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class DisplayFilter : public ::testing::TestWithParam<Case> {};

// The comparison is exact, so escaping too much fails as surely as escaping too little. A control
// byte appears as a caret and the byte with bit 0x40 flipped: 0x1B gives ^[ and 0x7F gives ^?.
TEST_P(DisplayFilter, ShowsNothingThatSteersTheTerminal) {
    const Case& c = GetParam();
    EXPECT_EQ(shown_text(c.text, c.charset), c.shown);
}

using enum TerminalCharset;

// Some literals are split because a hex escape takes every hex digit after it: "\x9B" "2J" in one
// piece would read \x9B2. The NUL case passes its length, 6, or the string would end after the a.
// The malformed cases sit at the edges of UTF-8: C0 AF is an overlong slash, ED A0 80 would be the
// surrogate D800, and F4 90 80 80 would be 0x110000, one past the last code point. Labels become
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DisplayFilter,
    ::testing::Values(Case{"PlainText", "John Smith: C:\\TRIBBS", utf8, "John Smith: C:\\TRIBBS"},
                      Case{"EscapeSequence", "\x1B[2J\x1B]0;title\x07", utf8, "^[[2J^[]0;title^G"},
                      Case{"LineFeedAndReturnInAField", "Meeting\n  17  fake\rline", utf8, "Meeting^J  17  fake^Mline"},
                      Case{"NulTabAndDelete", std::string("a\0b\tc\x7F", 6), utf8, "a^@b^Ic^?"},
                      Case{"EncodedC1Controls",
                           "\xC2\x9B"
                           "2J \xC2\x85",
                           utf8, "\\xC2\\x9B2J \\xC2\\x85"},
                      Case{"RawC1Byte",
                           "\x9B"
                           "31m",
                           utf8, "\\x9B31m"},
                      Case{"BidiOverrideAndIsolates",
                           "abc\xE2\x80\xAE"
                           "cba \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xAA",
                           utf8, "abc\\u202Ecba \\u2066x\\u2069 \\u202A"},
                      Case{"OtherCharactersPass", "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC \xF0\x9F\x98\x80", utf8,
                           "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      Case{"OverlongSlash",
                           "a\xC0\xAF"
                           "b",
                           utf8, "a\\xC0\\xAFb"},
                      Case{"OverlongThreeBytes", "\xE0\x80\xAF", utf8, "\\xE0\\x80\\xAF"},
                      Case{"Surrogate", "\xED\xA0\x80", utf8, "\\xED\\xA0\\x80"},
                      Case{"PastTheLastCodePoint", "\xF4\x90\x80\x80", utf8, "\\xF4\\x90\\x80\\x80"},
                      Case{"CutSequence", "ab\xE2\x80", utf8, "ab\\xE2\\x80"},
                      Case{"LoneContinuation", "\x80x", utf8, "\\x80x"},
                      Case{"CodePage437Byte", "Jos\x82", utf8, "Jos\\x82"},
                      Case{"AsciiTerminal", "Caf\xC3\xA9\x1B", ascii, "Caf\\xC3\\xA9^["},
                      Case{"EightBitTerminal",
                           "Caf\xE9 \x9B"
                           "1m",
                           eight_bit, "Caf\xE9 \\x9B1m"}),
    [](const auto& info) { return std::string(info.param.label); });

// Encodes independently of the filter under test. It expects a code point up to 0x10FFFF that is
// no surrogate, which holds for every entry of the table below.
std::string utf8_of(std::uint32_t code_point) {
    std::string out;
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        // Two bytes carry 5 and 6 bits: 0x00AC gives C2 AC.
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x200B gives E2 80 8B.
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        // Four bytes carry 3, 6, 6 and 6 bits: 0x110BD gives F0 91 82 BD.
        out += static_cast<char>(0xF0 | (code_point >> 18));
        out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

// Each range's ends, and the characters just beside them that a terminal
// shows: the format characters (Cf) and the two separators are escaped,
// nothing else is.
TEST(DisplayFilterInvisible, ShowsEveryFormatCharacterAsItsCodePoint) {
    struct Invisible {
        std::uint32_t code_point;
        const char* shown;  // null: the character itself
    };
    const Invisible cases[] = {
        {0x00AC, nullptr},        {0x00AD, "\\u00AD"},      {0x00AE, nullptr},        {0x0600, "\\u0600"},
        {0x0605, "\\u0605"},      {0x0606, nullptr},        {0x061C, "\\u061C"},      {0x06DD, "\\u06DD"},
        {0x070F, "\\u070F"},      {0x0890, "\\u0890"},      {0x0891, "\\u0891"},      {0x08E2, "\\u08E2"},
        {0x180E, "\\u180E"},      {0x200A, nullptr},        {0x200B, "\\u200B"},      {0x200C, "\\u200C"},
        {0x200D, "\\u200D"},      {0x200E, "\\u200E"},      {0x200F, "\\u200F"},      {0x2010, nullptr},
        {0x2027, nullptr},        {0x2028, "\\u2028"},      {0x2029, "\\u2029"},      {0x202A, "\\u202A"},
        {0x202E, "\\u202E"},      {0x202F, nullptr},        {0x205F, nullptr},        {0x2060, "\\u2060"},
        {0x2061, "\\u2061"},      {0x2062, "\\u2062"},      {0x2063, "\\u2063"},      {0x2064, "\\u2064"},
        {0x2066, "\\u2066"},      {0x2069, "\\u2069"},      {0x206A, "\\u206A"},      {0x206F, "\\u206F"},
        {0x2070, nullptr},        {0xFEFE, nullptr},        {0xFEFF, "\\uFEFF"},      {0xFFF9, "\\uFFF9"},
        {0xFFFB, "\\uFFFB"},      {0xFFFC, nullptr},        {0x110BD, "\\U000110BD"}, {0x110CD, "\\U000110CD"},
        {0x13430, "\\U00013430"}, {0x1343F, "\\U0001343F"}, {0x1BCA0, "\\U0001BCA0"}, {0x1BCA3, "\\U0001BCA3"},
        {0x1D173, "\\U0001D173"}, {0x1D17A, "\\U0001D17A"}, {0x1D17B, nullptr},       {0xE0001, "\\U000E0001"},
        {0xE0020, "\\U000E0020"}, {0xE007F, "\\U000E007F"}, {0xE0100, nullptr},
    };
    for (const Invisible& c : cases) {
        const std::string character = utf8_of(c.code_point);
        const std::string expected = "a" + (c.shown != nullptr ? std::string(c.shown) : character) + "b";
        EXPECT_EQ(shown_text("a" + character + "b", TerminalCharset::utf8), expected) << std::hex << c.code_point;
        // The text holds no line feed, so both functions must agree on it.
        EXPECT_EQ(shown_lines("a" + character + "b", TerminalCharset::utf8), expected) << std::hex << c.code_point;
    }
}

TEST(DisplayFilterInvisible, ShowsTheSoftHyphenOfAnEightBitTerminalAsItsByte) {
    EXPECT_EQ(shown_text("co\xADop \xAC\xAE", TerminalCharset::eight_bit), "co\\xADop \xAC\xAE");
}

// The width depends on the character set as well as the text. The two wide characters take two
// columns each, so with the space and "Taro" the sum is 4 + 1 + 4 = 9. In the ascii row each
// escape is four plain characters, giving 3 + 8 = 11.
TEST(DisplayWidth, CountsColumnsNotBytes) {
    const struct {
        const char* shown;
        TerminalCharset charset;
        std::size_t columns;
    } cases[] = {
        {"John Smith", TerminalCharset::utf8, 10},
        {"Jos\xC3\xA9 M\xC3\xBCller", TerminalCharset::utf8, 11},     // two-byte letters
        {"Jose\xCC\x81", TerminalCharset::utf8, 4},                   // a combining accent
        {"\xE5\xB1\xB1\xE7\x94\xB0 Taro", TerminalCharset::utf8, 9},  // wide characters
        {"\xE2\x94\x80\xE2\x94\x80", TerminalCharset::utf8, 2},       // box drawing, one column each
        {"Caf\xE9", TerminalCharset::eight_bit, 4},
        {"Jos\\xC3\\xA9", TerminalCharset::ascii, 11},  // as the filter shows it there
    };
    for (const auto& c : cases) EXPECT_EQ(display_width(c.shown, c.charset), c.columns) << c.shown;
}

// A line feed survives here, while shown_text turns it into ^J. The carriage return before a line
// feed is still escaped, so CR LF becomes ^M and a line break.
TEST(DisplayFilterLines, KeepsLineBreaksBetweenLinesOnly) {
    EXPECT_EQ(shown_lines("one\ntwo\r\n\x1B[31m", TerminalCharset::utf8), "one\ntwo^M\n^[[31m");
}

}  // namespace
}  // namespace corvale
