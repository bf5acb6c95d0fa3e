// SPDX-License-Identifier: MIT
#include "support/kestr_seams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/system_calls.h"
#include "support/clock_seams.h"
#include "support/virtual_clock.h"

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
    long pause_at_write = 0;  // 0: never
    int pause_signals = 1;    // the stop signals the pause waits for
    char note_path[4096] = "";
};

Settings settings;
long writes_seen = 0;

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

// Counts the write and, when it is the one to stop at, ends the process
// after letting the chosen part of its bytes out.
void stop_if_due(int fd, const void* buffer, size_t count, off_t offset) {
    if (settings.stop_at_write <= 0 || !is_file_descriptor(fd) || writes_seen != settings.stop_at_write) return;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    const size_t allowed = settings.halfway ? count / 2 : 0;
    while (done < allowed) {
        const ssize_t n = next.pwrite(fd, bytes + done, allowed - done, offset + static_cast<off_t>(done));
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
    if (settings.fail_from_write <= 0 || !is_file_descriptor(fd) || writes_seen < settings.fail_from_write)
        return false;
    errno = EIO;
    return true;
}

// Tells the test that the run has come to its known point: the note file
// appears. Made with the calls themselves, not through the table.
void leave_note() {
    if (settings.note_path[0] == '\0') return;
    const int fd = ::open(settings.note_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
}

// At the chosen write the run leaves its note and waits, up to ten seconds,
// for the test's stop signal (or two); then the write goes ahead.
void pause_if_due(int fd) {
    if (settings.pause_at_write <= 0 || !is_file_descriptor(fd) || writes_seen != settings.pause_at_write) return;
    leave_note();
    const struct timespec step = {0, 1'000'000};
    for (int i = 0; i < 10'000 && platform::stop_signals_caught() < settings.pause_signals; ++i)
        ::nanosleep(&step, nullptr);
}

ssize_t seam_pwrite(int fd, const void* buffer, size_t count, off_t offset) {
    if (is_file_descriptor(fd)) ++writes_seen;
    pause_if_due(fd);
    stop_if_due(fd, buffer, count, offset);
    if (fails(fd)) return -1;
    return next.pwrite(fd, buffer, count, offset);
}

bool is_region_lock_request(int command, const struct flock* lock) {
    const bool set = command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_SETLK;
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
    if (std::sscanf(text, "%d-%d-%d %d:%d:%d", &moment.year, &moment.month, &moment.day, &moment.hour, &moment.minute,
                    &moment.second) != 6)
        return;
    fix_clock(moment);
}

void install_write_faults() {
    writes_seen = 0;
    settings.stop_at_write = std::max(environment_number("CORVALE_TEST_STOP_AT_WRITE"), 0L);
    settings.halfway = environment_number("CORVALE_TEST_STOP_HALFWAY") > 0;
    settings.fail_from_write = std::max(environment_number("CORVALE_TEST_FAIL_FROM_WRITE"), 0L);
    settings.pause_at_write = std::max(environment_number("CORVALE_TEST_PAUSE_AT_WRITE"), 0L);
    settings.pause_signals = environment_number("CORVALE_TEST_PAUSE_SIGNALS") == 2 ? 2 : 1;
    if (settings.stop_at_write == 0 && settings.fail_from_write == 0 && settings.pause_at_write == 0) return;
    platform::SystemCalls& table = system_calls();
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

// The fault sweep: every entry of the table is wrapped, each call counted
// for the kinds of fault that apply to it, and the chosen call failed. The
// entries, their names and their seams all come from the one list of calls.

enum class Entry {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) name,
#include "platform/system_call_list.h"
};

constexpr const char* entry_names[] = {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) #name,
#include "platform/system_call_list.h"
};

enum class FaultKind { eio, enospc, eintr, enolck, eacces, short_transfer, kill };
constexpr int fault_kind_count = 7;
constexpr const char* fault_kind_names[fault_kind_count] = {"eio",    "enospc", "eintr", "enolck",
                                                            "eacces", "short",  "kill"};

constexpr unsigned bit(FaultKind kind) { return 1u << static_cast<unsigned>(kind); }
constexpr unsigned eio = bit(FaultKind::eio);
constexpr unsigned enospc = bit(FaultKind::enospc);
constexpr unsigned eintr = bit(FaultKind::eintr);
constexpr unsigned enolck = bit(FaultKind::enolck);
constexpr unsigned eacces = bit(FaultKind::eacces);
constexpr unsigned short_transfer = bit(FaultKind::short_transfer);
constexpr unsigned kill_before = bit(FaultKind::kill);

// The kinds of fault a call of the entry can meet; a transfer of count bytes
// can be cut short only when it moves two or more.
unsigned kinds_of(Entry entry, size_t count) {
    const unsigned cut = count >= 2 ? short_transfer : 0;
    switch (entry) {
        case Entry::open:
            return kill_before | eio | eintr | eacces;
        case Entry::close:
            return kill_before | eio | eintr;
        case Entry::read:
        case Entry::pread:
            return kill_before | eio | eintr | cut;
        case Entry::pwrite:
            return kill_before | eio | enospc | eintr | cut;
        case Entry::fcntl_lock:
            return kill_before | eio | eintr | enolck;
        case Entry::ftruncate:
            return kill_before | eio | eintr;
        case Entry::fstat:
        case Entry::futimens:
        case Entry::readdir:
        case Entry::fchmod:
        case Entry::fchown:
        case Entry::unlink:
        case Entry::ioctl_flags:
            return kill_before | eio;
        case Entry::opendir:
        case Entry::lstat:
        case Entry::stat:
        case Entry::statfs:
        case Entry::statvfs:
        case Entry::getcwd:
        case Entry::faccessat:
        case Entry::chdir:
        case Entry::mkdir:
            return kill_before | eio | eacces;
        case Entry::nanosleep:
            return kill_before | eintr;
        case Entry::write:
            // Standard output's writes cut its text anywhere; what a broken
            // standard output does is tested with real pipes and devices.
            return 0;
        default:
            return kill_before;
    }
}

int error_of(FaultKind kind) {
    switch (kind) {
        case FaultKind::enospc:
            return ENOSPC;
        case FaultKind::eintr:
            return EINTR;
        case FaultKind::enolck:
            return ENOLCK;
        case FaultKind::eacces:
            return EACCES;
        default:
            return EIO;
    }
}

struct Sweep {
    long fail_call = 0;  // 0: count only
    FaultKind how = FaultKind::eio;
    bool persist = false;
    bool interrupted_last = false;  // persistent eintr: the next call is the repeat
    long counts[fault_kind_count] = {};
    long calls = 0;
    long faults = 0;
    const char* first_failed = nullptr;  // the entry of the first call made to fail
    char count_path[4096] = "";
};

Sweep sweep;
platform::SystemCalls passed;  // what the sweep's seams pass their calls on to

enum class Verdict { pass, fail, cut_short };

void write_call_counts();

// Counts the call and says what becomes of it; a call chosen to fail has
// errno set, and one chosen for kill ends the process here.
Verdict verdict_for(Entry entry, size_t count = 0) {
    ++sweep.calls;
    const unsigned kinds = kinds_of(entry, count);
    for (int k = 0; k < fault_kind_count; ++k)
        if (kinds & (1u << k)) ++sweep.counts[k];
    if (sweep.fail_call <= 0 || !(kinds & bit(sweep.how))) return Verdict::pass;
    const long n = sweep.counts[static_cast<int>(sweep.how)];
    if (n < sweep.fail_call || (n > sweep.fail_call && !sweep.persist)) return Verdict::pass;
    if (sweep.how == FaultKind::eintr && sweep.persist) {
        sweep.interrupted_last = !sweep.interrupted_last;
        if (!sweep.interrupted_last) return Verdict::pass;
    }
    ++sweep.faults;
    if (sweep.first_failed == nullptr) sweep.first_failed = entry_names[static_cast<int>(entry)];
    if (sweep.how == FaultKind::kill) {
        write_call_counts();
        ::kill(::getpid(), SIGKILL);
        ::_exit(128 + SIGKILL);
    }
    if (sweep.how == FaultKind::short_transfer) return Verdict::cut_short;
    errno = error_of(sweep.how);
    return Verdict::fail;
}

// The calls that move bytes; the count is their third parameter.
constexpr bool is_transfer(Entry entry) {
    return entry == Entry::read || entry == Entry::pread || entry == Entry::pwrite;
}

template <typename Result>
Result failed_result() {
    if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return static_cast<Result>(-1);
}

// The seam of one entry: it counts the call, then passes it on, cuts it
// short or fails it, as the sweep decides.
template <Entry entry, auto member>
struct SweepSeam;

template <Entry entry, typename Result, typename... Parameters, Result (*platform::SystemCalls::*member)(Parameters...)>
struct SweepSeam<entry, member> {
    static Result call(Parameters... arguments) {
        const auto next = passed.*member;
        size_t count = 0;
        if constexpr (is_transfer(entry)) count = std::get<2>(std::tie(arguments...));
        const Verdict verdict = verdict_for(entry, count);
        if (verdict == Verdict::pass) return next(arguments...);
        if constexpr (is_transfer(entry)) {
            if (verdict == Verdict::cut_short) {
                auto halved = std::tuple(arguments...);
                std::get<2>(halved) = count / 2;
                return std::apply(next, halved);
            }
        }
        if constexpr (entry == Entry::close) {
            // Linux releases the descriptor even when close reports an error.
            const int error = errno;
            next(arguments...);
            errno = error;
        }
        if constexpr (entry == Entry::nanosleep) {
            // Interrupted before any of it was slept.
            const auto [request, remaining] = std::tuple(arguments...);
            if (remaining != nullptr) *remaining = *request;
        }
        return failed_result<Result>();
    }
};

const platform::SystemCalls sweep_seams = {
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) \
    .name = SweepSeam<Entry::name, &platform::SystemCalls::name>::call,
#include "platform/system_call_list.h"
};

void wrap_every_entry() {
    platform::SystemCalls& table = system_calls();
#define CORVALE_SYSTEM_CALL(name, result, parameters, real) replace(table.name, passed.name, sweep_seams.name);
#include "platform/system_call_list.h"
}

// Written with the calls themselves, not through the table, so that the
// report counts nothing of its own.
void write_call_counts() {
    if (sweep.count_path[0] == '\0') return;
    char text[512];
    int used = 0;
    for (int k = 0; k < fault_kind_count; ++k)
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s %ld\n", fault_kind_names[k],
                              sweep.counts[k]);
    used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "calls %ld\nfaults %ld\n", sweep.calls,
                          sweep.faults);
    if (sweep.first_failed != nullptr)
        used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "failed %s\n", sweep.first_failed);
    const int fd = ::open(sweep.count_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    for (int done = 0; done < used;) {
        const ssize_t n = ::write(fd, text + done, static_cast<size_t>(used - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<int>(n);
    }
    ::close(fd);
}

bool parse_fault_kind(const char* text, FaultKind& kind) {
    if (text == nullptr) return false;
    for (int k = 0; k < fault_kind_count; ++k) {
        if (std::strcmp(text, fault_kind_names[k]) == 0) {
            kind = static_cast<FaultKind>(k);
            return true;
        }
    }
    return false;
}

void install_call_sweep() {
    sweep = Sweep{};
    const char* count_path = std::getenv("CORVALE_TEST_COUNT_CALLS");
    if (count_path != nullptr && std::strlen(count_path) < sizeof sweep.count_path)
        std::strcpy(sweep.count_path, count_path);
    const long fail_call = environment_number("CORVALE_TEST_FAIL_CALL");
    if (fail_call > 0 && parse_fault_kind(std::getenv("CORVALE_TEST_FAIL_HOW"), sweep.how)) {
        sweep.fail_call = fail_call;
        sweep.persist = environment_number("CORVALE_TEST_FAIL_PERSIST") > 0;
    }
    if (sweep.fail_call == 0 && sweep.count_path[0] == '\0') return;
    wrap_every_entry();
    static bool report_registered = false;
    if (!report_registered) std::atexit(write_call_counts);
    report_registered = true;
}

// Instant waits: a sleep returns at once and its time is added to the
// clocks; a lock request that would wait in the system for another's lock is
// played out on them, so a lock held throughout ends its minute at once too.
// The clocks stand still between the waits: each starts at its real reading
// when first asked and moves only by the time waited. So a figure such as a
// wait's length comes out the same on an idle machine and a busy one.
std::int64_t instant_time_us = 0;
platform::SystemCalls instant_next;  // what the instant seams pass on to

void pass_instant_time(std::int64_t microseconds) { instant_time_us += microseconds; }

int instant_nanosleep(const struct timespec* request, struct timespec*) {
    pass_instant_time(microseconds_of(*request));
    return 0;
}

// The real reading of each clock when it was first asked, by clock id.
constexpr clockid_t instant_clock_count = 16;
std::int64_t instant_clock_start_us[instant_clock_count];
bool instant_clock_started[instant_clock_count];

int instant_clock_gettime(clockid_t clock, struct timespec* now) {
    if (clock < 0 || clock >= instant_clock_count) return instant_next.clock_gettime(clock, now);
    if (!instant_clock_started[clock]) {
        if (instant_next.clock_gettime(clock, now) != 0) return -1;
        instant_clock_start_us[clock] = microseconds_of(*now);
        instant_clock_started[clock] = true;
    }
    const std::int64_t moved = instant_clock_start_us[clock] + instant_time_us;
    now->tv_sec = static_cast<time_t>(moved / 1'000'000);
    now->tv_nsec = static_cast<long>(moved % 1'000'000) * 1000L;
    return 0;
}

int instant_fcntl_lock(int fd, int command, struct flock* lock) {
    if (command != F_OFD_SETLKW) return instant_next.fcntl_lock(fd, command, lock);
    return play_out_blocking_lock(fd, lock, instant_next.fcntl_lock, pass_instant_time);
}

// Each entry goes under the sweep's seam when that is already in place, so
// that the calls are still counted.
template <typename Entry>
void put_under_sweep(Entry& entry, Entry sweep_seam, Entry& swept, Entry& passed_on_to, Entry seam) {
    Entry& slot = entry == sweep_seam ? swept : entry;
    if (slot == seam) return;
    passed_on_to = slot;
    slot = seam;
}

void install_notes() {
    settings.note_path[0] = '\0';
    const char* path = std::getenv("CORVALE_TEST_NOTE");
    if (path != nullptr && std::strlen(path) < sizeof settings.note_path) std::strcpy(settings.note_path, path);
}

void install_instant_waits() {
    if (environment_number("CORVALE_TEST_INSTANT_WAITS") <= 0) return;
    platform::SystemCalls& table = system_calls();
    put_under_sweep(table.nanosleep, sweep_seams.nanosleep, passed.nanosleep, instant_next.nanosleep,
                    instant_nanosleep);
    put_under_sweep(table.clock_gettime, sweep_seams.clock_gettime, passed.clock_gettime, instant_next.clock_gettime,
                    instant_clock_gettime);
    put_under_sweep(table.timer_settime, sweep_seams.timer_settime, passed.timer_settime, instant_next.timer_settime,
                    recording_timer_settime);
    put_under_sweep(table.fcntl_lock, sweep_seams.fcntl_lock, passed.fcntl_lock, instant_next.fcntl_lock,
                    instant_fcntl_lock);
}

}  // namespace

void install_kestr_test_seams() {
    install_notes();
    install_clock();
    install_write_faults();
    install_no_exclusion();
    install_instant_waits();
    install_call_sweep();
}

}  // namespace corvale::testing
