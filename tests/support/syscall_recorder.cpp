// SPDX-License-Identifier: MIT
#include "support/syscall_recorder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// The entries put into the table are static functions and get no object, so they find the recorder
// through this pointer.
SystemCallRecorder* SystemCallRecorder::active_ = nullptr;

// guard_ and next_ both copy the table before the body changes it: the first to put it back, the
// second to pass calls on without coming round to these entries again. If the check below throws,
// guard_ restores a table that has not been touched.
SystemCallRecorder::SystemCallRecorder() : next_(platform::system_calls()) {
    if (active_ != nullptr) throw std::logic_error("a system-call recorder is already installed");
    active_ = this;
    platform::SystemCalls& table = platform::system_calls();
    table.open = open;
    table.fcntl_lock = fcntl_lock;
    table.read = read;
    table.pread = pread;
    table.pwrite = pwrite;
    table.nanosleep = waits_at_once<wait>;
    table.clock_gettime = virtual_clock_gettime;
    // Notes the time a deadline timer is armed for, which play_out_blocking_lock takes as the
    // length of its wait.
    table.timer_settime = recording_timer_settime;
}

// The table itself is put back just after this body, when guard_ is destroyed.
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

// Wait numbers passed to on_wait start from 1 again, but the virtual clock is not set back.
void SystemCallRecorder::clear() {
    calls.clear();
    opens = 0;
    waits = 0;
    waited_us = 0;
    longest_wait_us = 0;
}

// Counted before the call is made, so an open that fails counts too.
int SystemCallRecorder::open(const char* path, int flags, mode_t mode) {
    ++active_->opens;
    return active_->next_.open(path, flags, mode);
}

// A waiting request is played out by calling this function again with F_OFD_SETLK, so refuse is
// asked anew at each look and the grant is recorded once, by the inner call. With the timer at
// 10,000 us and the region held throughout, there are waits of 4,000, 4,000 and 2,000 us, then
// EINTR.
int SystemCallRecorder::fcntl_lock(int fd, int command, struct flock* lock) {
    if (!is_data_region(command, lock)) return active_->next_.fcntl_lock(fd, command, lock);
    const Call call{kind_of(lock), lock->l_start, lock->l_len};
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

// The bytes the test lets through, recorded as the call's length.
std::size_t SystemCallRecorder::allowed(CallKind kind, long long position, size_t count) {
    Call call{kind, position, static_cast<long long>(count)};
    // shorten sees the full count, and its answer is capped at that. A pwrite of 100 bytes
    // shortened to 60 is recorded and passed on as 60, even if the system then moves fewer or
    // fails.
    if (active_->shorten) call.length = static_cast<long long>(std::min(count, active_->shorten(call)));
    active_->calls.push_back(call);
    return static_cast<std::size_t>(call.length);
}

// Asked of the system directly: the platform makes no seek, so the table has
// none.
long long SystemCallRecorder::position_of(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

ssize_t SystemCallRecorder::read(int fd, void* buffer, size_t count) {
    // The position is taken before the transfer moves it; on a descriptor that cannot seek, the
    // recorded start is -1.
    return active_->next_.read(fd, buffer, allowed(CallKind::read, position_of(fd), count));
}

ssize_t SystemCallRecorder::pread(int fd, void* buffer, size_t count, off_t offset) {
    return active_->next_.pread(fd, buffer, allowed(CallKind::read, offset, count), offset);
}

ssize_t SystemCallRecorder::pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    return active_->next_.pwrite(fd, buffer, allowed(CallKind::write, offset, count), offset);
}

// The clock and the counters move before the hook runs, so on_wait sees this wait as over and can
// change what the next look at a lock finds.
void SystemCallRecorder::wait(unsigned microseconds) {
    advance_virtual_clock(microseconds);
    ++active_->waits;
    active_->waited_us += microseconds;
    active_->longest_wait_us = std::max(active_->longest_wait_us, microseconds);
    if (active_->on_wait) active_->on_wait(active_->waits);
}

}  // namespace corvale::testing
