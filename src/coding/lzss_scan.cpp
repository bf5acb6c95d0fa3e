/*
 * Adds up the plain bytes that packed tokens stand for without producing them; the walk stops at
 * the end token or at the first field the data cannot fill.
 */
#include "coding/lzss_scan.h"

#include "coding/lzss_format.h"

namespace corvale {
namespace {

// Bits of packed text, most significant first; false once the data has run out.
class BitWalker {
public:
    BitWalker(const std::uint8_t* data, std::uint16_t length) : data_(data), bits_left_(8u * length) {}

    // Takes all count bits or none: when too few are left, value and position_ stay unchanged.
    bool take(int count, unsigned& value) {
        if (bits_left_ < static_cast<std::uint32_t>(count)) return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const std::uint8_t byte = data_[position_ / 8];
            value = (value << 1) | ((byte >> (7 - position_ % 8)) & 1u);
            ++position_;
        }
        bits_left_ -= static_cast<std::uint32_t>(count);
        return true;
    }

private:
    const std::uint8_t* data_;
    std::uint32_t bits_left_;
    std::uint32_t position_ = 0;
};

}  // namespace

PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length) {
    using namespace lzss_format;
    PackedExtent extent;
    BitWalker bits(data, length);
    unsigned flag = 0;
    unsigned field = 0;
    while (bits.take(1, flag)) {
        if (flag == literal_flag) {
            if (!bits.take(byte_bits, field)) break;
            ++extent.plain_length;
            continue;
        }
        if (!bits.take(position_bits, field)) break;
        // The end token has no length field, so it must be recognised before length_bits are
        // taken.
        if (field == end_position) {
            extent.has_end = true;
            break;
        }
        if (!bits.take(length_bits, field)) break;
        // The 4-bit field, 0 to 15, stands for 2 to 17 bytes: 3 adds 5.
        extent.plain_length += field + min_match;
    }
    return extent;
}

}  // namespace corvale
