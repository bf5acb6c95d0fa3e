// SPDX-License-Identifier: MIT
// The discipline every board record file follows: paths under the board
// directory, shared opens that create a missing file, record counts, record
// transfers that close, reopen and try again when one fails, and regions held
// locked across several transfers.
#pragma once

#include <cstdint>

#include "fileio/shared_file.h"

namespace corvale {

// A transfer that keeps failing is given up after this many attempts; each
// attempt may already have waited a minute for its lock.
inline constexpr int record_attempt_limit = 10;

// The board's main directory holds at most 80 characters and its NUL.
inline constexpr std::size_t bbs_dir_size = 81;

// Board paths hold at most 81 characters and the NUL.
inline constexpr std::size_t board_path_size = 82;

struct BoardPath {
    char text[board_path_size] = "";
};

// Formats a board path. A path that does not fit is refused through the fatal
// reporter, never cut: a cut path would name another file.
void format_board_path(BoardPath& path, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Everything a poster waits for while it holds a region shares one budget,
// well under the minute that a node waiting on the region will wait: a live
// holder lets go before its waiters give up.
inline constexpr unsigned hold_budget_us = 20'000'000;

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

// Where the board is and how its files are opened: the main directory, copied
// from SYSDAT2.DAT before each recipient (the start of the path of
// SYSDAT1.DAT and of every file under MWORK), whether the files are only
// read (the sysop's tools: every open "rb" deny none, nothing created), and
// what the poster holds.
struct BoardPlace {
    char bbs_dir[bbs_dir_size] = "";
    bool read_only = false;
    Holding holding;

    // bbs_dir\MWORK\NAME, and for a conference's files bbs_dir\MWORK\M####.EXT.
    void format_mwork_path(BoardPath& path, const char* file_name) const;
    void format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const;
};

enum class Transfer { read, write };

// Ends the run with "Disk read error: NAME" or "Disk write error: NAME".
[[noreturn]] void report_disk_error(Transfer direction, const char* name);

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

class HeldRegion;

// One board file and its handle. Plain transfers take their own region lock
// on exactly their bytes; a transfer that fails is tried again after the file
// is closed and opened anew. While a region of the file is held (HeldRegion),
// every transfer goes through the region instead, and a plain transfer stops
// the program: its own unlock would release the held lock.
class RecordFile {
public:
    // name: as the file is named in its messages ("MCONF.DAT",
    // "Conference PTR file").
    RecordFile(BoardPlace& place, const char* name, std::uint16_t record_size,
               Creation creation = Creation::create_missing);
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file at path shared; a file that can neither be opened nor
    // (when missing and allowed) created ends the run with
    // "Unable to open: NAME". The path is remembered for reopens, and for a
    // conference's file its number too.
    void open(const BoardPath& path, std::int16_t conference = 0, FileUse use = FileUse::reading_and_writing);
    void close();

    bool is_open() const { return handle_ != nullptr; }
    Stream* stream() const { return handle_.get(); }
    const char* name() const { return name_; }
    std::uint16_t record_size() const { return record_size_; }
    std::int16_t conference() const { return conference_; }
    const BoardPath& path() const { return path_; }

    // Whole records in the file, and the same cut to 16 bits as record
    // numbers are. A file whose length cannot be had ends the run with its
    // read error.
    std::int32_t whole_records() const;
    std::int16_t count() const { return static_cast<std::int16_t>(whole_records()); }
    // Whole records as the open found them.
    std::int32_t whole_records_at_open() const;

    // Record n (from 1) between the file and buffer, which holds record_size bytes.
    void read_record(std::int16_t n, void* buffer);
    void write_record(std::int16_t n, const void* buffer);
    // Record n moved in the given direction.
    void move_record(Transfer direction, std::int16_t n, void* buffer);
    // size bytes at position, under their own region lock.
    void read_at(std::int32_t position, void* buffer, std::uint16_t size);
    void write_at(std::int32_t position, const void* buffer, std::uint16_t size);

    // Runs attempt(stream, lock) until it reports success; lock tells the
    // attempt's transfers whether to take their own region locks, and
    // wait_budget() what their waits draw on. Between
    // attempts the file is reopened, unless a region of it is held: closing
    // would drop the held lock, so the holding handle is tried again as it
    // is. After record_attempt_limit failures the run ends with the file's
    // disk error.
    template <typename Attempt>
    void attempts(Transfer direction, Attempt attempt) {
        for (int tried = 0; tried < record_attempt_limit; ++tried) {
            if (tried > 0 && held_regions_ == 0) reopen();
            if (attempt(stream(), held_regions_ == 0)) return;
        }
        report_disk_error(direction, name_);
    }

    // Locks [position, position + length) across several transfers; see
    // HeldRegion. A region refused throughout the one-minute retry ends the
    // run with "Record locked by another node for over a minute: NAME".
    HeldRegion hold(std::int32_t position, std::uint32_t length);
    HeldRegion hold_record(std::int16_t n);

    // What the waits of a transfer on this file draw on: the poster's hold
    // budget while it holds any region, else nothing shared.
    WaitBudget* wait_budget() const { return place_.holding.budget(); }

    // Record n read into buffer, changed by change() and written back, under
    // one region lock on the record held across both transfers.
    template <typename Change>
    void update_record(std::int16_t n, void* buffer, Change change);

private:
    friend class HeldRegion;
    void reopen();
    void transfer_record(Transfer direction, std::int16_t n, void* buffer);
    void transfer_bytes(Transfer direction, std::int32_t position, void* buffer, std::uint16_t size);
    // Stops the program when a plain transfer is asked for inside a held region.
    void check_not_held() const;

    BoardPlace& place_;
    const char* name_;
    std::uint16_t record_size_;
    Creation creation_;
    BoardPath path_;
    std::int16_t conference_ = 0;
    FileUse use_ = FileUse::reading_and_writing;
    StreamPtr handle_;
    int held_regions_ = 0;
};

// A region of one open record file locked across several transfers, so that
// a record is read, changed and written back with no other poster's write in
// between. Region locks belong to the open handle and do not nest: an unlock
// inside the region would release all of it, a lock through another open of
// the same file would conflict with it, and closing the handle drops it. So
// while it is held the transfers inside take no lock of their own, use the
// holding handle, and a failed one is tried again on that handle, never after
// a reopen. The lock is released when the region goes out of scope.
class HeldRegion {
public:
    ~HeldRegion();
    HeldRegion(const HeldRegion&) = delete;
    HeldRegion& operator=(const HeldRegion&) = delete;

    RecordFile& file() const { return file_; }

    // Record n of the file, inside the region.
    void read_record(std::int16_t n, void* buffer);
    void write_record(std::int16_t n, const void* buffer);

    // Runs attempt(stream, lock) on the holding handle, as RecordFile::attempts.
    template <typename Attempt>
    void attempts(Transfer direction, Attempt attempt) {
        file_.attempts(direction, attempt);
    }

private:
    friend class RecordFile;
    HeldRegion(RecordFile& file, std::int32_t position, std::uint32_t length);

    RecordFile& file_;
    std::int32_t position_;
    std::uint32_t length_;
    bool locked_ = false;
};

template <typename Change>
void RecordFile::update_record(std::int16_t n, void* buffer, Change change) {
    HeldRegion region = hold_record(n);
    region.read_record(n, buffer);
    change();
    region.write_record(n, buffer);
}

// One transfer of size bytes at the stream's position, under its own region
// lock when lock is set (its waits drawing on budget, when given); true when
// the whole block moved.
bool transfer_block(Stream* stream, Transfer direction, void* buffer, std::uint16_t size, bool lock,
                    WaitBudget* budget = nullptr);

// Seeks to position and transfers one block there.
bool transfer_at(Stream* stream, std::int32_t position, Transfer direction, void* buffer, std::uint16_t size, bool lock,
                 WaitBudget* budget = nullptr);

inline constexpr std::uint16_t one_shot_record_size = 256;

// A one-shot record file: opened, its 256-byte record moved at its start,
// closed. Never created: a missing file ends the run with
// "Unable to open: NAME".
void transfer_one_shot(BoardPlace& place, const BoardPath& path, const char* name, Transfer direction, void* record);

// A one-shot record file's record read, changed by change() and written back
// under one region lock over its 256 bytes held across both transfers.
template <typename Change>
void update_one_shot(BoardPlace& place, const BoardPath& path, const char* name, void* record, Change change) {
    RecordFile file(place, name, one_shot_record_size, Creation::existing_only);
    file.open(path);
    file.update_record(1, record, change);
}

// A whole-file table: count entries of entry_size bytes read in one transfer,
// from a file created empty when missing. Fewer entries end the run with
// "Disk read error: NAME".
void read_whole_table(BoardPlace& place, const BoardPath& path, const char* name, void* table, std::uint16_t entry_size,
                      std::uint16_t count);

}  // namespace corvale
