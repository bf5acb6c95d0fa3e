// SPDX-License-Identifier: MIT
// What to do about a failure that ended a run: one line for the person,
// chosen by the failure's kind and cause, and by the errno it carries.
#pragma once

#include <optional>
#include <string>

#include "bbsdata/failure.h"

namespace corvale {

class Board;

// The line (without its line end) that says what to do about the failure.
// job_conference is the job's conference number, or 0 before the job was
// read; board is the board in hand, whose main directory may not be known
// yet.
std::string remedy_for(const Failure& failure, int job_conference, const Board& board);

// What to do about a board file (by its DOS path) whose marks (chattr +a,
// chattr +i) forbid writing it in place, for root too; empty when it has
// none.
std::string marked_file_fix(const std::string& dos_path);

// The DOS path of the board file a failure names: as the run formed it, or
// else as the board in hand gives it; none for a failure about no board file
// (the job's own files), empty while the path is not known.
std::optional<std::string> failure_dos_path(const Failure& failure, int job_conference, const Board& board);

}  // namespace corvale
