// SPDX-License-Identifier: MIT
// The typed board files: records of one layout numbered from 1, records of a
// size the board sets, bytes addressed by position, the one-shot system
// files and the whole-file tables.
#pragma once

#include <cstdint>
#include <span>

#include "bbsdata/board_file_handle.h"

namespace corvale {

// A file of fixed-size records of one layout, numbered from 1.
template <RecordLayout Layout>
class RecordFile : public BoardFileHandle {
public:
    RecordFile(BoardPlace& place, BoardFileId file, Creation creation = Creation::create_missing)
        : BoardFileHandle(place, file, creation) {}

    void read(std::int16_t n, Layout& record) { read_bytes(record_position(n, Layout::size), bytes_of(record)); }
    void write(std::int16_t n, const Layout& record) {
        write_bytes(record_position(n, Layout::size), bytes_of(record));
    }

    // Whole records in the file, and the same cut to 16 bits as record
    // numbers are.
    [[nodiscard]] std::int32_t whole_records() const { return records_in(length()); }
    [[nodiscard]] std::int16_t count() const { return static_cast<std::int16_t>(whole_records()); }
    [[nodiscard]] std::int32_t whole_records_at_open() const { return records_in(length_at_open()); }

    [[nodiscard]] HeldRegion hold_record(std::int16_t n) {
        return hold(record_position(n, Layout::size), Layout::size);
    }

    // Record n read into record, changed by change() and written back, under
    // one region lock on the record held across both transfers.
    template <typename Change>
    void update(std::int16_t n, Layout& record, Change change) {
        HeldRegion region = hold_record(n);
        region.read_record(n, record);
        change();
        region.write_record(n, record);
    }

    static std::int32_t records_in(std::int64_t length) {
        if (length <= 0) return 0;
        const std::int64_t records = length / static_cast<std::int64_t>(Layout::size);
        return records > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(records);
    }
};

// A file of records whose size the board sets at run time (USERS.SUP).
class SizedRecordFile : public BoardFileHandle {
public:
    SizedRecordFile(BoardPlace& place, BoardFileId file) : BoardFileHandle(place, file, Creation::create_missing) {}

    // Records of record.size() bytes.
    void read(std::int16_t n, std::span<std::uint8_t> record) {
        read_bytes(record_position(n, static_cast<std::int32_t>(record.size())), record);
    }
    void write(std::int16_t n, std::span<const std::uint8_t> record) {
        write_bytes(record_position(n, static_cast<std::int32_t>(record.size())), record);
    }
    [[nodiscard]] HeldRegion hold_record(std::int16_t n, std::uint32_t record_size) {
        return hold(record_position(n, static_cast<std::int32_t>(record_size)), record_size);
    }
};

// A file of bytes addressed by position (M####.TXT).
class ByteFile : public BoardFileHandle {
public:
    ByteFile(BoardPlace& place, BoardFileId file) : BoardFileHandle(place, file, Creation::create_missing) {}

    void read_at(std::int32_t position, std::span<std::uint8_t> bytes) { read_bytes(position, bytes); }

    // Appends bytes in one transfer under one lock on exactly them and
    // returns where they begin. check_end(end) is called with the end they
    // would be appended at, and throws the failure of an end that cannot
    // take them. A short write leaves its partial bytes behind and writes
    // all of them afresh at the file's new end: another node may have
    // appended meanwhile, so nothing is rewritten in place.
    template <typename CheckEnd>
    std::int32_t append(std::span<const std::uint8_t> bytes, CheckEnd check_end) {
        std::int32_t start = 0;
        attempts(Transfer::write, [&](Stream* stream, bool) -> AttemptResult {
            const IoResult<std::int64_t> end = stream->seek(0, platform::SeekFrom::end);
            if (!end) return end.error();
            check_end(end.value());
            start = static_cast<std::int32_t>(end.value());
            const IoResult<std::uint16_t> moved = locked_write(
                access(), bytes.data(), static_cast<std::uint16_t>(bytes.size()), 1, stream, wait_budget());
            if (!moved) return moved.error();
            return moved.value() == 1;
        });
        return start;
    }
};

// A one-shot system file: opened, its one record moved at its start, closed.
// Never created: a missing file ends the run with its open failure.
template <RecordLayout Layout>
void transfer_one_shot(BoardPlace& place, const BoardPath& path, BoardFileId file, Transfer direction, Layout& record) {
    RecordFile<Layout> one_shot(place, file, Creation::existing_only);
    one_shot.open(path, 0, direction == Transfer::read ? FileUse::reading : FileUse::reading_and_writing);
    if (direction == Transfer::read)
        one_shot.read(1, record);
    else
        one_shot.write(1, record);
}

// A one-shot file's record read, changed by change() and written back under
// one region lock over the record held across both transfers.
template <RecordLayout Layout, typename Change>
void update_one_shot(BoardPlace& place, const BoardPath& path, BoardFileId file, Layout& record, Change change) {
    RecordFile<Layout> one_shot(place, file, Creation::existing_only);
    one_shot.open(path);
    one_shot.update(1, record, change);
}

// The same table read into entries of one layout.
template <RecordLayout Entry>
[[nodiscard]] bool read_whole_table(BoardPlace& place, const BoardPath& path, BoardFileId file,
                                    std::span<Entry> table) {
    std::span<std::uint8_t> bytes;
    if (!table.empty()) bytes = {table.front().data(), table.size() * Entry::size};
    return read_whole_table(place, path, file, bytes);
}

}  // namespace corvale
