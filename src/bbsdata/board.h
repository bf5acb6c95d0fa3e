// SPDX-License-Identifier: MIT
// One board as this program sees it: where it is, its files and the record
// buffers they are read into, the loaded user base, and the packed form of
// the last text posted. The run and each tool create one and pass it down.
#pragma once

#include <cstdint>
#include <vector>

#include "bbsdata/board_place.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/system_files.h"
#include "bbsdata/user_base.h"

namespace corvale {

// The previous copy's text and its packed form: a copy with the same bytes
// reuses the packed form instead of packing again.
struct PackedTextCache {
    std::vector<std::uint8_t> text;
    std::vector<std::uint8_t> packed;
    bool valid = false;
    std::vector<std::uint8_t> block;  // the last block as written

    bool holds(const std::uint8_t* bytes, std::uint16_t length) const;
    void remember(const std::uint8_t* bytes, std::uint16_t length, const std::uint8_t* packed_bytes,
                  std::uint32_t packed_length);
};

enum class BoardAccess { read_write, read_only };

class Board {
public:
    explicit Board(BoardAccess access = BoardAccess::read_write);
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    BoardPlace place;
    SystemFiles system{place};
    ConferenceFiles conferences{place};
    UserBase users{place};
    PackedTextCache packed_cache;

    // SYSDAT1.DAT, the conference count and the user base, read afresh. The
    // first load of a run also asks whether region locks work where the
    // board is.
    void load_user_base();
    // After a load: false when the board's file system takes no region
    // locks, so that transfers go unlocked as under DOS without SHARE.
    bool locks_work() const { return place.access.locks_work(); }
    // Closes every kept-open board file and releases the user base's tables.
    void release_user_base();
    // Closes every kept-open board file, and nothing else.
    void close_board_files();

private:
    bool locking_checked_ = false;
};

// "PTR", "IDX" or "TXT" for a conference's file; nullptr for any other.
const char* conference_file_extension(BoardFileId file);

// The DOS path of a board file by its id: SYSDAT1.DAT as SYSDAT2.DAT places
// it, a conference's files those of conference, the rest in MWORK.
void format_board_file_path(const Board& board, BoardFileId file, std::int16_t conference, BoardPath& path);

// Whether a board file's DOS path leads to a file on this host.
bool board_file_present(const BoardPath& path);

}  // namespace corvale
