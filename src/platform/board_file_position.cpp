// SPDX-License-Identifier: MIT
// The position a board file's handle keeps for itself, alike on every host:
// only the length is asked of the file, by each host's board_file.cpp.
#include <cerrno>

#include "platform/board_file.h"

namespace corvale::platform {

IoResult<std::int64_t> BoardFile::seek(std::int64_t offset, SeekFrom from) {
    std::int64_t base = 0;
    if (from == SeekFrom::current) base = position_;
    if (from == SeekFrom::end) {
        const IoResult<std::int64_t> end = length();
        if (!end) return end;
        base = end.value();
    }
    if (offset < -base) return IoError{IoStatus::failed, EINVAL};
    position_ = base + offset;
    return position_;
}

}  // namespace corvale::platform
