// Posting one copy of a message into a conference, with every counter that a
// new message changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "coding/lzss.h"

namespace corvale {

class Board;

// The longest message text, and the room its packed form may need.
inline constexpr std::uint16_t longest_message_text = 39'999;
inline constexpr std::size_t packed_buffer_size = lzss_worst_case_size(longest_message_text);

// The longest text that is stored packed: the board's decoder delivers no
// more, so a longer text is stored plain even when packing would shorten it.
inline constexpr std::uint16_t longest_packed_text = 36'863;

// True when a text of length bytes whose packed form is packed_length bytes
// is stored packed: packing must shorten it and board readers must be able
// to unpack it.
constexpr bool stored_packed(std::uint32_t packed_length, std::uint16_t length) {
    return packed_length < length && length <= longest_packed_text;
}

// Header record numbers are signed 16-bit: a header file holding this many
// takes no more.
inline constexpr std::int32_t most_headers = 32'767;

// Appends the text block, raises the conference's last message number,
// writes the header and index entry, raises the sender's and recipient's
// counters and the system's message total, in that order. Expects the
// board's bbs_dir set and its user base loaded. packed_buffer holds
// packed_buffer_size bytes, work_area lzss_encoder_work_area_size bytes.
void post_message(Board& board, const char* recipient, const char* text, std::uint16_t length,
                  std::int16_t conference, const char* subject, std::uint8_t* packed_buffer,
                  std::uint8_t* work_area);

}  // namespace corvale
