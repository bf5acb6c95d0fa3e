// SPDX-License-Identifier: MIT
// The packed text's format, shared by the encoder and the decoder.
#pragma once

#include <cstdint>

namespace corvale::lzss_format {

inline constexpr unsigned window_size = 1024;  // ring of past bytes
inline constexpr unsigned window_mask = window_size - 1;
inline constexpr unsigned first_write_position = 1;
inline constexpr unsigned min_match = 2;
inline constexpr unsigned max_match = 17;  // also the look-ahead
inline constexpr unsigned literal_flag = 1;
inline constexpr int byte_bits = 8;
inline constexpr int position_bits = 10;
inline constexpr int length_bits = 4;
inline constexpr unsigned end_position = 0;  // a match token from 0 ends the text

}  // namespace corvale::lzss_format
