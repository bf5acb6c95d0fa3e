// SPDX-License-Identifier: MIT
#include "tool_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/failure_line.h"
#include "fileio/shared_file.h"
#include "platform/console.h"

namespace corvale::tools {

// Small helpers for the sysop tools: failures become a line and an exit code, and arguments are
// checked before anything is stored.
int report_failure(const ProgramContext& program, const Failure& failure) {
    program.report_line(failure_line(failure).c_str());
    return exit_problem;
}

void detect_locking(const ProgramContext& program, BoardPlace& place) {
    place.access.set_wait_notices(program.wait_notices());
    place.access.check_locking(place.bbs_dir);
}

bool take_board_dir(BoardPlace& place, const char* directory) {
    // A length equal to bbs_dir_size is refused too, because the final NUL needs a place.
    if (std::strlen(directory) >= bbs_dir_size) return false;
    std::strcpy(place.bbs_dir, directory);
    return true;
}

bool parse_number(const char* text, long lowest, long highest, long& value) {
    // strtol alone would skip leading blanks and read an empty text as 0, so a digit must come
    // first or right after one sign.
    const char first = *text == '+' || *text == '-' ? text[1] : text[0];
    if (first < '0' || first > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < lowest || parsed > highest) return false;
    value = parsed;
    return true;
}

}  // namespace corvale::tools
