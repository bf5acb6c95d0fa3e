// One conference's files opened read-only, and what is wrong with a
// message's stored text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/posted_copies.h"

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

// Opens MCONF.DAT and the conference's three files read-only and takes their
// sizes. Returns false after reporting why (a missing file, a conference not
// on the board). no_files is set, and true returned, when the conference has
// none of its three files yet.
bool open_conference(ConferenceFiles& files, std::int16_t conference, ConferenceState& state, bool& no_files);

// What is wrong with a block, in words.
std::string describe_fault(const StoredText& text, std::int32_t text_offset);

}  // namespace corvale::tools
