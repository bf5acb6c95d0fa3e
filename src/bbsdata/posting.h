// SPDX-License-Identifier: MIT
// Posting one copy of a message into a conference, with every counter that a
// new message changes.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include <string_view>

#include "bbsdata/conference_records.h"
#include "coding/lzss.h"

namespace corvale {

class Board;
class ConferenceFiles;
class PostedCopies;

// The longest message text, and the room its packed form may need.
inline constexpr std::uint16_t longest_message_text = 39'999;
inline constexpr std::size_t packed_buffer_size = lzss_worst_case_size(longest_message_text);

// The longest text that is stored packed: the board's decoder delivers no
// more, so a longer text is stored plain even when packing would shorten it.
inline constexpr auto longest_packed_text = static_cast<std::uint16_t>(lzss_decoder_output_limit);

// True when a text of length bytes whose packed form is packed_length bytes
// is stored packed: packing must shorten it and board readers must be able
// to unpack it.
constexpr bool stored_packed(std::uint32_t packed_length, std::uint16_t length) {
    return packed_length < length && length <= longest_packed_text;
}

// Header record numbers are signed 16-bit: a header file holding this many
// takes no more.
inline constexpr std::int32_t most_headers = 32'767;

// What a conference cannot take: the posting refuses each inside its lock
// before anything is written, and a check of a job makes the same refusals
// beforehand. Message numbers, text offsets and the region locks on the
// text are signed 32-bit.
constexpr bool header_file_full(std::int32_t headers) { return headers >= most_headers; }
constexpr bool message_numbers_used_up(std::int32_t last_message_number) { return last_message_number == INT32_MAX; }
// A conference counter below its last header's number would give the next
// copy a number a message holds already.
constexpr bool counter_behind_headers(std::int32_t last_message_number, std::int32_t last_header_number) {
    return last_message_number < last_header_number;
}
// A block of block_size bytes appended at end must end by 2^31 - 1.
constexpr bool text_block_fits(std::int64_t end, std::int64_t block_size) {
    return end >= 0 && end <= std::int64_t{INT32_MAX} - block_size;
}

// What a new message's header holds; every other byte of it is zero.
struct HeaderFields {
    std::string_view date_time;  // "MM/DD/YY HH:MM"
    std::string_view sender;
    std::string_view recipient;
    std::string_view subject;
    std::uint16_t conference_tag;
    std::int32_t text_offset;
    std::int32_t message_number;
};

// A new message's header, its flag set, and its index entry, which keys the
// names as they stand in the header.
void fill_header(MsgHeader& header, const HeaderFields& fields);
void fill_index_entry(const MsgHeader& header, MsgIndexEntry& entry);
// The last of headers messages' header, read through the open header file;
// false without a header.
bool read_last_header(ConferenceFiles& files, std::int16_t headers, MsgHeader& last);
// Where the text of the message of header last ends: its text offset, the
// block's prefix and its stored length; -1 when its offset is negative. The
// prefix is read, through the open text file, only where it lies within the
// text file's text_length bytes.
std::int64_t text_end_of(ConferenceFiles& files, const MsgHeader& last, std::int64_t text_length);
// The same for the last of headers messages; -1 without a header.
std::int64_t last_text_end(ConferenceFiles& files, std::int16_t headers, std::int64_t text_length);
// A text file that ends before its last message's text has lost what headers
// point at: a copy appended at its end would show under the old headers.
constexpr bool text_file_shorter_than_messages(std::int64_t last_end, std::int64_t text_length) {
    return last_end > text_length;
}

// How far the posting of one copy got, for the report of a run that stops
// in the middle of it.
struct PostingProgress {
    bool started = false;
    bool text_written = false;    // a text block of it may be in the text file
    bool header_written = false;  // it is posted; its counters may not all be raised
    bool index_written = false;   // only its counters may be left
    std::int32_t message_number = 0;
};

enum class PostingOutcome {
    posted,
    already_held,  // the recipient held a copy of the job: nothing posted
};

// Appends the text block, raises the conference's last message number,
// writes the header and index entry, raises the sender's and recipient's
// counters and the system's message total, in that order. Expects the
// board's bbs_dir set and its user base loaded. packed_buffer holds
// packed_buffer_size bytes, work_area lzss_encoder_work_area_size bytes.
//
// Index entries that an earlier copy left unwritten are rebuilt first; one
// rebuilt for a header of job_copies' job gets that copy's counters raised,
// since the copy was cut before them. With skip_held, job_copies is brought
// up to date inside the conference's lock, and a recipient who holds a copy
// gets none: already_held, with progress->message_number that copy's.
PostingOutcome post_message(Board& board, const char* recipient, const char* text, std::uint16_t length,
                            std::int16_t conference, const char* subject, std::uint8_t* packed_buffer,
                            std::uint8_t* work_area, PostingProgress* progress = nullptr,
                            PostedCopies* job_copies = nullptr, bool skip_held = false);

}  // namespace corvale
