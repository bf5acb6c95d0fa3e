// SPDX-License-Identifier: MIT
// One conference's files opened read-only, and its messages' stored text
// read back and unpacked as a board reader would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {
class ConferenceFiles;
}

namespace corvale::tools {

struct ConferenceState {
    std::int16_t conference = 0;
    std::int32_t last_message_number = 0;  // from MCONF.DAT
    std::int32_t headers = 0;              // whole records of M####.PTR
    std::int64_t header_bytes = 0;
    std::int32_t index_entries = 0;  // whole records of M####.IDX
    std::int64_t index_bytes = 0;
    std::int64_t text_bytes = 0;  // length of M####.TXT
};

enum class TextFault {
    none,
    offset_outside,  // text_offset does not leave room for the block's prefix
    runs_past_end,   // stored_length runs past the end of the text file
    cut_short,       // packed data ends before its end token
    too_long,        // packed text longer than board readers unpack
};

struct StoredText {
    TextFault fault = TextFault::none;
    std::uint16_t stored_length = 0;
    std::uint16_t coded = 0;
    std::uint32_t plain_length = 0;   // for too_long: what the tokens stand for
    std::vector<std::uint8_t> plain;  // the text, when there is no fault
    bool packed() const;
};

// Opens MCONF.DAT and the conference's three files read-only and takes their
// sizes. Returns false after reporting why (a missing file, a conference not
// on the board). no_files is set, and true returned, when the conference has
// none of its three files yet.
bool open_conference(ConferenceFiles& files, std::int16_t conference, ConferenceState& state, bool& no_files);

// The text block at text_offset, unpacked when packed.
StoredText read_stored_text(ConferenceFiles& files, const ConferenceState& state, std::int32_t text_offset);

// What is wrong with a block, in words.
std::string describe_fault(const StoredText& text, std::int32_t text_offset);

}  // namespace corvale::tools
