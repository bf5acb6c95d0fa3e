// SPDX-License-Identifier: MIT
// One conference's files opened read-only, and what is wrong with a
// message's stored text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/posted_copies.h"
#include "bbsdata/whole_reads.h"
#include "cli/program_context.h"

namespace corvale {
class ConferenceFiles;
class HeldRegion;
}  // namespace corvale

namespace corvale::tools {

struct ConferenceState {
    std::int16_t conference = 0;
    std::int32_t last_message_number = 0;  // from MCONF.DAT
    std::int32_t headers = 0;              // whole records of M####.PTR, at most 32,767
    std::int32_t headers_in_file = 0;      // however many there are
    std::int64_t header_bytes = 0;
    std::int32_t index_entries = 0;  // whole records of M####.IDX
    std::int64_t index_bytes = 0;
    std::int64_t text_bytes = 0;  // length of M####.TXT
    // With no messages yet: the files still to be created ("IDX and TXT")
    // beside the empty ones there; empty when none of the three is there.
    std::string files_to_come;
};

// The conference's header and index files read whole (their first 32,767
// records), and its text file read in windows up to its length.
struct ConferenceReads {
    RecordsRead headers;
    RecordsRead index;
    std::unique_ptr<WindowedReads> text;
};

// Opens MCONF.DAT read-only and finds the conference on the board. Returns
// false after reporting why (a missing MCONF.DAT, a conference not on the
// board).
bool find_conference(const ProgramContext& program, ConferenceFiles& files, std::int16_t conference);

// The conference's record, read through the region held on it (when given)
// or on its own; MCONF.DAT is closed once nothing holds it.
void read_conference_record(ConferenceFiles& files, HeldRegion* moment, ConferenceState& state);

// Opens the conference's three files read-only, takes their sizes and reads
// them. Returns false after reporting a missing file. no_files is set, and
// true returned, when the conference has no messages yet: none of its three
// files, or some still to be created beside empty ones.
bool read_conference_files(const ProgramContext& program, ConferenceFiles& files, ConferenceState& state,
                           ConferenceReads& reads, bool& no_files);

// What is wrong with a block, in words.
std::string describe_fault(const StoredText& text, std::int32_t text_offset);

}  // namespace corvale::tools
