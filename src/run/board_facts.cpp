// SPDX-License-Identifier: MIT
#include "run/board_facts.h"

#include "bbsdata/board.h"

namespace corvale {

// The paths are formatted by the board floor, which refuses one that does
// not fit; the failure being reported came after these paths were formed,
// so they fit.

std::string mwork_dos_path(const Board& board, const char* file_name) {
    if (board.place.bbs_dir[0] == '\0') return {};
    BoardPath path;
    board.place.format_mwork_path(path, file_name);
    return path.text;
}

std::string conference_dos_path(const Board& board, int conference, const char* extension) {
    if (board.place.bbs_dir[0] == '\0') return {};
    BoardPath path;
    board.conferences.format_path(path, static_cast<std::int16_t>(conference), extension);
    return path.text;
}

std::string sysdat1_dos_path(const Board& board) {
    if (board.place.bbs_dir[0] == '\0') return {};
    BoardPath path;
    board.system.format_sysdat1_path(path);
    return path.text;
}

}  // namespace corvale
