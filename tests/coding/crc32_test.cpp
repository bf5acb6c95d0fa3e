// SPDX-License-Identifier: MIT
#include "coding/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace corvale {
namespace {

// Checks crc32_string and crc32_block against one table of known values, so the NUL-terminated and
// the counted form must agree on the same bytes. Two further tests cover where the forms part, at
// an embedded NUL, and that letter case and a trailing space change the result.
struct CrcCase {
    const char* name;
    std::string bytes;
    std::uint32_t expected;
};

// Where char is signed, 0xE9 reads as a negative number; that row fails if a byte is widened
// without going through an unsigned type.
const CrcCase crc_cases[] = {
    {"empty", "", 0x0000'0000u},
    {"abc", "abc", 0x3524'41C2u},
    {"check_value", "123456789", 0xCBF4'3926u},
    {"bytes_above_127_are_unsigned", "\xE9\x74\xE9", 0xCBF7'D413u},
    {"sentence", "The quick brown fox jumps over the lazy dog", 0x414F'A339u},
};

void PrintTo(const CrcCase& c, std::ostream* out) { *out << c.name; }

class CrcOfText : public testing::TestWithParam<CrcCase> {};

TEST_P(CrcOfText, StringAndBlockGiveTheStandardValue) {
    const CrcCase& c = GetParam();
    EXPECT_EQ(crc32_string(c.bytes.c_str()), c.expected);
    EXPECT_EQ(crc32_block(c.bytes.data(), static_cast<std::uint16_t>(c.bytes.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, CrcOfText, testing::ValuesIn(crc_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrcOfBlock, CountsEveryByteIncludingNuls) {
    const char bytes[] = {'a', '\0', 'b'};
    EXPECT_EQ(crc32_block(bytes, 3), 0x15E8'7871u);
    // The array has no terminator of its own; the string form stops at the NUL in index 1 and sees
    // just the a.
    EXPECT_EQ(crc32_string(bytes), crc32_string("a"));
}

TEST(CrcOfText, CaseAndSpacesChangeTheKey) {
    EXPECT_NE(crc32_string("JOHN SMITH"), crc32_string("John Smith"));
    EXPECT_NE(crc32_string("John Smith "), crc32_string("John Smith"));
}

}  // namespace
}  // namespace corvale
