// SPDX-License-Identifier: MIT
#include "coding/crc32.h"

#include <cstddef>

namespace corvale {
// Both functions start from a register of all ones, feed it one byte at a time through crc32_step
// and return it inverted.
std::uint32_t crc32_string(const char* text) {
    std::uint32_t crc = 0xFFFF'FFFFu;
    for (; *text != '\0'; ++text) {
        crc = crc32_step(crc, static_cast<std::uint8_t>(*text));
    }
    return ~crc;
}

std::uint32_t crc32_block(const void* data, std::uint16_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // With a count of 0 the loop is skipped and the result is 0.
    std::uint32_t crc = 0xFFFF'FFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc = crc32_step(crc, bytes[i]);
    }
    return ~crc;
}

}  // namespace corvale
