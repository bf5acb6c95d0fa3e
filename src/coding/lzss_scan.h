// A walk over packed text that finds its extent without unpacking it, so a
// damaged or overlong text is told apart before it is decoded.
#pragma once

#include <cstdint>

namespace corvale {

struct PackedExtent {
    bool has_end = false;            // the end token lies within the data
    std::uint32_t plain_length = 0;  // bytes the tokens stand for (up to the end, or the data's end)
};
PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length);

}  // namespace corvale
