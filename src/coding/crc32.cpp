// SPDX-License-Identifier: MIT
#include "coding/crc32.h"

#include <array>
#include <cstddef>

namespace corvale {
namespace {

// Computes CRC-32 one byte at a time through a table built at compile time. Both public functions
// start from all ones, pass each byte through crc_step and invert the result, so they agree on the
// same bytes.
constexpr std::uint32_t crc_polynomial = 0xEDB8'8320u;

// Entry n is what eight one-bit steps make of n, so crc_step replaces those steps with one lookup.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int step = 0; step < 8; ++step) {
            value = (value & 1u) ? (value >> 1) ^ crc_polynomial : value >> 1;
        }
        table[n] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> crc_table = make_crc_table();
static_assert(crc_table[1] == 0x7707'3096u && crc_table[255] == 0x2D02'EF8Du);

constexpr std::uint32_t crc_step(std::uint32_t crc, std::uint8_t byte) {
    return crc_table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace

std::uint32_t crc32_string(const char* text) {
    std::uint32_t crc = 0xFFFF'FFFFu;
    for (; *text != '\0'; ++text) {
        crc = crc_step(crc, static_cast<std::uint8_t>(*text));
    }
    // Empty text leaves the starting value unchanged, and its inversion gives 0.
    return ~crc;
}

std::uint32_t crc32_block(const void* data, std::uint16_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = 0xFFFF'FFFFu;
    for (std::size_t i = 0; i < count; ++i) {
        crc = crc_step(crc, bytes[i]);
    }
    return ~crc;
}

}  // namespace corvale
