// SPDX-License-Identifier: MIT
// What the sysop tools share: their failure reporter, read-only access to a
// board, number arguments, and the check of a stored text's lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <new>

#include "bbsdata/board.h"
#include "bbsdata/failure.h"
#include "cli/exit_codes.h"
#include "cli/program_context.h"

namespace corvale::tools {

// The tool's one handler of a failure that ends it: "TOOL: message" on
// standard error; returns exit_problem.
int report_failure(const ProgramContext& program, const Failure& failure);

// Runs the tool's work, run(), and gives its exit code, or the failure's; a
// failed write to standard output makes it 1. A failure is the only
// exception the tools' work lets out, but for the heap's.
template <typename Run>
int run_tool(ProgramContext& program, Run run) {
    return program.run_watched([&] {
        try {
            return run();
        } catch (const Failure& failure) {
            return report_failure(program, failure);
        } catch (const std::bad_alloc&) {
            return report_failure(program, Failure(FailureKind::not_enough_memory));
        }
    });
}

// Looks for region locking where the board is, as kestr does, so that the
// tools' reads take their region locks as kestr's do, and has the board's
// long waits told through the tool's reporter. The tools' boards are opened
// with BoardAccess::read_only: every file "rb" deny-none, none created.
void detect_locking(const ProgramContext& program, BoardPlace& place);

// Takes a board's main directory (a host path or a DOS path) as the board's
// bbs_dir; false when it is longer than bbs_dir holds.
bool take_board_dir(BoardPlace& place, const char* directory);

// A whole decimal number (optional sign) within [lowest, highest].
bool parse_number(const char* text, long lowest, long highest, long& value);

}  // namespace corvale::tools
