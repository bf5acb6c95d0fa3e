// SPDX-License-Identifier: MIT
// Code page 437 through Windows' own conversions, as the command-line floor
// stores and shows text with them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cp437.h"

namespace {

using corvale::Cp437Converter;
using corvale::Cp437Loss;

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
