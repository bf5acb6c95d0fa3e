// SPDX-License-Identifier: MIT
// What to do about a failure that ended a run: one line for the person,
// chosen from the failure's message.
#pragma once

#include <string>

namespace corvale {

class Board;

// The line (without its line end) that says what to do about the failure
// whose message is given, as the run or the board floor reported it.
// job_conference is the job's conference number, or 0 before the job was
// read; board is the board in hand, whose main directory may not be known
// yet. Empty for a message the table does not know.
std::string remedy_for(const char* message, int job_conference, const Board& board);

}  // namespace corvale
