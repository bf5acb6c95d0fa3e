// SPDX-License-Identifier: MIT
// How many copies of a message a conference would take before anything is
// posted: the refusals the posting makes inside its lock (a header file
// full, message numbers used up, a text file full, missing or cut, a counter
// behind its headers), made beforehand from the files as they stand, and the
// room left on the disks that hold the conference's files. Reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bbsdata/failure.h"

namespace corvale {

class Board;
class ConferenceFiles;

// The length of a conference's file with the extension ("PTR", "IDX",
// "TXT"); 0 while it does not exist yet (the first posting creates it empty).
std::int64_t conference_file_length(const ConferenceFiles& files, std::int16_t conference, const char* extension);

// How many of the wanted copies of block_size bytes a conference takes, and
// the refusal the posting would then meet; none when it takes them all.
struct ConferenceRoom {
    std::int64_t copies = 0;
    std::optional<Failure> refusal;
};

// Refuses, as the posting does and in its order, a text file missing beside
// headers, a conference out of step with its last header, and the first
// limit the copies would reach.
ConferenceRoom conference_room(Board& board, std::int16_t conference, std::uint32_t block_size, std::int64_t wanted);

// How many copies the room left on the disks takes: each copy appends its
// text block, one header and one index entry (at the header's record).
struct DiskRoom {
    std::int64_t copies = 0;
    std::uint64_t short_by = 0;  // bytes still to free for every copy
    std::string where;           // the DOS path of the file that runs out of room first
};

DiskRoom disk_room(Board& board, std::int16_t conference, std::uint32_t block_size, std::int64_t wanted);

}  // namespace corvale
