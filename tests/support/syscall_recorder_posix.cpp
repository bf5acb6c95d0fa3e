// SPDX-License-Identifier: MIT
// The recorder's entries in the POSIX call table.
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "support/clock_seams.h"
#include "support/syscall_recorder.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

// Data regions have 32-bit offsets and lengths; the sharing markers lie far
// above them.
bool is_data_region(int command, const struct flock* lock) {
    // Other commands, such as the query F_OFD_GETLK, do not count either and are passed on
    // unrecorded.
    return (command == F_OFD_SETLK || command == F_OFD_SETLKW) && lock->l_start < (off_t{1} << 32);
}

CallKind kind_of(const struct flock* lock) {
    if (lock->l_type == F_UNLCK) return CallKind::unlock;
    return lock->l_type == F_RDLCK ? CallKind::read_lock : CallKind::write_lock;
}

}  // namespace

// The table holds plain function pointers, so the entries are static and reach the recorder
// through active_, which must be set whenever one of them runs.
struct SystemCallRecorder::Entries {
    static SystemCallRecorder& active() { return *active_; }

    static int open(const char* path, int flags, mode_t mode) {
        // Counted before the attempt, so an open that fails is in opens and opened as well; only a
        // successful one gives its descriptor a name.
        ++active().opens;
        active().opened.emplace_back(path);
        if ((flags & O_CREAT) != 0 && active().before_create) active().before_create(path);
        const int fd = active().next_.open(path, flags, mode);
        if (fd >= 0) active().opened_file(fd, path);
        return fd;
    }

    static int fcntl_lock(int fd, int command, struct flock* lock) {
        if (!is_data_region(command, lock)) return active().next_.fcntl_lock(fd, command, lock);
        const Call call{kind_of(lock), lock->l_start, lock->l_len, active().file_of(fd)};
        // An unlock is never refused. A refused blocking request returns EAGAIN at once too,
        // without playing out a wait.
        if (call.kind != CallKind::unlock && active().refuse && active().refuse(call)) {
            errno = EAGAIN;
            return -1;
        }
        // A blocking request is not recorded here itself. This same function is handed over for
        // the tries, so one made through it with F_OFD_SETLK meets the refuse hook again and is
        // recorded below once granted.
        if (command == F_OFD_SETLKW)
            return play_out_blocking_lock(fd, lock, fcntl_lock,
                                          [](std::int64_t slice) { wait(static_cast<unsigned>(slice)); });
        const int result = active().next_.fcntl_lock(fd, command, lock);
        if (result == 0) active().calls.push_back(call);
        return result;
    }

    // A transfer the test fails is not passed on.
    static bool fails(const Call& transfer) {
        if (!active().fails(transfer)) return false;
        errno = EIO;
        return true;
    }

    // Asked of the system directly: the platform makes no seek, so the
    // table has none.
    static long long position_of(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

    static ssize_t read(int fd, void* buffer, size_t count) {
        // The position is taken before the read moves it. On a pipe lseek fails, and the call's
        // start is -1.
        const Call call{CallKind::read, position_of(fd), static_cast<long long>(count), active().file_of(fd), false};
        if (fails(call)) return -1;
        // Recorded before the transfer, so the length is what the system was asked for, not what
        // came back. If shorten answers 100 for 512 bytes, the call has length 100; an answer of 0
        // looks to the caller like the end of the file.
        return active().next_.read(fd, buffer, active().allowed(call, count));
    }

    static ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
        const Call call{CallKind::read, offset, static_cast<long long>(count), active().file_of(fd)};
        if (fails(call)) return -1;
        return active().next_.pread(fd, buffer, active().allowed(call, count), offset);
    }

    static ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
        const Call call{CallKind::write, offset, static_cast<long long>(count), active().file_of(fd)};
        if (fails(call)) return -1;
        // A shortened write returns the smaller count, as a short write from the system would; the
        // caller's next call for the rest comes through here again with its own offset.
        return active().next_.pwrite(fd, buffer, active().allowed(call, count), offset);
    }

    static int fstat(int fd, struct stat* status) {
        // A descriptor that was not opened through this table reaches the hook as an empty name.
        if (active().fail_status && active().fail_status(active().file_of(fd))) {
            errno = EIO;
            return -1;
        }
        return active().next_.fstat(fd, status);
    }

    static int lstat(const char* path, struct stat* status) {
        // EIO rather than ENOENT, so that the failure cannot pass for a missing file.
        if (active().fail_look_ups) {
            errno = EIO;
            return -1;
        }
        return active().next_.lstat(path, status);
    }

    static DIR* opendir(const char* path) {
        if (active().fail_look_ups) {
            errno = EIO;
            return nullptr;
        }
        return active().next_.opendir(path);
    }

    // As the nanosleep entry, through waits_at_once.
    static void wait(unsigned microseconds) { active().waited(microseconds); }
};

// next_ is copied from the table before any entry is replaced, so passing a call on does not lead
// back into Entries.
SystemCallRecorder::SystemCallRecorder() : next_(platform::system_calls()) {
    // Thrown before active_ is changed. The destructor does not run for an object whose
    // constructor threw, so the first recorder stays active.
    if (active_ != nullptr) throw std::logic_error("a system-call recorder is already installed");
    active_ = this;
    platform::SystemCalls& table = platform::system_calls();
    table.open = Entries::open;
    table.fcntl_lock = Entries::fcntl_lock;
    table.read = Entries::read;
    table.pread = Entries::pread;
    table.pwrite = Entries::pwrite;
    table.fstat = Entries::fstat;
    table.lstat = Entries::lstat;
    table.opendir = Entries::opendir;
    // Waits and clocks are replaced together: a wait here only moves the virtual clock, so a
    // timeout measured on the real one would see no time pass.
    table.nanosleep = waits_at_once<Entries::wait>;
    table.clock_gettime = virtual_clock_gettime;
    table.timer_settime = recording_timer_settime;
}

}  // namespace corvale::testing
