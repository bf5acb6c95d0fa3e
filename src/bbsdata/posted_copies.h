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

class Board;

class MsgHeader;

// The copies of a job's message already in its conference: headers from the
// board's sender, addressed to a recipient, with the job's subject, whose
// text block holds the job's text. The search reads the header file, not
// only the index, so a copy whose index entry a stopped run never wrote is
// found too, in one transfer under one shared lock; then it reads the text
// blocks of the headers that match from windows of the text file. It keeps
// how many headers it has seen, and each later look reads only the headers
// added since. A conference without its three files holds no copies; a read
// that keeps failing ends the run with its read error.
//
// kestr --skip-posted and kestr-check both ask it, so that they agree.
class PostedCopies {
public:
    // sender and subject as the header stores them; text as posting stores it.
    PostedCopies(std::string sender, std::string subject, std::vector<std::uint8_t> text);

    // The job with this subject and text, from the sender in SYSDAT1.DAT;
    // nothing searched yet. Expects SYSDAT1.DAT read.
    static PostedCopies for_job(Board& board, const char* subject, const char* text, std::size_t length);
    // The same, searched in conference: its files are opened, read and
    // closed again. Expects the board's bbs_dir set and the conference on
    // the board.
    static PostedCopies of_job(Board& board, std::int16_t conference, const char* subject, const char* text,
                               std::size_t length);

    // Brings the search up to date with the conference's first headers
    // headers, through its open header and text files (the posting holds
    // the conference's lock meanwhile): only the headers added since the
    // last look are read. A header file that holds fewer than were seen was
    // rewritten, and is searched again from its start.
    void bring_up_to_date(ConferenceFiles& files, std::int32_t headers);

    // Whether header is a copy of the job's message, its text read through
    // the open text file.
    bool is_copy(ConferenceFiles& files, const MsgHeader& header) const;

    // The message number of the first copy addressed to this recipient (as
    // the header stores the name), or -1.
    std::int32_t copy_for(std::string_view recipient) const;

    // A copy the search has not seen: the recipient holds it from now on.
    void add_copy(std::string_view recipient, std::int32_t message_number);

    // A recipient's name as a header stores it: cut to its field.
    static std::string stored_recipient(const char* name);

private:
    bool from_job(const MsgHeader& header) const;

    std::string sender_;
    std::string subject_;
    std::vector<std::uint8_t> text_;
    std::int32_t headers_seen_ = 0;
    // The first copy for each recipient, by the name as stored.
    std::map<std::string, std::int32_t, std::less<>> first_copy_;
};

}  // namespace corvale
