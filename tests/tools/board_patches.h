// SPDX-License-Identifier: MIT
// Little-endian words written into a fixture board's files, to damage them
// where a test wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/board_builder.h"

namespace corvale::testing {

inline void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void patch32(const std::string& path, std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> bytes = read_file(path);
    put32(bytes, at, value);
    write_file(path, bytes);
}

// Bytes added at the end of a file.
inline void append_bytes(const std::string& path, std::size_t count, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = read_file(path);
    bytes.insert(bytes.end(), count, value);
    write_file(path, bytes);
}

}  // namespace corvale::testing
