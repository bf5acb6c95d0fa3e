// SPDX-License-Identifier: MIT
#include "bbsdata/board.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/dos_path.h"

namespace corvale {

// Sizes are compared first, so memcmp never reads past either buffer. A length of 0 skips memcmp,
// since an empty vector's data() may be null; an empty text still matches once remembered.
bool PackedTextCache::holds(const std::uint8_t* bytes, std::uint16_t length) const {
    return valid && text.size() == length && (length == 0 || std::memcmp(text.data(), bytes, length) == 0);
}

void PackedTextCache::remember(const std::uint8_t* bytes, std::uint16_t length, const std::uint8_t* packed_bytes,
                               std::uint32_t packed_length) {
    // Cleared before the assigns: if the second one runs out of memory, text is already new while
    // packed is not, and holds() must not pair them.
    valid = false;
    try {
        text.assign(bytes, bytes + length);
        packed.assign(packed_bytes, packed_bytes + packed_length);
        valid = true;
    } catch (const std::bad_alloc&) {
        // Without room to remember it the next copy simply packs again.
    }
}

Board::Board(BoardAccess access) { place.read_only = access == BoardAccess::read_only; }

Board::~Board() { release_user_base(); }

void Board::load_user_base() {
    // The flag is set only after the check returns, so later loads on this Board skip it.
    if (!locking_checked_) place.access.check_locking(place.bbs_dir);
    locking_checked_ = true;
    users.load_user_base(system, conferences);
}

void Board::release_user_base() {
    close_board_files();
    users.release_user_base();
}

void Board::close_board_files() {
    conferences.close_all();
    users.close_all();
    system.sysdat1_file.close();
}

const char* conference_file_extension(BoardFileId file) {
    switch (file) {
        case BoardFileId::conference_ptr:
            return "PTR";
        case BoardFileId::conference_idx:
            return "IDX";
        case BoardFileId::conference_txt:
            return "TXT";
        default:
            return nullptr;
    }
}

void format_board_file_path(const Board& board, BoardFileId file, std::int16_t conference, BoardPath& path) {
    // SYSDAT1 is tested first because it has no conference extension and would otherwise fall
    // through to the MWORK branch. conference matters only in the middle branch.
    if (file == BoardFileId::sysdat1)
        board.system.format_sysdat1_path(path);
    else if (const char* extension = conference_file_extension(file))
        board.conferences.format_path(path, conference, extension);
    else
        board.place.format_mwork_path(path, board_file_name(file));
}

bool board_file_present(const BoardPath& path) {
    // Any failure to resolve the path gives false, not just a missing file.
    return platform::resolve_dos_path(path.text, platform::PathIntent::existing).ok();
}

}  // namespace corvale
