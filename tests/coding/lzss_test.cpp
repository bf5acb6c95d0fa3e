// SPDX-License-Identifier: MIT
#include "coding/lzss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "coding/lzss_reference.h"
#include "coding/sample_inputs.h"

namespace corvale {
namespace {

using samples::Bytes;

// Buffers are exactly the documented sizes, so the sanitizers catch a coder
// that strays past one.
Bytes encode(const Bytes& input) {
    Bytes output(lzss_worst_case_size(static_cast<std::uint32_t>(input.size())));
    Bytes work(lzss_encoder_work_area_size);
    const std::uint32_t count =
        lzss_encode(input.data(), static_cast<std::uint16_t>(input.size()), output.data(), work.data());
    // Checked before the resize, which would otherwise hide an overlong count by growing the
    // buffer with zeros.
    EXPECT_LE(count, output.size());
    output.resize(count);
    return output;
}

Bytes encode_by_reference(const Bytes& input, reference::RecordZero record_zero = reference::RecordZero::as_design) {
    Bytes output(lzss_worst_case_size(static_cast<std::uint32_t>(input.size())));
    Bytes work(lzss_encoder_work_area_size);
    output.resize(reference::lzss_encode(input.data(), static_cast<std::uint16_t>(input.size()), output.data(),
                                         work.data(), record_zero));
    return output;
}

struct Decoded {
    std::uint32_t result;
    Bytes room;  // the whole output area
    // The count is capped at the room, so a result that is too large fails a comparison instead of
    // reading past the buffer.
    Bytes text() const { return Bytes(room.begin(), room.begin() + std::min<std::size_t>(result, room.size())); }
};

Decoded decode(const Bytes& packed) {
    Decoded decoded{0, Bytes(lzss_decoder_output_room)};
    Bytes work(lzss_decoder_work_area_size);
    // The packed length is narrowed to 16 bits, so this helper suits packed texts of up to 65,535
    // bytes.
    decoded.result =
        lzss_decode(packed.data(), static_cast<std::uint16_t>(packed.size()), decoded.room.data(), work.data());
    return decoded;
}

// The replacement is a space and two NULs with a result of 3. A real text of those three bytes
// would look the same, so callers use this where no such text is expected.
bool is_replacement(const Decoded& decoded) {
    return decoded.result == 3 && decoded.room[0] == 0x20 && decoded.room[1] == 0 && decoded.room[2] == 0;
}

// Walks the tokens of packed text for input_length plain bytes and returns
// the first broken rule, or "" when the stream keeps them all.
std::string token_stream_fault(const Bytes& packed, std::size_t input_length) {
    std::size_t bit = 0;
    // Reads bits from the top of each byte down, as the encoder writes them. Running out throws a
    // string, which leaves the nested token loop at once and becomes the returned fault.
    auto take = [&](int count) {
        unsigned value = 0;
        for (; count > 0; --count, ++bit) {
            if (bit / 8 >= packed.size()) throw std::string("stream ends inside a token");
            value = (value << 1) | ((packed[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        return value;
    };
    try {
        std::size_t plain = 0;
        for (;;) {
            // Plain byte n sits at window position (n + 1) % 1024, because the window is filled
            // from position 1. Byte 1023 is thus the first at position 0, where the encoder
            // inserts no string and so has no match to write.
            const bool starts_at_window_zero = (plain + 1) % 1024 == 0;
            if (take(1) == 1) {
                take(8);
                ++plain;
                continue;
            }
            const unsigned position = take(10);
            // The end token is a match flag with position 0 and has no length field, so the loop
            // leaves before reading one.
            if (position == 0) break;
            if (starts_at_window_zero) return "a match begins at window position 0";
            plain += take(4) + 2;
        }
        if (plain != input_length) return "tokens cover " + std::to_string(plain) + " bytes";
        // Rounds the bits used up to whole bytes: the 20 bits of a packed a need 3, and a fourth
        // would be a fault.
        if ((bit + 7) / 8 != packed.size()) return "bytes follow the end token";
    } catch (const std::string& fault) {
        return fault;
    }
    return "";
}

// --- Known packed forms -----------------------------------------------------

struct PackedForm {
    const char* name;
    Bytes plain;
    Bytes packed;
};

// In abcabcabc three literals take 27 bits, then one match from position 1 covers 6 bytes although
// just 3 exist when it starts; with 15 bits for it and 11 for the end token that makes 53 bits, or
// 7 bytes. Twenty a bytes become a literal, a match of 17 from position 1 and a match of 2 from
// position 18.
const PackedForm packed_forms[] = {
    {"empty", {}, {0x00, 0x00}},
    {"a", samples::from_text("a"), {0xB0, 0x80, 0x00}},
    {"abc", samples::from_text("abc"), {0xB0, 0xD8, 0xAC, 0x60, 0x00}},
    {"match_overlaps_its_output", samples::from_text("abcabcabc"), {0xB0, 0xD8, 0xAC, 0x60, 0x05, 0x00, 0x00}},
    {"last_equal_node_on_the_path_wins", Bytes(20, 'a'), {0xB0, 0x80, 0x1F, 0x02, 0x40, 0x00, 0x00}},
};

void PrintTo(const PackedForm& form, std::ostream* out) { *out << form.name; }

class PackedForms : public testing::TestWithParam<PackedForm> {};

TEST_P(PackedForms, EncoderWritesThem) { EXPECT_EQ(encode(GetParam().plain), GetParam().packed); }

// Decodes the fixed bytes rather than fresh encoder output, so a mistake shared by both coders
// cannot cancel itself out.
TEST_P(PackedForms, DecoderReadsThemBack) {
    const Decoded decoded = decode(GetParam().packed);
    EXPECT_EQ(decoded.result, GetParam().plain.size());
    EXPECT_EQ(decoded.text(), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, PackedForms, testing::ValuesIn(packed_forms),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The encoder against the transcription of its design --------------------

// Many inputs past one window (1,024) and one staging block (4,096): short
// ones alone never reach the tree's record 0.
std::vector<Bytes> long_corpus() {
    // The lengths sit on and beside the window and stage sizes and their multiples, where wrapping
    // and refilling happen.
    std::vector<std::size_t> lengths = {1023, 1024, 1025, 1041, 2047,  3000,  4095,  4096,
                                        4097, 6000, 8192, 8193, 12345, 20000, 36863, 39999};
    // Adds 15 lengths from 1,100 to 39,082. With four kinds of input for each of the 31 lengths,
    // the corpus holds 124 inputs.
    for (std::size_t length = 1100; length < 40000; length += 2713) lengths.push_back(length);
    return samples::corpus(lengths, 7);
}

TEST(EncoderDesign, WritesTheReferenceBytesOnLongInputs) {
    for (const Bytes& input : long_corpus()) {
        // ASSERT ends the test at the first difference, so one fault does not print many buffers.
        ASSERT_EQ(encode(input), encode_by_reference(input)) << "input of " << input.size() << " bytes";
    }
}

// Guards the test above: its corpus must show a coder that leaves record 0
// alone, which still packs validly.
TEST(EncoderDesign, CorpusSeesTheRecordZeroHandling) {
    int differing = 0;
    for (const Bytes& input : long_corpus()) {
        const Bytes sloppy = encode_by_reference(input, reference::RecordZero::left_alone);
        // The variants need not differ on every input; one difference in the whole corpus proves
        // that it can tell them apart.
        if (sloppy != encode_by_reference(input)) ++differing;
        // Longer texts come back as the replacement, so only these can show that the other variant
        // still packs validly.
        if (input.size() <= lzss_decoder_output_limit) {
            EXPECT_EQ(decode(sloppy).text(), input);
        }
    }
    EXPECT_GT(differing, 0);
}

// --- Round trip and stream shape -------------------------------------------

std::vector<Bytes> round_trip_corpus() {
    std::vector<std::size_t> lengths = {1, 2, 16, 17, 18, 100, 1000, 1024, 1025, 4096, 4097, 36863};
    // Gives 3, 10, 31, 94 and so on up to 22,963, next to the fixed lengths around the 17-byte
    // look-ahead, the window and the stage.
    for (std::size_t length = 3; length < 36863; length = length * 3 + 1) lengths.push_back(length);
    std::vector<Bytes> inputs = samples::corpus(lengths, 101);
    inputs.push_back(samples::no_repeated_pair(5000));
    inputs.push_back(Bytes(30000, 0));
    inputs.push_back(Bytes(30000, 0xFF));
    return inputs;
}

TEST(RoundTrip, DecodingTheEncodingGivesTheInput) {
    for (const Bytes& input : round_trip_corpus()) {
        const Bytes packed = encode(input);
        // Names the broken rule, where the comparison after decoding would show only that the
        // bytes differ.
        EXPECT_EQ(token_stream_fault(packed, input.size()), "") << input.size() << " bytes";
        const Decoded decoded = decode(packed);
        ASSERT_EQ(decoded.result, input.size());
        ASSERT_EQ(decoded.text(), input);
    }
}

TEST(RoundTrip, TextWithoutRepeatedPairsGoesOutAsLiteralsAtTheWorstCase) {
    const Bytes input = samples::no_repeated_pair(39999);
    const Bytes packed = encode(input);
    // 39,999 literals of 9 bits and the 11-bit end token make 360,002 bits, which is 45,000 bytes
    // and 2 bits.
    EXPECT_EQ(packed.size(), 45001u);
    EXPECT_EQ(packed.size(), lzss_worst_case_size(39999));
    EXPECT_EQ(token_stream_fault(packed, input.size()), "");
}

// --- The decoder's output limit --------------------------------------------

TEST(DecoderLimit, DeliversUpToTheLimitAndReplacesLongerTexts) {
    // Steps across the limit one byte at a time and ends at 65,535, the largest length the 16-bit
    // parameter can hold.
    for (std::size_t length : {36862u, 36863u, 36864u, 36865u, 39999u, 65535u}) {
        const Bytes input = samples::message_text(length, static_cast<std::uint32_t>(length));
        const Decoded decoded = decode(encode(input));
        if (length <= lzss_decoder_output_limit) {
            EXPECT_EQ(decoded.result, length);
            EXPECT_EQ(decoded.text(), input);
            continue;
        }
        EXPECT_TRUE(is_replacement(decoded)) << length;
        // The whole area was filled with the text before the replacement.
        EXPECT_TRUE(std::equal(decoded.room.begin() + 3, decoded.room.end(), input.begin() + 3)) << length;
    }
}

// --- Damaged or padded packed text -----------------------------------------

TEST(DecoderInput, TextWithoutAnEndTokenEndsInTheReplacement) {
    // Packed texts cut at different points: nothing at all, inside the first literal, and inside
    // the end tokens of a and abc.
    std::vector<Bytes> damaged = {{}, {0xB0}, {0xB0, 0x80}, {0xB0, 0xD8, 0xAC, 0x60}};
    for (const Bytes& input : round_trip_corpus()) {
        Bytes packed = encode(input);
        // Padding is at most 7 bits, so the last byte holds at least one bit of the end token and
        // removing it always cuts that token.
        packed.pop_back();
        damaged.push_back(packed);
    }
    for (const Bytes& packed : damaged) {
        EXPECT_TRUE(is_replacement(decode(packed))) << packed.size() << " packed bytes";
    }
}

TEST(DecoderInput, BytesAfterTheEndTokenAreIgnored) {
    const Bytes input = samples::message_text(5000, 3);
    for (const Bytes& tail : {Bytes{0xFF}, Bytes{0x00, 0x00}, samples::random_bytes(3000, 9)}) {
        Bytes packed = encode(input);
        packed.insert(packed.end(), tail.begin(), tail.end());
        EXPECT_EQ(decode(packed).text(), input);
    }
}

TEST(DecoderInput, MatchesFromUnwrittenPositionsYieldNuls) {
    // A match of 5 bytes from position 500 before anything reached it.
    const Decoded decoded = decode({0x3E, 0x86, 0x00, 0x00});
    // The bits are flag 0, position 0111110100 (500) and length field 0011, which is 3 + 2 = 5
    // bytes; the zeros after them form the end token.
    EXPECT_EQ(decoded.result, 5u);
    EXPECT_EQ(decoded.text(), Bytes(5, 0));
}

}  // namespace
}  // namespace corvale
