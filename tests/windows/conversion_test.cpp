// SPDX-License-Identifier: MIT
// Code page 437 through Windows' own conversions, as the command-line floor
// stores and shows text with them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "cli/cp437.h"
#include "platform/text_conversion.h"

namespace {

using corvale::Cp437Converter;
using corvale::Cp437Loss;
using namespace corvale::platform;

// LC_ALL set for the test's span, and unset again after it.
class LocaleVariable {
public:
    explicit LocaleVariable(const char* value) { _putenv_s("LC_ALL", value); }
    ~LocaleVariable() { _putenv_s("LC_ALL", ""); }
    LocaleVariable(const LocaleVariable&) = delete;
    LocaleVariable& operator=(const LocaleVariable&) = delete;
};

std::string converted(Conversion conversion, std::string_view input, Unconvertible at_unconvertible, bool& whole) {
    std::string output;
    whole = TextConversion(conversion).convert(input, output, at_unconvertible);
    return output;
}

// The terminal's character set is the one the environment's locale names,
// as on other systems: UTF-8 where it says so, else ASCII, into which a
// character goes as its closest form or "?".
TEST(WindowsConversion, TheTerminalsSetIsTheEnvironments) {
    const struct {
        const char* locale;
        const char* charset;
        const char* shown;  // of "\x82\xB0" (é░)
    } cases[] = {
        {"en_US.UTF-8", "UTF-8", "\xC3\xA9\xE2\x96\x91"},
        {"de_DE.utf8", "UTF-8", "\xC3\xA9\xE2\x96\x91"},
        {"C", "ANSI_X3.4-1968", "e?"},
        {"POSIX", "ANSI_X3.4-1968", "e?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const LocaleVariable locale(c.locale);
        set_locale_from_environment();
        EXPECT_EQ(environment_charset(), c.charset);
        bool whole = false;
        EXPECT_EQ(converted(Conversion::cp437_to_terminal, "\x82\xB0", Unconvertible::question_mark, whole), c.shown);
        EXPECT_TRUE(whole);
    }
}

// An exact conversion stops at what it cannot convert, or marks each byte
// of it with "?" and goes on: a character without a form, a byte that is
// no UTF-8, a sequence the input cuts short.
TEST(WindowsConversion, WhatAnExactConversionCannotConvert) {
    const struct {
        const char* label;
        const char* utf8;
        const char* marked;
    } cases[] = {
        {"a character code page 437 lacks",
         "a\xE2\x82\xAC"
         "b",
         "a???b"},
        {"a byte that is no UTF-8",
         "a\xFF"
         "b",
         "a?b"},
        {"a sequence cut short", "a\xC3", "a?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        bool whole = true;
        EXPECT_EQ(converted(Conversion::utf8_to_cp437, c.utf8, Unconvertible::stop, whole), "a");
        EXPECT_FALSE(whole);
        EXPECT_EQ(converted(Conversion::utf8_to_cp437, c.utf8, Unconvertible::question_mark, whole), c.marked);
        EXPECT_TRUE(whole);
    }
    bool whole = false;
    EXPECT_EQ(converted(Conversion::cp437_to_utf8, std::string_view("\x00\xFF", 2), Unconvertible::stop, whole),
              std::string("\0\xC2\xA0", 3))
        << "every byte of code page 437 is a character";
    EXPECT_TRUE(whole);
}

TEST(WindowsConversion, Cp437AndUtf8BothWays) {
    Cp437Converter converter;
    ASSERT_TRUE(converter.available());
    const struct {
        const char* utf8;
        const char* cp437;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\x82"},                // é
        {"\xE2\x96\x91\xE2\x94\x80", "\xB0\xC4"},  // ░─
        {"\xC3\x9F \xCF\x80", "\xE1 \xE3"},        // ß π
        {"\xEF\xBB\xBFmark", "mark"},              // a byte-order mark is dropped
    };
    for (const auto& c : cases) {
        std::vector<Cp437Loss> losses;
        EXPECT_EQ(converter.to_cp437(c.utf8, losses), c.cp437) << c.utf8;
        EXPECT_TRUE(losses.empty()) << c.utf8;
        if (std::string(c.utf8).rfind("\xEF\xBB\xBF", 0) != 0) {
            EXPECT_EQ(converter.to_utf8(c.cp437), c.utf8);
        }
    }
}

// A character code page 437 lacks is stored in a closest form or as "?",
// and reported; bytes that are not UTF-8 are "?" each.
TEST(WindowsConversion, WhatCannotBeStoredIsReported) {
    Cp437Converter converter;
    std::vector<Cp437Loss> losses;
    const std::string stored = converter.to_cp437(
        "a\xE2\x82\xAC"
        "b\n\xFF"
        "c",
        losses);
    ASSERT_EQ(losses.size(), 2u);
    EXPECT_EQ(losses[0].line, 1u);
    EXPECT_EQ(losses[0].code_point, 0x20ACu);
    EXPECT_FALSE(losses[0].stored.empty());
    EXPECT_EQ(losses[1].line, 2u);
    EXPECT_EQ(losses[1].stored, "?");
    EXPECT_EQ(stored, "a" + losses[0].stored + "b\n?c");
}

}  // namespace
