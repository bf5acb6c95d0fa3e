// SPDX-License-Identifier: MIT
#include "bbsdata/conference_room.h"

#include <algorithm>
#include <cstdint>

#include "bbsdata/board.h"
#include "bbsdata/posting.h"
#include "platform/dos_path.h"
#include "platform/write_access.h"

namespace corvale {
namespace {

// The conference's last header against its counter and the text file's
// length, as the posting compares them inside its lock: a text file empty or
// cut holds fewer bytes than the headers say.
std::optional<Failure> disagreement_refusal(ConferenceFiles& files, std::int16_t conference, std::int32_t last_number) {
    BoardPath header_path;
    files.format_path(header_path, conference, "PTR");
    // A conference without a header file has no last header to compare, so it passes here before
    // anything is opened.
    if (!board_file_present(header_path)) return std::nullopt;
    files.open_header_file(conference);
    // The cap bounds the count before it is narrowed to 16 bits for read_last_header.
    const std::int64_t headers = std::min<std::int64_t>(files.header_file.whole_records(), most_headers);
    MsgHeader last;
    const bool any = read_last_header(files, static_cast<std::int16_t>(headers), last);
    files.header_file.close();
    if (!any) return std::nullopt;
    const std::int32_t last_header_number = last.get(MsgHeader::message_number);
    if (counter_behind_headers(last_number, last_header_number))
        return Failure(FailureKind::counter_behind_headers, BoardFileId::mconf)
            .with_numbers(last_number, last_header_number);
    const std::int64_t length = conference_file_length(files, conference, "TXT");
    // An absent or empty text file has length 0 and is left unopened; the comparison below still
    // runs, with 0 as the length.
    if (length > 0) files.open_text_file(conference);
    const std::int64_t last_end = text_end_of(files, last, length);
    files.text_file.close();
    if (!text_file_shorter_than_messages(last_end, length)) return std::nullopt;
    return Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(last_end, length);
}

// A text file missing beside headers, which the posting refuses before it
// opens anything else of the conference.
std::optional<Failure> missing_text_file(ConferenceFiles& files, std::int16_t conference) {
    BoardPath header_path;
    files.format_path(header_path, conference, "PTR");
    if (!board_file_present(header_path)) return std::nullopt;
    files.open_header_file(conference);
    std::optional<Failure> refusal;
    // The check reports by throwing. Catching the failure turns it into a return value and lets
    // the header file be closed first.
    try {
        files.refuse_missing_text_file(conference);
    } catch (const Failure& missing) {
        refusal = missing;
    }
    files.header_file.close();
    return refusal;
}

}  // namespace

std::int64_t conference_file_length(const ConferenceFiles& files, std::int16_t conference, const char* extension) {
    BoardPath path;
    files.format_path(path, conference, extension);
    // A file that yields no length counts as 0, so callers cannot tell a missing file from an
    // empty one.
    return platform::regular_file_length(path.text).value_or(0);
}

// Turns each limit into a number of copies and takes the smallest. An early refusal leaves copies
// at 0. On the way conference_record is overwritten, and MCONF.DAT ends up closed even if it was
// open before the call.
ConferenceRoom conference_room(Board& board, std::int16_t conference, std::uint32_t block_size, std::int64_t wanted) {
    ConferenceFiles& files = board.conferences;
    ConferenceRoom room;
    if ((room.refusal = missing_text_file(files, conference))) return room;
    files.open_conference_file();
    files.read_conference(conference);
    files.conference_file.close();
    // The counter limits the copies to the numbers above it: at 2147483640 seven are left. A
    // negative counter is taken as 0.
    const std::int64_t last_number = files.conference_record.get(ConferenceRecord::last_message_number);
    const std::int64_t headers = conference_file_length(files, conference, "PTR") / MsgHeader::size;
    const std::int64_t text_end = conference_file_length(files, conference, "TXT");
    // Each copy takes the next message number, one header and one block.
    const std::int64_t by_number =
        std::max<std::int64_t>(0, std::int64_t{INT32_MAX} - std::max<std::int64_t>(last_number, 0));
    // A header file already at or past the limit gives 0 rather than a negative count.
    const std::int64_t by_headers = std::max<std::int64_t>(0, most_headers - headers);
    // The posting looks at the last header after the numbers and the headers.
    if (by_number > 0 && by_headers > 0) {
        // Skipped when numbers or headers have run out, so that such a conference gets the refusal
        // for its limit instead.
        if (std::optional<Failure> disagreement =
                disagreement_refusal(files, conference, static_cast<std::int32_t>(last_number))) {
            room.refusal = disagreement;
            return room;
        }
    }
    // With a text end of 2147480000 and blocks of 1000 bytes, 3647 bytes remain and 3 copies fit.
    // A block size of 0 is divided as 1, since dividing by zero is undefined.
    const std::int64_t by_text = text_block_fits(text_end, block_size)
                                     ? (std::int64_t{INT32_MAX} - text_end) / std::max<std::uint32_t>(block_size, 1)
                                     : 0;
    room.copies = std::min({wanted, by_number, by_headers, by_text});
    if (room.copies == wanted) return room;
    // The order settles ties: with 10 wanted, 7 by number, 7 by headers and 20 by text, copies is
    // 7 and the refusal names the message numbers.
    if (room.copies == by_number)
        room.refusal = Failure(FailureKind::message_numbers_used_up).with_numbers(INT32_MAX);
    else if (room.copies == by_headers)
        room.refusal = Failure(FailureKind::header_file_full).with_numbers(most_headers);
    else
        room.refusal = Failure(FailureKind::text_file_full, BoardFileId::conference_txt).with_numbers(INT32_MAX);
    return room;
}

// Tries one more copy at a time until a file system runs short, then works out what is lacking for
// all the wanted copies. A file whose room is unknown does not limit the count.
DiskRoom disk_room(Board& board, std::int16_t conference, std::uint32_t block_size, std::int64_t wanted) {
    ConferenceFiles& files = board.conferences;
    BoardPath paths[3];
    const char* extensions[] = {"PTR", "IDX", "TXT"};
    platform::FileRoom rooms[3];
    for (int i = 0; i < 3; ++i) {
        files.format_path(paths[i], conference, extensions[i]);
        rooms[i] = platform::file_room(paths[i].text);
    }
    const std::int64_t headers = rooms[0].length / MsgHeader::size;
    // The index end follows from the header count, not from the index file's own length, because
    // an entry sits at its header's record. With 100 headers and 5 copies, PTR ends at 105 * 239 =
    // 25095 bytes and IDX at 105 * 16 = 1680.
    auto end_after = [&](int file, std::int64_t copies) {
        if (file == 0) return (headers + copies) * std::int64_t{MsgHeader::size};
        if (file == 1) return (headers + copies) * std::int64_t{MsgIndexEntry::size};
        return rooms[2].length + copies * std::int64_t{block_size};
    };
    // The file, among those sharing a file system with it, that lacks room
    // for copies; -1 when every file system takes them.
    auto short_file = [&](std::int64_t copies) {
        // Files on one file system draw on the same free blocks, so their growth is added up: 3, 1
        // and 1 blocks do not fit in 4 free ones, though each would alone. TXT is tried first and
        // is therefore the one named when it shares the short file system.
        for (int i : {2, 0, 1}) {
            if (!rooms[i].known) continue;
            std::uint64_t blocks = 0;
            for (int j = 0; j < 3; ++j)
                if (rooms[j].known && rooms[j].file_system == rooms[i].file_system)
                    blocks += platform::blocks_to_grow(rooms[j], end_after(j, copies));
            if (blocks > rooms[i].free_blocks) return i;
        }
        return -1;
    };
    DiskRoom room;
    while (room.copies < wanted && short_file(room.copies + 1) == -1) ++room.copies;
    if (room.copies == wanted) return room;
    // wanted is expected to be 0 or more. Fewer copies than that mean the loop stopped at this
    // very count, so the call gives a file's index and not -1.
    const int file = short_file(room.copies + 1);
    std::uint64_t blocks = 0;
    for (int j = 0; j < 3; ++j)
        if (rooms[j].known && rooms[j].file_system == rooms[file].file_system)
            blocks += platform::blocks_to_grow(rooms[j], end_after(j, wanted));
    // If all copies need 12 blocks of 4096 bytes and 9 are free, 12288 bytes are lacking. The
    // subtraction is unsigned and relies on wanted copies needing at least the blocks that already
    // proved too many for copies + 1.
    room.short_by = (blocks - rooms[file].free_blocks) * rooms[file].block_size;
    room.where = paths[file].text;
    return room;
}

}  // namespace corvale
