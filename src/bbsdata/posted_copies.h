// SPDX-License-Identifier: MIT
// Posted messages read back: a text block from a conference's text file, and
// the copies of a job's message already in its conference, so that a check
// before a rerun can tell who holds one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvale {

class ConferenceFiles;
class WindowedReads;

enum class TextFault {
    none,
    offset_outside,  // text_offset does not leave room for the block's prefix
    runs_past_end,   // stored_length runs past the end of the text file
    cut_short,       // packed data ends before its end token
    too_long,        // packed text longer than board readers unpack
};

// A message's text block as the text file holds it.
struct StoredText {
    TextFault fault = TextFault::none;
    std::uint16_t stored_length = 0;
    std::uint16_t coded = 0;
    std::uint32_t plain_length = 0;   // for too_long: what the tokens stand for
    std::vector<std::uint8_t> plain;  // the text, when there is no fault
    bool packed() const;
};

// Lines and faults of a stored message text: lines each ended by a NUL,
// none empty.
struct TextShape {
    std::size_t lines = 0;
    bool empty_line = false;    // two NULs in a row (or a NUL first)
    bool no_final_nul = false;  // text after the last NUL
};
TextShape shape_of_text(const std::uint8_t* text, std::size_t length);

// The text block at text_offset of a text file read in windows, unpacked
// when packed as a board reader would. Reads only bytes that lie inside the
// file.
StoredText read_text_block(WindowedReads& text, std::int32_t text_offset);

// Looks through one conference for messages from the job's sender with the
// job's subject and text. The header file is read whole, so that a copy
// whose index entry was cut off is found too. A candidate's text is read
// from windows of the text file. It only reads, through the board's
// conference files. It expects bbs_dir set and the conference on the board.
// A conference without its three files holds no copies.
class PostedCopies {
public:
    // sender and subject as the header stores them; text as posting stores it.
    PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                 std::vector<std::uint8_t> text);
    ~PostedCopies();
    PostedCopies(const PostedCopies&) = delete;
    PostedCopies& operator=(const PostedCopies&) = delete;

    // The message number of the first copy addressed to this recipient (as
    // the header stores the name), or -1.
    std::int32_t copy_for(std::string_view recipient);

private:
    bool stored_text_matches(std::int32_t text_offset);

    ConferenceFiles& files_;
    std::string sender_;
    std::string subject_;
    std::vector<std::uint8_t> text_;
    bool open_ = false;
    std::unique_ptr<WindowedReads> text_reads_;
    struct Candidate {
        std::int32_t message_number;
        std::int32_t text_offset;
    };
    // The headers from the sender with the subject, by recipient as stored,
    // in header order.
    std::multimap<std::string, Candidate, std::less<>> candidates_;
};

}  // namespace corvale
