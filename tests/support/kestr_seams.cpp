#include "support/kestr_seams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/system_calls.h"

namespace corvale::testing {
namespace {

using platform::system_calls;

// kestr's sharing markers lie at 2^62 and above; data regions lie below.
constexpr off_t sharing_markers = off_t{1} << 62;

struct Settings {
    long stop_at_write = 0;  // 0: never
    bool halfway = false;
    long fail_from_write = 0;  // 0: never
    bool no_exclusion = false;
    unsigned read_wait_ms = 0;
};

Settings settings;
long writes_seen = 0;
platform::LocalDateTime fixed_moment;

// The entries the seams pass their calls on to: the table as it stood when
// the seams went in.
platform::SystemCalls next;

// The variable's value as a whole non-negative number, or -1.
long environment_number(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    return (errno == 0 && *end == '\0' && value >= 0) ? value : -1;
}

bool is_file_descriptor(int fd) { return fd > 2; }

platform::LocalDateTime fixed_clock() { return fixed_moment; }

// Counts the write and, when it is the one to stop at, ends the process
// after letting the chosen part of its bytes out.
void stop_if_due(int fd, const void* buffer, size_t count, off_t offset, bool positioned) {
    if (settings.stop_at_write <= 0 || !is_file_descriptor(fd) || writes_seen != settings.stop_at_write) return;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    const size_t allowed = settings.halfway ? count / 2 : 0;
    while (done < allowed) {
        const ssize_t n = positioned ? next.pwrite(fd, bytes + done, allowed - done, offset + static_cast<off_t>(done))
                                     : next.write(fd, bytes + done, allowed - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::kill(::getpid(), SIGKILL);
    ::_exit(128 + SIGKILL);
}

// From the chosen write on, every write to a file fails as a failing disk
// would.
bool fails(int fd) {
    if (settings.fail_from_write <= 0 || !is_file_descriptor(fd) || writes_seen < settings.fail_from_write) return false;
    errno = EIO;
    return true;
}

ssize_t seam_write(int fd, const void* buffer, size_t count) {
    if (is_file_descriptor(fd)) ++writes_seen;
    stop_if_due(fd, buffer, count, 0, false);
    if (fails(fd)) return -1;
    return next.write(fd, buffer, count);
}

ssize_t seam_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (is_file_descriptor(fd)) ++writes_seen;
    stop_if_due(fd, buffer, count, offset, true);
    if (fails(fd)) return -1;
    return next.pwrite(fd, buffer, count, offset);
}

bool is_region_lock_request(int command, const struct flock* lock) {
    const bool set = command == F_OFD_SETLK || command == F_SETLK;
    const bool type = lock->l_type == F_RDLCK || lock->l_type == F_WRLCK || lock->l_type == F_UNLCK;
    return set && type && lock->l_start < sharing_markers;
}

int seam_fcntl_lock(int fd, int command, struct flock* lock) {
    if (settings.no_exclusion && is_region_lock_request(command, lock)) return 0;
    return next.fcntl_lock(fd, command, lock);
}

void wait_after_read(int fd) {
    if (settings.no_exclusion && settings.read_wait_ms > 0 && is_file_descriptor(fd))
        platform::wait_ms(settings.read_wait_ms);
}

ssize_t seam_read(int fd, void* buffer, size_t count) {
    const ssize_t n = next.read(fd, buffer, count);
    const int saved = errno;
    wait_after_read(fd);
    errno = saved;
    return n;
}

ssize_t seam_pread(int fd, void* buffer, size_t count, off_t offset) {
    const ssize_t n = next.pread(fd, buffer, count, offset);
    const int saved = errno;
    wait_after_read(fd);
    errno = saved;
    return n;
}

// Puts the seam in the entry, remembering what stood there; an entry that
// already holds the seam keeps what it passes on to.
template <typename Entry>
void replace(Entry& entry, Entry& passed_on_to, Entry seam) {
    if (entry == seam) return;
    passed_on_to = entry;
    entry = seam;
}

void install_clock() {
    const char* text = std::getenv("CORVALE_TEST_CLOCK");
    if (text == nullptr) return;
    platform::LocalDateTime moment;
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &moment.year, &moment.month, &moment.day, &moment.hour,
                    &moment.minute, &moment.second) != 6)
        return;
    fixed_moment = moment;
    platform::set_clock_function(fixed_clock);
}

void install_write_faults() {
    writes_seen = 0;
    settings.stop_at_write = std::max(environment_number("CORVALE_TEST_STOP_AT_WRITE"), 0L);
    settings.halfway = environment_number("CORVALE_TEST_STOP_HALFWAY") > 0;
    settings.fail_from_write = std::max(environment_number("CORVALE_TEST_FAIL_FROM_WRITE"), 0L);
    if (settings.stop_at_write == 0 && settings.fail_from_write == 0) return;
    platform::SystemCalls& table = system_calls();
    replace(table.write, next.write, seam_write);
    replace(table.pwrite, next.pwrite, seam_pwrite);
}

void install_no_exclusion() {
    const long window = environment_number("CORVALE_TEST_NO_EXCLUSION");
    settings.no_exclusion = window >= 0;
    settings.read_wait_ms = window > 0 ? static_cast<unsigned>(window) : 0;
    if (!settings.no_exclusion) return;
    platform::SystemCalls& table = system_calls();
    replace(table.fcntl_lock, next.fcntl_lock, seam_fcntl_lock);
    replace(table.read, next.read, seam_read);
    replace(table.pread, next.pread, seam_pread);
}

}  // namespace

void install_kestr_test_seams() {
    install_clock();
    install_write_faults();
    install_no_exclusion();
}

}  // namespace corvale::testing
