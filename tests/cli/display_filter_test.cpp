// SPDX-License-Identifier: MIT
// The display filter: what a terminal is given of bytes that came from a
// file or the user.
#include "cli/display_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace corvale {
namespace {

// Feeds byte strings to shown_text under three terminal charsets and compares each result with the
// exact text expected. A row's label names its generated test, while its text and charset reach
// the single TEST_P body through GetParam. A separate test covers shown_lines, which treats line
// feeds differently.
struct Case {
    const char* label;
    std::string text;
    TerminalCharset charset;
    std::string shown;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the row's raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.label; }

class DisplayFilter : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayFilter, ShowsNothingThatSteersTheTerminal) {
    const Case& c = GetParam();
    EXPECT_EQ(shown_text(c.text, c.charset), c.shown);
}

using enum TerminalCharset;

// A hex escape takes in as many hex digits as follow it, so literals are split where the next
// character is one: \x9B31m in one piece would be a single oversized escape. The row with a NUL
// gives its length, 6, because a string built from the bare literal would stop after the first a.
INSTANTIATE_TEST_SUITE_P(
    Bytes, DisplayFilter,
    ::testing::Values(
        Case{"PlainText", "John Smith: C:\\TRIBBS", utf8, "John Smith: C:\\TRIBBS"},
        Case{"EscapeSequence", "\x1B[2J\x1B]0;title\x07", utf8, "^[[2J^[]0;title^G"},
        Case{"LineFeedAndReturnInAField", "Meeting\n  17  fake\rline", utf8, "Meeting^J  17  fake^Mline"},
        Case{"NulTabAndDelete", std::string("a\0b\tc\x7F", 6), utf8, "a^@b^Ic^?"},
        Case{"EncodedC1Controls", "\xC2\x9B" "2J \xC2\x85", utf8, "\\xC2\\x9B2J \\xC2\\x85"},
        Case{"RawC1Byte", "\x9B" "31m", utf8, "\\x9B31m"},
        Case{"BidiOverrideAndIsolates", "abc\xE2\x80\xAE" "cba \xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\xAA", utf8,
             "abc\\u202Ecba \\u2066x\\u2069 \\u202A"},
        Case{"OtherCharactersPass", "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC \xF0\x9F\x98\x80", utf8,
             "Caf\xC3\xA9 \xE2\x80\x94 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        Case{"OverlongSlash", "a\xC0\xAF" "b", utf8, "a\\xC0\\xAFb"},
        Case{"OverlongThreeBytes", "\xE0\x80\xAF", utf8, "\\xE0\\x80\\xAF"},
        Case{"Surrogate", "\xED\xA0\x80", utf8, "\\xED\\xA0\\x80"},
        Case{"PastTheLastCodePoint", "\xF4\x90\x80\x80", utf8, "\\xF4\\x90\\x80\\x80"},
        Case{"CutSequence", "ab\xE2\x80", utf8, "ab\\xE2\\x80"},
        Case{"LoneContinuation", "\x80x", utf8, "\\x80x"},
        Case{"CodePage437Byte", "Jos\x82", utf8, "Jos\\x82"},
        Case{"AsciiTerminal", "Caf\xC3\xA9\x1B", ascii, "Caf\\xC3\\xA9^["},
        Case{"EightBitTerminal", "Caf\xE9 \x9B" "1m", eight_bit, "Caf\xE9 \\x9B1m"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DisplayFilterLines, KeepsLineBreaksBetweenLinesOnly) {
    // Both line feeds pass, yet the return before the second one still becomes ^M.
    EXPECT_EQ(shown_lines("one\ntwo\r\n\x1B[31m", TerminalCharset::utf8), "one\ntwo^M\n^[[31m");
}

}  // namespace
}  // namespace corvale
