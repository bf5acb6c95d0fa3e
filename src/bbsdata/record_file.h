// SPDX-License-Identifier: MIT
// The discipline every board record file follows: paths under the board
// directory, shared opens that create a missing file, record counts, record
// transfers that close, reopen and try again when one fails, and regions held
// locked across several transfers.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "bbsdata/failure.h"
#include "fileio/shared_file.h"

namespace corvale {

// A transfer that keeps failing is given up after this many attempts; each
// attempt may already have waited a minute for its lock.
inline constexpr int record_attempt_limit = 10;

// The largest single transfer of a read of a whole region.
inline constexpr std::uint32_t large_transfer = 1u << 20;

// The board's main directory holds at most 80 characters and its NUL.
inline constexpr std::size_t bbs_dir_size = 81;

// Board paths hold at most 81 characters and the NUL.
inline constexpr std::size_t board_path_size = 82;

struct BoardPath {
    char text[board_path_size] = "";
};

// Formats a board path. A path that does not fit is refused, never cut: a
// cut path would name another file.
void format_board_path(BoardPath& path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Everything a poster waits for while it holds a region shares one budget,
// hold_budget_us (fileio/shared_file.h), well under the minute that a node
// waiting on the region will wait: a live holder lets go before its waiters
// give up.

// The regions a poster holds, and the budget its waits draw on meanwhile.
class Holding {
public:
    // Null while nothing is held: a wait may then take its whole minute.
    WaitBudget* budget() { return regions_ > 0 ? &budget_ : nullptr; }
    void begin() {
        if (regions_++ == 0) budget_ = WaitBudget(hold_budget_us);
    }
    void end() { --regions_; }

private:
    int regions_ = 0;
    WaitBudget budget_{hold_budget_us};
};

// Where the board is and how its files are opened:
// - the main directory, copied from SYSDAT2.DAT before each recipient; it
//   starts the paths of SYSDAT1.DAT and of every file under MWORK;
// - whether the files are only read, as the sysop's tools read them: every
//   open "rb" deny none, nothing created;
// - whether region locks work there, and the retries' generator;
// - what the poster holds.
struct BoardPlace {
    char bbs_dir[bbs_dir_size] = "";
    bool read_only = false;
    FileAccess access;
    Holding holding;

    // bbs_dir\MWORK\NAME, and for a conference's files bbs_dir\MWORK\M####.EXT.
    void format_mwork_path(BoardPath& path, const char* file_name) const;
    void format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const;
};

enum class Transfer { read, write };

// How one attempt at a transfer ended: true when every byte moved, false when
// the file ended first, or the error of the call that failed.
using AttemptResult = IoResult<bool>;

// How a record file is opened. A kept-open file is created empty when it does
// not exist (an existing file is never truncated); a system file never is.
enum class Creation { create_missing, existing_only };

// What an open is for: a file only read is opened read-only, which takes
// fewer of the sharing checks a writer makes.
enum class FileUse { reading_and_writing, reading };

// Record n's byte position: (n - 1) x size in 32 bits, n taken with its sign.
inline std::int32_t record_position(std::int16_t n, std::int32_t size) {
    return (static_cast<std::int32_t>(n) - 1) * size;
}

// A record layout as the record files move it: a byte array of its size.
template <typename Layout>
concept RecordLayout = requires(Layout record) {
    { record.data() } -> std::same_as<std::uint8_t*>;
    Layout::size;
} && sizeof(Layout) == Layout::size && std::is_trivially_copyable_v<Layout>;

template <typename Layout>
std::span<std::uint8_t> bytes_of(Layout& record) {
    return {record.data(), Layout::size};
}
template <typename Layout>
std::span<const std::uint8_t> bytes_of(const Layout& record) {
    return {record.data(), Layout::size};
}

class HeldRegion;

// True when error is the EINTR of a wait that a stop signal cut short while
// a copy held the signal (fileio/shared_file.h).
bool wait_cut_by_stop(int error);

// One board file and its handle: the discipline every record file shares.
// Plain transfers take their own region lock on exactly their bytes; a
// transfer that fails is tried again after the file is closed and opened
// anew. While a region of the file is held, every transfer goes through the
// region, and a plain transfer stops the program: its own unlock would
// release the held lock. The typed files below give the transfers their
// record layouts.
class BoardFileHandle {
public:
    BoardFileHandle(BoardPlace& place, BoardFileId file, Creation creation);
    BoardFileHandle(const BoardFileHandle&) = delete;
    BoardFileHandle& operator=(const BoardFileHandle&) = delete;

    // Opens the file at path shared. A file that can neither be opened nor
    // (when missing and allowed) created ends the run with its open failure.
    // The path is remembered for reopens, and for a conference's file its
    // number too.
    void open(const BoardPath& path, std::int16_t conference = 0, FileUse use = FileUse::reading_and_writing);
    // Opens the file at path shared when it exists; false, with nothing
    // created, when it does not. A reopen for a retry creates nothing either.
    // A file there that cannot be opened ends the run as open does.
    [[nodiscard]] bool open_if_present(const BoardPath& path, FileUse use = FileUse::reading_and_writing);
    void close();

    bool is_open() const { return handle_ != nullptr; }
    BoardFileId file() const { return file_; }
    const char* name() const { return board_file_name(file_); }
    std::int16_t conference() const { return conference_; }
    const BoardPath& path() const { return path_; }

    // The file's length, asked of the file; one that cannot be had is asked
    // again, then ends the run with the file's read error.
    [[nodiscard]] std::int64_t length() const;
    // The file's length as the open found it.
    [[nodiscard]] std::int64_t length_at_open() const;

    // Locks [position, position + length) across several transfers; see
    // HeldRegion. A region refused throughout the one-minute retry ends the
    // run with the file's record_locked failure.
    [[nodiscard]] HeldRegion hold(std::int32_t position, std::uint32_t length);

    // The failure of this file, with its path.
    [[nodiscard]] Failure failure(FailureKind kind) const;

    // bytes.size() bytes at position, read in transfers of up to
    // large_transfer under one shared lock on exactly those bytes, which
    // keeps writers out for the moment of the read. An attempt that fails is
    // tried again as any transfer of the file is.
    void read_region(std::int32_t position, std::span<std::uint8_t> bytes);

protected:
    // size bytes at position, under their own region lock.
    void read_bytes(std::int32_t position, std::span<std::uint8_t> bytes);
    void write_bytes(std::int32_t position, std::span<const std::uint8_t> bytes);

    // Runs attempt(stream, lock) until it reports success; lock tells the
    // attempt's transfers whether to take their own region locks. Between
    // attempts the file is reopened, unless a region of it is held: closing
    // would drop the held lock, so the holding handle is tried again as it
    // is. After record_attempt_limit failures the run ends with the file's
    // disk error.
    // An attempt gives an AttemptResult. The failure carries the errno of
    // the last attempt (0 when it found the file too short, which no call
    // reports). A lock wait that a stop signal cut short is not tried again.
    template <typename Attempt>
    void attempts(Transfer direction, Attempt attempt) {
        int error = 0;
        for (int tried = 0; tried < record_attempt_limit && !wait_cut_by_stop(error); ++tried) {
            if (tried > 0 && held_regions_ == 0) reopen();
            const AttemptResult whole = attempt(handle_.get(), held_regions_ == 0);
            if (whole && whole.value()) return;
            error = whole ? 0 : whole.error().error;
        }
        throw_disk_error(direction, error);
    }

    // What the waits of a transfer on this file draw on: the poster's hold
    // budget while it holds any region, else nothing shared.
    WaitBudget* wait_budget() const { return place_.holding.budget(); }
    FileAccess& access() const { return place_.access; }

private:
    friend class HeldRegion;
    void reopen();
    // Reads for bytes of uint8_t, writes for bytes of const uint8_t.
    template <typename Byte>
    void transfer_bytes(std::int32_t position, std::span<Byte> bytes);
    [[noreturn]] void throw_disk_error(Transfer direction, int error) const;
    // A lock refused because the hold budget ran out, not for a minute.
    bool hold_budget_spent() const;
    // Stops the program when a plain transfer is asked for inside a held
    // region: a broken invariant, not a board's fault.
    void check_not_held() const;

    BoardPlace& place_;
    BoardFileId file_;
    Creation creation_;
    bool creates_ = true;  // false for a file opened only if present
    BoardPath path_;
    std::int16_t conference_ = 0;
    FileUse use_ = FileUse::reading_and_writing;
    StreamPtr handle_;
    int held_regions_ = 0;
};

// A region of one open board file locked across several transfers, so that
// a record is read, changed and written back with no other poster's write in
// between. Region locks belong to the open handle and do not nest: an unlock
// inside the region would release all of it, a lock through another open of
// the same file would conflict with it, and closing the handle drops it. So
// while it is held the transfers inside take no lock of their own, use the
// holding handle, and a failed one is tried again on that handle, never after
// a reopen. Every transfer through it lies inside it. The lock is released
// when the region goes out of scope.
class HeldRegion {
public:
    ~HeldRegion();
    HeldRegion(const HeldRegion&) = delete;
    HeldRegion& operator=(const HeldRegion&) = delete;

    void read(std::int32_t position, std::span<std::uint8_t> bytes);
    void write(std::int32_t position, std::span<const std::uint8_t> bytes);

    template <RecordLayout Layout>
    void read_record(std::int16_t n, Layout& record) {
        read(record_position(n, Layout::size), bytes_of(record));
    }
    template <RecordLayout Layout>
    void write_record(std::int16_t n, const Layout& record) {
        write(record_position(n, Layout::size), bytes_of(record));
    }

private:
    friend class BoardFileHandle;
    HeldRegion(BoardFileHandle& file, std::int32_t position, std::uint32_t length);
    // A transfer outside the region would go unlocked: a broken invariant.
    void check_inside(std::int32_t position, std::size_t size) const;

    BoardFileHandle& file_;
    std::int32_t position_;
    std::uint32_t length_;
    bool locked_ = false;
};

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

    [[nodiscard]] HeldRegion hold_record(std::int16_t n) { return hold(record_position(n, Layout::size), Layout::size); }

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
void transfer_one_shot(BoardPlace& place, const BoardPath& path, BoardFileId file, Transfer direction,
                       Layout& record) {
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

// A whole-file table, read in one transfer: as many entries as the table
// holds. Fewer end the run with the file's read error. A missing file is not
// created: false, with nothing read.
[[nodiscard]] bool read_whole_table(BoardPlace& place, const BoardPath& path, BoardFileId file,
                                    std::span<std::uint8_t> table);

template <RecordLayout Entry>
[[nodiscard]] bool read_whole_table(BoardPlace& place, const BoardPath& path, BoardFileId file,
                                    std::span<Entry> table) {
    std::span<std::uint8_t> bytes;
    if (!table.empty()) bytes = {table.front().data(), table.size() * Entry::size};
    return read_whole_table(place, path, file, bytes);
}

}  // namespace corvale
