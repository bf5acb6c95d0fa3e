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
#include "cli/standard_output.h"
#include "fileio/wait_notice.h"

namespace corvale::tools {

// Names the tool in its reports.
void set_reporting_tool(const char* tool_name);

// The tool's one handler of a failure that ends it: "TOOL: message" on
// standard error; returns exit_problem.
int report_failure(const Failure& failure);

// Says a long wait's line as "TOOL: line".
void report_wait(const char* line);

// The name set_reporting_tool gave.
const char* reporting_tool_name();

// Runs the tool's work, run(), and gives its exit code, or the failure's; a
// failed write to standard output makes it 1.
template <typename Run>
int run_tool(Run run) {
    watch_standard_output();
    set_wait_notice_reporter(report_wait);
    int code = exit_problem;
    try {
        code = run();
    } catch (const Failure& failure) {
        code = report_failure(failure);
    } catch (const std::bad_alloc&) {
        code = report_failure(Failure(FailureKind::not_enough_memory));
    }
    return finish_standard_output(reporting_tool_name(), code);
}

// Prints "TOOL: message" on standard error.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Looks for region locking where the board is, as kestr does, so that the
// tools' reads take their region locks as kestr's do. The tools' boards are
// opened with BoardAccess::read_only: every file "rb" deny-none, none
// created.
void detect_locking(BoardPlace& place);

// Takes a board's main directory (a host path or a DOS path) as the board's
// bbs_dir; false when it is longer than bbs_dir holds.
bool take_board_dir(BoardPlace& place, const char* directory);

// The host path a board path resolves to; false when the file is missing.
bool find_board_file(const BoardPath& path, std::string& host_path);

// A whole decimal number (optional sign) within [lowest, highest].
bool parse_number(const char* text, long lowest, long highest, long& value);


}  // namespace corvale::tools
