// SPDX-License-Identifier: MIT
#include "bbsdata/board_place.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bbsdata/failure.h"

namespace corvale {

// Builds the paths of board files under the main directory's MWORK through one printf-style
// formatter, which either fills the fixed BoardPath or throws path_too_long.
void format_board_path(BoardPath& path, const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(path.text, sizeof path.text, format, values);
    va_end(values);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path.text) {
        // The first call used up values, so the copy drives a second pass that writes the whole
        // path for the message; a length of 90 needs 91 bytes with the NUL.
        std::string whole(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
        if (length > 0) std::vsnprintf(whole.data(), whole.size(), format, again);
        va_end(again);
        throw Failure(FailureKind::path_too_long).with_text(whole.c_str()).with_numbers(board_path_size - 1);
    }
    va_end(again);
}

void BoardPlace::format_mwork_path(BoardPath& path, const char* file_name) const {
    format_board_path(path, "%s\\MWORK\\%s", bbs_dir, file_name);
}

// The number is padded to four digits: conference 7 with "PTR" gives M0007.PTR.
void BoardPlace::format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const {
    format_board_path(path, "%s\\MWORK\\M%04d.%s", bbs_dir, conference, extension);
}

}  // namespace corvale
