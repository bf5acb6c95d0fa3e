// SPDX-License-Identifier: MIT
// What an open mode asks of the file, alike on every host: inside the
// platform floor only.
#pragma once

#include "platform/board_file.h"

namespace corvale::platform {

struct ModeFlags {
    bool can_write = false;
    bool create = false;  // create a missing file and truncate an existing one
    bool keep = false;    // with create: an existing file keeps its bytes
};

inline ModeFlags flags_of(OpenMode mode) {
    switch (mode) {
        case OpenMode::read:
            return {false, false, false};
        case OpenMode::read_write:
            return {true, false, false};
        case OpenMode::replace:
            return {true, true, false};
        case OpenMode::read_write_creating:
            return {true, true, true};
    }
    return {};
}

}  // namespace corvale::platform
