// SPDX-License-Identifier: MIT
#include "support/syscall_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/clock_seams.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

// Data regions have 32-bit offsets and lengths; the sharing markers lie far
// above them.
bool is_data_region(int command, const struct flock* lock) {
    return (command == F_OFD_SETLK || command == F_OFD_SETLKW) && lock->l_start < (off_t{1} << 32);
}

CallKind kind_of(const struct flock* lock) {
    if (lock->l_type == F_UNLCK) return CallKind::unlock;
    return lock->l_type == F_RDLCK ? CallKind::read_lock : CallKind::write_lock;
}

}  // namespace

SystemCallRecorder* SystemCallRecorder::active_ = nullptr;

SystemCallRecorder::SystemCallRecorder() : next_(platform::system_calls()) {
    if (active_ != nullptr) throw std::logic_error("a system-call recorder is already installed");
    active_ = this;
    platform::SystemCalls& table = platform::system_calls();
    table.open = open;
    table.fcntl_lock = fcntl_lock;
    table.read = read;
    table.pread = pread;
    table.pwrite = pwrite;
    table.fstat = fstat;
    table.lstat = lstat;
    table.opendir = opendir;
    table.nanosleep = waits_at_once<wait>;
    table.clock_gettime = virtual_clock_gettime;
    table.timer_settime = recording_timer_settime;
}

SystemCallRecorder::~SystemCallRecorder() { active_ = nullptr; }

std::vector<Call> SystemCallRecorder::of(std::initializer_list<CallKind> kinds) const {
    std::vector<Call> chosen;
    for (const Call& call : calls)
        if (std::find(kinds.begin(), kinds.end(), call.kind) != kinds.end()) chosen.push_back(call);
    return chosen;
}

std::vector<Call> SystemCallRecorder::locks() const {
    return of({CallKind::read_lock, CallKind::write_lock, CallKind::unlock});
}

void SystemCallRecorder::clear() {
    calls.clear();
    opens = 0;
    opened.clear();
    waits = 0;
    waited_us = 0;
    longest_wait_us = 0;
    wait_lengths.clear();
}

std::string SystemCallRecorder::file_of(int fd) const {
    return fd >= 0 && static_cast<std::size_t>(fd) < file_of_descriptor_.size()
               ? file_of_descriptor_[static_cast<std::size_t>(fd)]
               : std::string();
}

int SystemCallRecorder::open(const char* path, int flags, mode_t mode) {
    ++active_->opens;
    active_->opened.emplace_back(path);
    if ((flags & O_CREAT) != 0 && active_->before_create) active_->before_create(path);
    const int fd = active_->next_.open(path, flags, mode);
    if (fd < 0) return fd;
    std::vector<std::string>& names = active_->file_of_descriptor_;
    if (names.size() <= static_cast<std::size_t>(fd)) names.resize(static_cast<std::size_t>(fd) + 1);
    names[static_cast<std::size_t>(fd)] = std::filesystem::path(path).filename().string();
    return fd;
}

int SystemCallRecorder::fcntl_lock(int fd, int command, struct flock* lock) {
    if (!is_data_region(command, lock)) return active_->next_.fcntl_lock(fd, command, lock);
    const Call call{kind_of(lock), lock->l_start, lock->l_len, active_->file_of(fd)};
    if (call.kind != CallKind::unlock && active_->refuse && active_->refuse(call)) {
        errno = EAGAIN;
        return -1;
    }
    if (command == F_OFD_SETLKW)
        return play_out_blocking_lock(fd, lock, fcntl_lock,
                                      [](std::int64_t slice) { wait(static_cast<unsigned>(slice)); });
    const int result = active_->next_.fcntl_lock(fd, command, lock);
    if (result == 0) active_->calls.push_back(call);
    return result;
}

// A transfer the test fails is not passed on, nor recorded.
bool SystemCallRecorder::fails(const Call& transfer) {
    if (!active_->fail || !active_->fail(transfer)) return false;
    errno = EIO;
    return true;
}

// The bytes the test lets through, recorded as the call's length.
std::size_t SystemCallRecorder::allowed(Call call, size_t count) {
    if (active_->shorten) call.length = static_cast<long long>(std::min(count, active_->shorten(call)));
    active_->calls.push_back(call);
    return static_cast<std::size_t>(call.length);
}

// Asked of the system directly: the platform makes no seek, so the table has
// none.
long long SystemCallRecorder::position_of(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

ssize_t SystemCallRecorder::read(int fd, void* buffer, size_t count) {
    const Call call{CallKind::read, position_of(fd), static_cast<long long>(count), active_->file_of(fd), false};
    if (fails(call)) return -1;
    return active_->next_.read(fd, buffer, allowed(call, count));
}

ssize_t SystemCallRecorder::pread(int fd, void* buffer, size_t count, off_t offset) {
    const Call call{CallKind::read, offset, static_cast<long long>(count), active_->file_of(fd)};
    if (fails(call)) return -1;
    return active_->next_.pread(fd, buffer, allowed(call, count), offset);
}

ssize_t SystemCallRecorder::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    const Call call{CallKind::write, offset, static_cast<long long>(count), active_->file_of(fd)};
    if (fails(call)) return -1;
    return active_->next_.pwrite(fd, buffer, allowed(call, count), offset);
}

int SystemCallRecorder::fstat(int fd, struct stat* status) {
    if (active_->fail_status && active_->fail_status(active_->file_of(fd))) {
        errno = EIO;
        return -1;
    }
    return active_->next_.fstat(fd, status);
}

int SystemCallRecorder::lstat(const char* path, struct stat* status) {
    if (active_->fail_look_ups) {
        errno = EIO;
        return -1;
    }
    return active_->next_.lstat(path, status);
}

DIR* SystemCallRecorder::opendir(const char* path) {
    if (active_->fail_look_ups) {
        errno = EIO;
        return nullptr;
    }
    return active_->next_.opendir(path);
}

void SystemCallRecorder::wait(unsigned microseconds) {
    advance_virtual_clock(microseconds);
    ++active_->waits;
    active_->waited_us += microseconds;
    active_->longest_wait_us = std::max(active_->longest_wait_us, microseconds);
    active_->wait_lengths.push_back(microseconds);
    if (active_->on_wait) active_->on_wait(active_->waits);
}

}  // namespace corvale::testing
