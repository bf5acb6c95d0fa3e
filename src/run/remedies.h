// SPDX-License-Identifier: MIT
// What to do about a failure that ended a run: one line for the person,
// chosen by the failure's kind.
#pragma once

#include <string>

#include "bbsdata/failure.h"

namespace corvale {

class Board;

// The line (without its line end) that says what to do about the failure.
// job_conference is the job's conference number, or 0 before the job was
// read; board is the board in hand, whose main directory may not be known
// yet.
std::string remedy_for(const Failure& failure, int job_conference, const Board& board);

}  // namespace corvale
