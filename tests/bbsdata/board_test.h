// SPDX-License-Identifier: MIT
// In-process board tests: a Board whose bbs_dir is a scratch directory,
// counted waits instead of real ones, and faults that
// tests inject into the platform's system calls.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "fileio/shared_file.h"
#include "platform/clock.h"
#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/clock_seams.h"
#include "support/system_calls_guard.h"
#include "support/failure_of.h"
#include "support/virtual_clock.h"

namespace corvale::testing {

// Faults armed by a test; each counter is the number of calls still to fail.
struct Faults {
    int failed_transfers = 0;  // a read or write fails at once with EIO
    int short_reads = 0;       // a read moves half its bytes, then nothing
    int short_writes = 0;      // a write moves half its bytes, then nothing
    int writes_to_pass = 0;    // writes that go through before short_writes applies
    // Region locks on data bytes are refused until this much has been waited.
    unsigned refuse_locks_until_us = 0;
    bool ending_transfer = false;
    std::vector<std::string> opened;  // every path opened, in order
    int waits = 0;
    unsigned waited_us = 0;
    std::vector<unsigned> wait_lengths;  // microseconds of every wait, in order
    void (*after_wait)() = nullptr;      // called after every counted wait
    // Called with the host path before an open that may create the file.
    void (*before_create)(const char* path) = nullptr;
    // When set, short_reads strike only reads of the file of this name.
    std::string short_read_file;
    // Data-region locks and unlocks, reads and writes, in order, by file name:
    // "lock MCONF.DAT 0+256", "read MCONF.DAT 256", "unlock MCONF.DAT 0+256".
    std::vector<std::string> log;
    std::vector<std::string> file_of_descriptor;  // the name last opened on each descriptor
};

inline Faults faults;

inline std::string file_of(int fd) {
    return fd >= 0 && static_cast<std::size_t>(fd) < faults.file_of_descriptor.size()
               ? faults.file_of_descriptor[static_cast<std::size_t>(fd)]
               : std::string();
}

inline void log_transfer(const char* what, int fd, long long count) {
    faults.log.push_back(std::string(what) + " " + file_of(fd) + " " + std::to_string(count));
}

inline bool transfer_fails() {
    if (faults.failed_transfers == 0) return false;
    --faults.failed_transfers;
    errno = EIO;
    return true;
}

inline ssize_t faulty_pread(int fd, void* buffer, size_t count, off_t offset) {
    if (faults.ending_transfer) {
        faults.ending_transfer = false;
        return 0;
    }
    if (transfer_fails()) return -1;
    const bool struck_file = faults.short_read_file.empty() || faults.short_read_file == file_of(fd);
    if (faults.short_reads > 0 && count > 1 && struck_file) {
        --faults.short_reads;
        faults.ending_transfer = true;
        log_transfer("short read", fd, static_cast<long long>(count / 2));
        return platform::real_system_calls().pread(fd, buffer, count / 2, offset);
    }
    log_transfer("read", fd, static_cast<long long>(count));
    return platform::real_system_calls().pread(fd, buffer, count, offset);
}

inline ssize_t faulty_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (faults.ending_transfer) {
        faults.ending_transfer = false;
        return 0;
    }
    if (transfer_fails()) return -1;
    if (faults.short_writes > 0 && faults.writes_to_pass > 0) {
        --faults.writes_to_pass;
    } else if (faults.short_writes > 0 && count > 1) {
        --faults.short_writes;
        faults.ending_transfer = true;
        return platform::real_system_calls().pwrite(fd, buffer, count / 2, offset);
    }
    log_transfer("write", fd, static_cast<long long>(count));
    return platform::real_system_calls().pwrite(fd, buffer, count, offset);
}

inline void counted_wait(unsigned microseconds);

// A refused data lock fails outright; one that would wait in the system for
// another's lock is played out on the virtual clock.
inline int faulty_lock(int fd, int command, struct flock* lock) {
    const bool setting = command == F_OFD_SETLK || command == F_OFD_SETLKW;
    const bool data_lock = setting && lock->l_type != F_UNLCK && lock->l_start < (off_t{1} << 61);
    if (data_lock && faults.waited_us < faults.refuse_locks_until_us) {
        errno = EAGAIN;
        return -1;
    }
    if (data_lock && command == F_OFD_SETLKW)
        return play_out_blocking_lock(fd, lock, faulty_lock,
                                      [](std::int64_t slice) { counted_wait(static_cast<unsigned>(slice)); });
    const int result = platform::real_system_calls().fcntl_lock(fd, command, lock);
    const bool data_region = setting && lock->l_start < (off_t{1} << 61);
    if (data_region && result == 0)
        faults.log.push_back(std::string(lock->l_type == F_UNLCK ? "unlock " : "lock ") + file_of(fd) + " " +
                             std::to_string(lock->l_start) + "+" + std::to_string(lock->l_len));
    return result;
}

inline int recording_open(const char* path, int flags, mode_t mode) {
    faults.opened.emplace_back(path);
    if ((flags & O_CREAT) != 0 && faults.before_create != nullptr) faults.before_create(path);
    const int fd = platform::real_system_calls().open(path, flags, mode);
    if (fd >= 0) {
        if (faults.file_of_descriptor.size() <= static_cast<std::size_t>(fd))
            faults.file_of_descriptor.resize(static_cast<std::size_t>(fd) + 1);
        faults.file_of_descriptor[static_cast<std::size_t>(fd)] = std::filesystem::path(path).filename().string();
    }
    return fd;
}

inline void counted_wait(unsigned microseconds) {
    advance_virtual_clock(microseconds);
    ++faults.waits;
    faults.waited_us += microseconds;
    faults.wait_lengths.push_back(microseconds);
    if (faults.after_wait != nullptr) faults.after_wait();
}

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        faults = Faults{};
        std::filesystem::create_directories(dir_.file("MWORK"));
        use_bbs_dir(dir_.path());
        board.place.access.set_locks_work(true);
        platform::SystemCalls& calls = platform::system_calls();
        calls.pread = faulty_pread;
        calls.pwrite = faulty_pwrite;
        calls.fcntl_lock = faulty_lock;
        calls.open = recording_open;
        calls.nanosleep = waits_at_once<counted_wait>;
        calls.clock_gettime = virtual_clock_gettime;
        calls.timer_settime = recording_timer_settime;
    }
    void TearDown() override {
        board.close_board_files();
    }

    void use_bbs_dir(const std::string& directory) {
        ASSERT_LT(directory.size(), bbs_dir_size);
        std::snprintf(board.place.bbs_dir, bbs_dir_size, "%s", directory.c_str());
    }
    std::string mwork(const std::string& name) const { return mwork_path(dir_.path(), name); }
    int times_opened(const std::string& host_path) const {
        int times = 0;
        for (const std::string& path : faults.opened) times += path == host_path ? 1 : 0;
        return times;
    }

    TempDir dir_;
    Board board;
    SystemFiles& system = board.system;
    ConferenceFiles& conferences = board.conferences;
    UserBase& users = board.users;

private:
    platform::SystemCallsGuard calls_guard_;
};

// Bytes of seeded noise, for files whose every byte must be carried through.
inline std::vector<std::uint8_t> noise(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

}  // namespace corvale::testing
