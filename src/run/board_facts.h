// SPDX-License-Identifier: MIT
// What the run's reports need to know of the board in hand.
#pragma once

#include <string>

namespace corvale {

class Board;

// The DOS paths of a file under MWORK, of a conference's file (by its
// extension) and of SYSDAT1.DAT; empty while the board's main directory is
// not known yet.
std::string mwork_dos_path(const Board& board, const char* file_name);
std::string conference_dos_path(const Board& board, int conference, const char* extension);
std::string sysdat1_dos_path(const Board& board);

}  // namespace corvale
