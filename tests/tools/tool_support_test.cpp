// SPDX-License-Identifier: MIT
// The packed-text walk against the real coder, and the shape checks of a
// stored message text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coding/lzss.h"
#include "coding/lzss.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

// Runs the text helpers of the tools on small samples. pack() makes the packed input for the two
// scan tests with the real encoder: it sizes its buffer for the worst case and then trims it to
// the length the encoder returns. One test compares the scan with the text that went in, the next
// with what the decoder makes of cut data. Text sizes pass through a 16-bit cast, so a sample must
// stay below 65,536 bytes.
std::vector<std::uint8_t> pack(const std::string& text) {
    std::vector<std::uint8_t> packed(lzss_worst_case_size(static_cast<std::uint32_t>(text.size())));
    std::vector<std::uint8_t> work(lzss_encoder_work_area_size);
    const std::uint32_t length = lzss_encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             static_cast<std::uint16_t>(text.size()), packed.data(), work.data());
    packed.resize(length);
    return packed;
}

TEST(ScanPackedText, FindsTheEndAndThePlainLengthOfWhatTheEncoderWrote) {
    for (const std::string& text : {std::string(), std::string("abc"), std::string(5000, 'x'),
                                    std::string(36'864, 'y') /* one past what readers unpack */}) {
        const std::vector<std::uint8_t> packed = pack(text);
        const PackedExtent extent = scan_packed_text(packed.data(), static_cast<std::uint16_t>(packed.size()));
        EXPECT_TRUE(extent.has_end) << text.size();
        EXPECT_EQ(extent.plain_length, text.size());
    }
}

TEST(ScanPackedText, DataCutBeforeTheEndTokenHasNoEnd) {
    const std::vector<std::uint8_t> packed = pack("Hello, hello, hello there");
    // keep starts at 0, so empty input is tried too, and stops one short of the full size, which
    // the test above covers.
    for (std::size_t keep = 0; keep < packed.size(); ++keep) {
        // Where the walk finds the end the decoder delivers that many bytes;
        // where it finds none the decoder gives the replacement text.
        std::vector<std::uint8_t> cut(packed.begin(), packed.begin() + static_cast<long>(keep));
        const PackedExtent extent = scan_packed_text(cut.data(), static_cast<std::uint16_t>(cut.size()));
        std::vector<std::uint8_t> out(lzss_decoder_output_room);
        std::vector<std::uint8_t> work(lzss_decoder_work_area_size);
        const std::uint32_t decoded =
            lzss_decode(cut.data(), static_cast<std::uint16_t>(cut.size()), out.data(), work.data());
        if (extent.has_end)
            EXPECT_EQ(decoded, extent.plain_length) << keep;
        else
            EXPECT_EQ(decoded, lzss_decoder_overflow_result) << keep;
    }
}

TEST(ShapeOfText, CountsLinesAndFindsEmptyLinesAndAMissingFinalNul) {
    struct Case {
        std::string text;
        std::size_t lines;
        bool empty_line;
        bool no_final_nul;
    };
    // The lengths are given because a plain literal would stop at its first NUL. In the second
    // case 5 + 1, 1 + 1 and 3 + 1 bytes make 12, three lines; in the last the unended "Bye" still
    // counts as a line, so 9 bytes give 2.
    const Case cases[] = {
        {std::string(), 0, false, false},
        {std::string("Hello\0 \0Bye\0", 12), 3, false, false},
        {std::string("Hello\0\0Bye\0", 11), 3, true, false},
        {std::string("\0Bye\0", 5), 2, true, false},
        {std::string("Hello\0Bye", 9), 2, false, true},
    };
    for (const Case& c : cases) {
        const TextShape shape = shape_of_text(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size());
        EXPECT_EQ(shape.lines, c.lines) << c.text.size();
        EXPECT_EQ(shape.empty_line, c.empty_line) << c.text.size();
        EXPECT_EQ(shape.no_final_nul, c.no_final_nul) << c.text.size();
    }
}

TEST(ParseNumber, TakesWholeNumbersWithinTheirRangeOnly) {
    long value = 0;
    EXPECT_TRUE(parse_number("12", 1, 32767, value));
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(parse_number("-5", -10, 10, value));
    EXPECT_EQ(value, -5);
    // "0" and "32768" lie just outside the range, and "12x" has a tail. " 1" is here because
    // strtol alone would skip the blank and accept it.
    for (const char* bad : {"", "0", "32768", "12x", "x", " 1"})
        EXPECT_FALSE(parse_number(bad, 1, 32767, value)) << bad;
}

}  // namespace
}  // namespace corvale::tools
