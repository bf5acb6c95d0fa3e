// SPDX-License-Identifier: MIT
// Unbuffered board-file handles with DOS sharing modes and region locks.
//
// Every transfer goes straight to the file, so a record written under a region
// lock is in the file before the lock is released, and no stale bytes are read
// after another node's write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_result.h"

namespace corvale::platform {

// How a board file is opened. Every mode that writes also reads: a shared
// marker lock needs read access.
enum class OpenMode {
    read,                 // an existing file, for reading
    read_write,           // an existing file, for reading and writing
    replace,              // a file created or emptied, for reading and writing
    read_write_creating,  // an existing file kept as it is, or a missing one created
};

enum class ShareMode {
    deny_none,   // others may read and write
    deny_write,  // others may only read
};

// How a wait for a region lock ended, where it did not fail (a request that
// failed for another reason, or no timer to be had).
enum class LockWait {
    locked,
    timed_out,    // its time was up with the region still held by another
    interrupted,  // a signal other than the deadline's came: the caller decides
};

// What a region lock excludes: a shared lock keeps writers out and lets other
// readers in; an exclusive one keeps everybody out. By default a handle that
// can write locks exclusively, a read-only one shared.
enum class LockKind { for_handle, shared, exclusive };

enum class SeekFrom { start, current, end };

// A file's last-write time and date as DOS packs them.
struct DosStamp {
    std::uint16_t time = 0;  // bits 0-4 seconds/2, 5-10 minutes, 11-15 hours
    std::uint16_t date = 0;  // bits 0-4 day, 5-8 month, 9-15 years since 1980
};

class BoardFile {
public:
    // Opens in the given mode; replace truncates only after the sharing
    // check has passed. A failed open gives the reason and the errno of the
    // call that failed; a sharing refusal gives EAGAIN. read_write_creating
    // never truncates a file that exists (another node may have created it
    // since a read_write open found nothing).
    //
    // The sharing check honours our own deny-write opens and those that DOS
    // nodes under DOSBox-X announce on the file. A DOS region lock run to end
    // of file reaches the bytes the check uses without being a sharing mode:
    // the open goes ahead (a truncating one is refused) and the check is
    // finished by the handle's first region lock.
    static IoResult<std::unique_ptr<BoardFile>> open(const char* dos_name, OpenMode mode, ShareMode share);

    ~BoardFile();
    BoardFile(const BoardFile&) = delete;
    BoardFile& operator=(const BoardFile&) = delete;

    // Transfer up to count bytes at the current position, which the bytes
    // moved move on; the result is their number (fewer at end of file), or
    // the error of the call that failed. Positioned transfers: the position
    // is the handle's own, so setting and asking it costs no call to the
    // system.
    IoResult<std::size_t> read(void* buffer, std::size_t count);
    IoResult<std::size_t> write(const void* buffer, std::size_t count);

    // The new position; EINVAL for one below 0.
    IoResult<std::int64_t> seek(std::int64_t offset, SeekFrom from);
    std::int64_t tell() const { return position_; }
    IoResult<std::int64_t> length() const;  // asked of the file, not cached
    // The file's length as the open found it.
    std::int64_t length_at_open() const { return length_at_open_; }

    // Region lock on exactly [offset, offset + length), never to end of file.
    // A read-only handle can only lock shared. An empty region is locked and
    // unlocked without a request. Refused while a region lock still keeps the
    // open's sharing check from finishing, or when finishing it finds the
    // file held against this open (both refused, with EAGAIN or EACCES). A
    // request that fails for another reason fails with its errno.
    IoResult<Done> lock(std::int64_t offset, std::uint32_t length, LockKind kind = LockKind::for_handle);
    IoResult<Done> unlock(std::int64_t offset, std::uint32_t length);
    // The same lock, waited for in the system until another's lock on the
    // region goes or microseconds have passed. No thread is left behind.
    IoResult<LockWait> wait_for_lock(std::int64_t offset, std::uint32_t length, LockKind kind,
                                     std::int64_t microseconds);

    // Who holds a lock on the region that this handle's lock of that kind
    // would wait for, as the system tells: e.g. "held by process 4711
    // (dosbox-x)", "held by another process" for a lock that belongs to an
    // open file rather than a process; empty when none is found.
    std::string holder_of(std::int64_t offset, std::uint32_t length, LockKind kind) const;

    // The DOS name the file was opened by.
    const std::string& dos_name() const { return dos_name_; }

    bool can_write() const { return can_write_; }
    // True when this open made the file.
    bool created() const { return created_; }
    // Gives the file the permission bits and, where the process may, the
    // group of the file at reference_dos_name, not the runner's umask; fails
    // with the errno of the look-up, the look or the setting that failed.
    IoResult<Done> take_permissions_of(const char* reference_dos_name);
    int descriptor() const { return fd_; }

    IoResult<DosStamp> get_stamp() const;
    IoResult<Done> set_stamp(DosStamp stamp);

private:
    BoardFile(int fd, bool can_write, ShareMode share, bool sharing_settled)
        : fd_(fd), can_write_(can_write), share_(share), sharing_settled_(sharing_settled) {}
    bool settle_sharing();
    int fd_;
    bool can_write_;
    ShareMode share_;
    bool sharing_settled_;
    std::int64_t position_ = 0;
    std::int64_t length_at_open_ = 0;
    bool created_ = false;
    std::string dos_name_;
};

// The SHARE installation check: FFh where region locks work on the file
// system that holds the board's directory (a DOS or host path), 00h where
// they do not. A file system without byte-range locks is what matters, not
// the one of /tmp or of the working directory. The probe locks a file in
// that directory: an anonymous one, or where there are none a scratch file
// "kestr-lock-probe.PID" made for it and removed at once. The lock is probed again
// until it works, at most share_check_probes times, and the last probe's
// answer stands: 00h when it found the directory missing or lock requests
// unsupported (EINVAL, EOPNOTSUPP, ENOLCK, ENOSYS, EOVERFLOW), FFh when
// locks worked or the probe failed for another reason.
inline constexpr int share_check_probes = 10;
[[nodiscard]] std::uint8_t share_installation_check(const char* board_directory);

}  // namespace corvale::platform
