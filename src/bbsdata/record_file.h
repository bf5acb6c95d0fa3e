// The discipline every board record file follows: paths under the board
// directory, shared opens that create a missing file, record counts, and
// record transfers that close, reopen and try again when one fails.
#pragma once

#include <cstdint>

#include "fileio/shared_file.h"

namespace corvale {

// A transfer that keeps failing is given up after this many attempts; each
// attempt may already have waited a minute for its lock.
inline constexpr int record_attempt_limit = 10;

// The board's main directory, copied from SYSDAT2.DAT before each recipient:
// the start of the path of SYSDAT1.DAT and of every file under MWORK.
inline constexpr std::size_t bbs_dir_size = 81;  // at most 80 characters
extern char bbs_dir[bbs_dir_size];

// Board paths hold at most 81 characters and the NUL.
inline constexpr std::size_t board_path_size = 82;

struct BoardPath {
    char text[board_path_size];
};

// Formats a board path. A path that does not fit is refused through the fatal
// reporter, never cut: a cut path would name another file.
void format_board_path(BoardPath& path, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum class Transfer { read, write };

// Whether a transfer takes its own region lock, or runs inside a region
// that its caller already holds on the same handle.
enum class Locking { own_lock, held_by_caller };

// One transfer of size bytes at the stream's position, under its own region
// lock unless the caller holds one; true when the whole block moved.
bool transfer_block(Stream* stream, Transfer direction, void* buffer, std::uint16_t size,
                    Locking locking = Locking::own_lock);

// Opens a record file shared, creating it empty when it does not exist (an
// existing file is never truncated). Null only when the file can neither be
// opened nor created. While board files are read-only it opens "rb" and
// never creates: a missing file gives null.
StreamPtr open_or_create(const char* path);

// Read-only access for the sysop's tools: while set, every board file is
// opened "rb" with deny none (kept-open files, one-shot files and whole-file
// tables alike) and no missing file is created.
void set_board_files_read_only(bool read_only);
bool board_files_read_only();

// The paths of the files under MWORK: bbs_dir\MWORK\NAME, and for a
// conference's files bbs_dir\MWORK\M####.EXT.
void format_mwork_path(BoardPath& path, const char* file_name);
void format_conference_path(BoardPath& path, std::int16_t conference, const char* extension);

// Ends the run with "Disk read error: NAME" or "Disk write error: NAME".
[[noreturn]] void report_disk_error(Transfer direction, const char* name);

// A region of one open handle locked across several transfers, so that a
// record is read, changed and written back with no other poster's write in
// between. Region locks belong to the open handle and do not nest: an unlock
// inside the region would release all of it, a lock through another open of
// the same file would conflict with it, and closing the handle drops it. So
// the transfers inside take no lock of their own, use the holding handle,
// and a failed one is tried again on that handle, never after a reopen.
class HeldRegion {
public:
    HeldRegion() = default;
    ~HeldRegion() { release(); }
    HeldRegion(const HeldRegion&) = delete;
    HeldRegion& operator=(const HeldRegion&) = delete;

    // Locks [position, position + length) on stream under the one-minute
    // retry; false when it was refused throughout. True without a lock where
    // transfers take none (no SHARE, a file system without byte-range locks)
    // and while the test seam has switched the exclusion off.
    bool take(Stream* stream, std::int32_t position, std::uint32_t length);
    void release();

    // How a transfer inside the region locks: not at all while it is held.
    Locking locking() const { return held_ ? Locking::held_by_caller : Locking::own_lock; }

    // Runs attempt(stream, locking) on the holding handle until it reports
    // success; after record_attempt_limit failures the run ends with NAME's
    // disk error.
    template <typename Attempt>
    void attempts(Transfer direction, const char* name, Attempt attempt) {
        for (int tried = 0; tried < record_attempt_limit; ++tried)
            if (attempt(stream_, locking())) return;
        report_disk_error(direction, name);
    }

private:
    Stream* stream_ = nullptr;
    std::int32_t position_ = 0;
    std::uint32_t length_ = 0;
    bool held_ = false;
};

// Between a counter's read and its write: nothing, unless the test seam that
// switches the exclusion off asks for a wider window there.
void widen_counter_window();

// Record n's byte position: (n - 1) x size in 32 bits, n taken with its sign.
inline std::int32_t record_position(std::int16_t n, std::int32_t size) {
    return (static_cast<std::int32_t>(n) - 1) * size;
}

// A kept-open record file: one handle held from its open until it is closed,
// serving any number of record transfers.
class RecordFile {
public:
    // name: as the file is named in its messages ("MCONF.DAT",
    // "Conference PTR file"). file_name: the name under MWORK, or for a
    // per-conference file its extension ("PTR").
    RecordFile(const char* name, const char* file_name, bool per_conference, std::uint16_t record_size);
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    void open();                         // the board-wide files
    void open(std::int16_t conference);  // the per-conference files; remembered for reopens
    void close();
    void reopen();  // close, then open again (with the remembered conference)

    bool is_open() const { return handle_ != nullptr; }
    Stream* stream() const { return handle_.get(); }
    const char* name() const { return name_; }
    const char* file_name() const { return file_name_; }
    std::uint16_t record_size() const { return record_size_; }
    std::int16_t conference() const { return conference_; }
    // The file's path, with the remembered conference for a per-conference file.
    void format_path(BoardPath& path) const;

    // Whole records in the file, and the same cut to 16 bits as record
    // numbers are.
    std::int32_t whole_records() const;
    std::int16_t count() const { return static_cast<std::int16_t>(whole_records()); }

    // Record n (from 1) between the file and buffer, which holds record_size bytes.
    void read_record(std::int16_t n, void* buffer);
    void write_record(std::int16_t n, const void* buffer);

    // Locks length bytes at position on this file's handle across several
    // transfers, under the one-minute retry; a region refused throughout ends
    // the run with "Record locked by another node for over a minute: NAME".
    void hold(HeldRegion& region, std::int32_t position, std::uint32_t length);
    void hold_record(HeldRegion& region, std::int16_t n) {
        hold(region, record_position(n, record_size_), record_size_);
    }
    // Record n moved inside a region held on this file's handle.
    void read_record_held(HeldRegion& region, std::int16_t n, void* buffer);
    void write_record_held(HeldRegion& region, std::int16_t n, const void* buffer);

    // Record n read into buffer, changed by change() and written back, under
    // one region lock on the record held across both transfers.
    template <typename Change>
    void update_record(std::int16_t n, void* buffer, Change change) {
        HeldRegion region;
        hold_record(region, n);
        read_record_held(region, n, buffer);
        change();
        widen_counter_window();
        write_record_held(region, n, buffer);
    }

    // Runs attempt(stream) until it reports success, reopening the file
    // before every attempt but the first; after record_attempt_limit failed
    // attempts the run ends with the file's disk error.
    template <typename Attempt>
    void attempts(Transfer direction, Attempt attempt) {
        for (int tried = 0; tried < record_attempt_limit; ++tried) {
            if (tried > 0) reopen();
            if (attempt(stream())) return;
        }
        report_disk_error(direction, name_);
    }

    // Closes every kept-open record file of the program.
    static void close_all();

private:
    void open_path();

    const char* name_;
    const char* file_name_;
    bool per_conference_;
    std::uint16_t record_size_;
    std::int16_t conference_ = 0;
    StreamPtr handle_;
    RecordFile* next_;
    static RecordFile* first_;
};

// Seeks to position and transfers one block there.
bool transfer_at(Stream* stream, std::int32_t position, Transfer direction, void* buffer,
                 std::uint16_t size, Locking locking = Locking::own_lock);

inline constexpr std::uint16_t one_shot_record_size = 256;

// A one-shot record file: opened, its 256-byte record moved at its start,
// closed. Never created: a missing file ends the run with
// "Unable to open: NAME".
void transfer_one_shot(const char* path, const char* name, Transfer direction, void* record);

// A one-shot record file's record read, changed by change() and written back
// under one region lock over its 256 bytes held across both transfers.
void update_one_shot(const char* path, const char* name, void* record, void (*change)());

// A whole-file table: count entries of entry_size bytes read in one transfer.
// Fewer entries end the run with "Disk read error: NAME".
void read_whole_table(const char* path, const char* name, void* table, std::uint16_t entry_size,
                      std::uint16_t count);

// Closes every board file the program holds open.
void close_board_files();

}  // namespace corvale
