// SPDX-License-Identifier: MIT
// CRC-32 (reflected, polynomial 0xEDB88320, initial and final inversion):
// the key under which the board's indexes file user names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvale {

// CRC-32 of the bytes of a NUL-terminated text, the NUL not included.
std::uint32_t crc32_string(const char* text);

// CRC-32 of count bytes at data.
std::uint32_t crc32_block(const void* data, std::uint16_t count);

// CRC-32 of a text's bytes, such as a name as a header stores it.
inline std::uint32_t crc32_text(std::string_view text) {
    return crc32_block(text.data(), static_cast<std::uint16_t>(text.size()));
}

// The register of a CRC-32 in progress: it starts at crc32_start, takes one
// byte per step and is inverted at the end. Sums over edited texts use it.
inline constexpr std::uint32_t crc32_start = 0xFFFF'FFFFu;
namespace crc32_detail {

constexpr std::uint32_t polynomial = 0xEDB8'8320u;

constexpr std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int step = 0; step < 8; ++step) value = (value & 1u) ? (value >> 1) ^ polynomial : value >> 1;
        table[n] = value;
    }
    return table;
}

inline constexpr std::array<std::uint32_t, 256> table = make_table();
static_assert(table[1] == 0x7707'3096u && table[255] == 0x2D02'EF8Du);

}  // namespace crc32_detail

// Constant, so that tables built on it are made when the program is built.
constexpr std::uint32_t crc32_step(std::uint32_t crc, std::uint8_t byte) {
    return crc32_detail::table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
}

}  // namespace corvale
