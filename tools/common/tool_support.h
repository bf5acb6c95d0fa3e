// SPDX-License-Identifier: MIT
// What the sysop tools share: their failure reporter, read-only access to a
// board, number arguments, and the checks of stored message text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bbsdata/board.h"

namespace corvale::tools {

// Exit codes of every tool.
inline constexpr int exit_success = 0;
inline constexpr int exit_problem = 1;  // a problem found, or an error
inline constexpr int exit_usage = 2;

// Points the board floor's fatal reporter at one that prints
// "TOOL: message" on standard error and ends with exit code 1.
void install_reporter(const char* tool_name);

// Prints "TOOL: message" on standard error.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Looks for region locking where the board is, as kestr does, so that the
// tools' reads take their region locks as kestr's do. The tools' boards are
// opened with BoardAccess::read_only: every file "rb" deny-none, none
// created.
void detect_locking(const BoardPlace& place);

// Takes a board's main directory (a host path or a DOS path) as the board's
// bbs_dir; false when it is longer than bbs_dir holds.
bool take_board_dir(BoardPlace& place, const char* directory);

// The host path a board path resolves to; false when the file is missing.
bool find_board_file(const BoardPath& path, std::string& host_path);

// A whole decimal number (optional sign) within [lowest, highest].
bool parse_number(const char* text, long lowest, long highest, long& value);

// What a walk over packed text finds without unpacking it.
struct PackedExtent {
    bool has_end = false;            // the end token lies within the data
    std::uint32_t plain_length = 0;  // bytes the tokens stand for (up to the end, or the data's end)
};
PackedExtent scan_packed_text(const std::uint8_t* data, std::uint16_t length);

// Lines and faults of a stored message text: lines each ended by a NUL,
// none empty.
struct TextShape {
    std::size_t lines = 0;
    bool empty_line = false;    // two NULs in a row (or a NUL first)
    bool no_final_nul = false;  // text after the last NUL
};
TextShape shape_of_text(const std::uint8_t* text, std::size_t length);

}  // namespace corvale::tools
