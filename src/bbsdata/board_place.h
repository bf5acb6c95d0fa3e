// SPDX-License-Identifier: MIT
// Where the board is: its main directory, the paths of its files under it,
// how they are opened, and what a poster holds meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileio/shared_file.h"

namespace corvale {

// The board's main directory holds at most 80 characters and its NUL.
inline constexpr std::size_t bbs_dir_size = 81;

// Board paths hold at most 81 characters and the NUL.
inline constexpr std::size_t board_path_size = 82;

struct BoardPath {
    char text[board_path_size] = "";
};

// Formats a board path. A path that does not fit is refused, never cut: a
// cut path would name another file.
void format_board_path(BoardPath& path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Everything a poster waits for while it holds a region shares one budget,
// hold_budget_us (fileio/shared_file.h), well under the minute that a node
// waiting on the region will wait: a live holder lets go before its waiters
// give up.

// The regions a poster holds, and the budget its waits draw on meanwhile.
class Holding {
public:
    // Null while nothing is held: a wait may then take its whole minute.
    WaitBudget* budget() { return regions_ > 0 ? &budget_ : nullptr; }
    void begin() {
        if (regions_++ == 0) budget_ = WaitBudget(hold_budget_us);
    }
    void end() { --regions_; }

private:
    int regions_ = 0;
    WaitBudget budget_{hold_budget_us};
};

// Where the board is and how its files are opened:
// - the main directory, copied from SYSDAT2.DAT before each recipient; it
//   starts the paths of SYSDAT1.DAT and of every file under MWORK;
// - whether the files are only read, as the sysop's tools read them: every
//   open "rb" deny none, nothing created;
// - whether region locks work there, and the retries' generator;
// - what the poster holds.
struct BoardPlace {
    char bbs_dir[bbs_dir_size] = "";
    bool read_only = false;
    FileAccess access;
    Holding holding;

    // bbs_dir\MWORK\NAME, and for a conference's files bbs_dir\MWORK\M####.EXT.
    void format_mwork_path(BoardPath& path, const char* file_name) const;
    void format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const;
};

}  // namespace corvale
