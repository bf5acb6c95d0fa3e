// SPDX-License-Identifier: MIT
// One board file and its handle, with the discipline every board file
// follows: shared opens that create a missing file, transfers that close,
// reopen and try again when one fails, and regions held locked across
// several transfers.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "bbsdata/board_place.h"
#include "bbsdata/failure.h"
#include "fileio/shared_file.h"

namespace corvale {

// A transfer that keeps failing is given up after this many attempts; each
// attempt may already have waited a minute for its lock.
inline constexpr int record_attempt_limit = 10;

// The largest single transfer of a read of a whole region.
inline constexpr std::uint32_t large_transfer = 1u << 20;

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
}
&&sizeof(Layout) == Layout::size&& std::is_trivially_copyable_v<Layout>;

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

// A whole-file table, read in one transfer: as many entries as the table
// holds. Fewer end the run with the file's read error. A missing file is not
// created: false, with nothing read.
[[nodiscard]] bool read_whole_table(BoardPlace& place, const BoardPath& path, BoardFileId file,
                                    std::span<std::uint8_t> table);

}  // namespace corvale
