// SPDX-License-Identifier: MIT
// LZSS packing of message text as the board stores it in M####.TXT.
//
// The packed text is a bit stream, most significant bit first, of tokens:
//   literal: 1, byte (8 bits)
//   match:   0, source position (10 bits, 1..1023), length - 2 (4 bits)
//   end:     0, position 0 (10 bits)
// over a zero-filled 1,024-byte window whose write position starts at 1.
// The encoder's match search is an ordered tree of 17-byte strings; its exact
// behaviour decides which bytes are written, and the board's own nodes read
// these bytes back, so the output is fixed to the byte.
#pragma once

#include <cstdint>

namespace corvale {

// Bytes of caller-supplied scratch memory each coder needs.
inline constexpr std::uint32_t lzss_encoder_work_area_size = 15'366;
inline constexpr std::uint32_t lzss_decoder_work_area_size = 9'216;

// The decoder delivers at most this many bytes; a longer text yields the
// replacement text " \0\0" and the result 3.
inline constexpr std::uint32_t lzss_decoder_output_limit = 36'863;
// Room the decoder's output area must have: the limit is noticed only once
// the byte after it has been written.
inline constexpr std::uint32_t lzss_decoder_output_room = 36'864;
inline constexpr std::uint32_t lzss_decoder_overflow_result = 3;

// The most bytes lzss_encode writes for n input bytes: n literals of 9 bits
// and an 11-bit end token, rounded up to whole bytes.
constexpr std::uint32_t lzss_worst_case_size(std::uint32_t input_length) { return (9 * input_length + 11 + 7) / 8; }

// Packs input_length bytes from input into output and returns the number of
// bytes written. output must hold lzss_worst_case_size(input_length) bytes;
// work_area must hold lzss_encoder_work_area_size bytes and is overwritten.
std::uint32_t lzss_encode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area);

// Unpacks packed text into output (lzss_decoder_output_room bytes) and returns
// the number of plain bytes, or 3 with the replacement text when the text is
// longer than lzss_decoder_output_limit. Never reads past input_length bytes;
// any input is accepted. work_area must hold lzss_decoder_work_area_size bytes.
std::uint32_t lzss_decode(const std::uint8_t* input, std::uint16_t input_length, std::uint8_t* output,
                          std::uint8_t* work_area);

// What a walk over packed text finds without unpacking it.
struct PackedExtent {
    bool has_end = false;            // the end token lies within the data
    std::uint32_t plain_length = 0;  // bytes the tokens stand for (up to the end, or the data's end)
};

// Walks the tokens of length bytes of packed text, reading nothing past them.
PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length);

}  // namespace corvale
