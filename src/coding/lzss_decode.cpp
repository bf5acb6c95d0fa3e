// SPDX-License-Identifier: MIT
#include <cstring>

#include "coding/lzss.h"
#include "coding/lzss_format.h"

namespace corvale {
namespace {

using namespace lzss_format;

// Bits of the packed text, most significant first. Past the end of the input
// every bit reads as 1, so cut input turns into 0xFF literals until the output
// limit ends the call.
class BitReader {
public:
    BitReader(const std::uint8_t* input, std::uint16_t length) : input_(input), length_(length) {}

    unsigned get_bits(int count) {
        if (held_ < count) refill();
        held_ -= count;
        taken_ += static_cast<std::uint32_t>(count);
        return static_cast<unsigned>(bits_ >> held_) & ((1u << count) - 1u);
    }

    // True while count more bits lie within the input.
    bool holds(int count) const { return taken_ + static_cast<std::uint32_t>(count) <= 8u * length_; }

private:
    void refill() {
        while (held_ <= 56) {
            const std::uint8_t byte = next_ < length_ ? input_[next_++] : 0xFF;
            bits_ = (bits_ << 8) | byte;
            held_ += 8;
        }
    }

    const std::uint8_t* input_;
    std::uint32_t length_;
    std::uint32_t next_ = 0;
    std::uint64_t bits_ = 0;
    int held_ = 0;
    std::uint32_t taken_ = 0;
};

// The output area and the window of the last 1,024 plain bytes.
class PlainSink {
public:
    PlainSink(std::uint8_t* output, std::uint8_t* window) : output_(output), window_(window) {}

    // Appends one byte; false once the text has gone past the limit, when the
    // output has been replaced and the call must end.
    bool put(std::uint8_t byte) {
        output_[written_++] = byte;
        if (written_ > lzss_decoder_output_limit) {
            static constexpr std::uint8_t replacement[] = {0x20, 0x00, 0x00};
            std::memcpy(output_, replacement, sizeof replacement);
            return false;
        }
        window_[write_position_] = byte;
        write_position_ = (write_position_ + 1) & window_mask;
        return true;
    }

    std::uint8_t window_at(unsigned position) const { return window_[position & window_mask]; }
    std::uint32_t written() const { return written_; }

private:
    std::uint8_t* output_;
    std::uint8_t* window_;
    std::uint32_t written_ = 0;
    unsigned write_position_ = first_write_position;
};

}  // namespace

PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length) {
    PackedExtent extent;
    BitReader reader(data, length);
    while (reader.holds(1)) {
        if (reader.get_bits(1) == literal_flag) {
            if (!reader.holds(byte_bits)) break;
            reader.get_bits(byte_bits);
            ++extent.plain_length;
            continue;
        }
        if (!reader.holds(position_bits)) break;
        if (reader.get_bits(position_bits) == end_position) {
            extent.has_end = true;
            break;
        }
        if (!reader.holds(length_bits)) break;
        extent.plain_length += reader.get_bits(length_bits) + min_match;
    }
    return extent;
}

std::uint32_t lzss_decode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area) {
    std::memset(work_area, 0, window_size);
    BitReader reader(input, input_length);
    PlainSink sink(output, work_area);
    for (;;) {
        if (reader.get_bits(1) == literal_flag) {
            if (!sink.put(static_cast<std::uint8_t>(reader.get_bits(byte_bits)))) {
                return lzss_decoder_overflow_result;
            }
            continue;
        }
        const unsigned position = reader.get_bits(position_bits);
        if (position == end_position) return sink.written();
        const unsigned length = reader.get_bits(length_bits) + min_match;
        for (unsigned k = 0; k < length; ++k) {
            if (!sink.put(sink.window_at(position + k))) return lzss_decoder_overflow_result;
        }
    }
}

}  // namespace corvale
