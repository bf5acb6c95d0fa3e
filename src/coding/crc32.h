// SPDX-License-Identifier: MIT
// CRC-32 (reflected, polynomial 0xEDB88320, initial and final inversion):
// the key under which the board's indexes file user names.
#pragma once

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

}  // namespace corvale
