// SPDX-License-Identifier: MIT
#include "platform/board_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/deadline_timer.h"
#include "platform/dos_path.h"
#include "platform/file_permissions.h"
#include "platform/open_mode_flags.h"
#include "platform/signals.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {

// Sharing modes are emulated with open-file-description locks on two marker
// bytes far beyond any data offset (data offsets are signed 32-bit).
constexpr off_t write_marker = off_t{1} << 62;
constexpr off_t deny_write_marker = write_marker + 1;

// DOS nodes under DOSBox-X announce their sharing modes with a lock on the
// first byte beyond the DOS offsets: a read lock denies writing, a write lock
// denies reading as well; deny-none leaves no trace. Our deny-write opens
// announce themselves there the same way.
constexpr off_t dos_share_byte = off_t{1} << 32;

struct flock region(short type, off_t start, off_t length) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    lock.l_pid = 0;  // required for open-file-description locks
    return lock;
}

// Lock requests and opens made again when a signal interrupts them.
int lock_request(int fd, int command, struct flock* lock) {
    return uninterrupted([&] { return system_calls().fcntl_lock(fd, command, lock); });
}

int open_host_path(const char* path, int flags, mode_t mode) {
    return uninterrupted([&] { return system_calls().open(path, flags, mode); });
}

bool locks_unsupported(int error) {
    return error == EINVAL || error == EOVERFLOW || error == ENOLCK || error == EOPNOTSUPP;
}

// What stands on a sharing byte against a lock of some type. A lock that
// starts below the byte is a region lock run to end of file (DOS lengths of 0
// or whole 64 KiB become one), not a sharing mode; but while it is there it
// hides whatever may be announced on the byte, and keeps us from claiming it.
enum class ByteState { free, announced, covered, unsupported };

ByteState test_byte(int fd, off_t byte, short type) {
    struct flock probe = region(type, byte, 1);
    if (lock_request(fd, F_OFD_GETLK, &probe) != 0)
        return locks_unsupported(errno) ? ByteState::unsupported : ByteState::announced;
    if (probe.l_type == F_UNLCK) return ByteState::free;
    return probe.l_start < byte ? ByteState::covered : ByteState::announced;
}

// Holds a read lock on the byte. A write lock in the way either stands on
// the byte (an announcement) or reaches it from below (a region lock).
ByteState claim_byte(int fd, off_t byte) {
    struct flock mine = region(F_RDLCK, byte, 1);
    if (lock_request(fd, F_OFD_SETLK, &mine) == 0) return ByteState::free;
    if (errno != EAGAIN && errno != EACCES)
        return locks_unsupported(errno) ? ByteState::unsupported : ByteState::announced;
    const ByteState in_the_way = test_byte(fd, byte, F_RDLCK);
    return in_the_way == ByteState::free ? ByteState::covered : in_the_way;  // gone since: later
}

void release_byte(int fd, off_t byte) {
    struct flock lock = region(F_UNLCK, byte, 1);
    lock_request(fd, F_OFD_SETLK, &lock);
}

enum class Sharing { clear, refused, unsettled };

// An announcement refuses; a byte a region lock covers leaves the answer open.
void fold(Sharing& sharing, ByteState state) {
    if (state == ByteState::announced) sharing = Sharing::refused;
    if (state == ByteState::covered && sharing == Sharing::clear) sharing = Sharing::unsettled;
}

// Claims the bytes that announce this open, then tests the ones its access
// must find free: of two opens racing each other, at least one sees the other.
// Writers hold the write marker and find no deny-write marker and nothing on
// the DOS byte; deny-write opens hold the deny-write marker and the DOS byte
// and find no write marker; readers find no write lock on the DOS byte.
Sharing check_sharing(int fd, bool can_write, ShareMode share) {
    const bool deny_write = share == ShareMode::deny_write;
    Sharing sharing = Sharing::clear;
    if (can_write) fold(sharing, claim_byte(fd, write_marker));
    if (deny_write) {
        fold(sharing, claim_byte(fd, deny_write_marker));
        fold(sharing, claim_byte(fd, dos_share_byte));
    }
    if (can_write) fold(sharing, test_byte(fd, deny_write_marker, F_WRLCK));
    if (deny_write) fold(sharing, test_byte(fd, write_marker, F_WRLCK));
    fold(sharing, test_byte(fd, dos_share_byte, can_write ? F_WRLCK : F_RDLCK));
    return sharing;
}

std::uint16_t dos_time(const struct tm& t) {
    return static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

std::uint16_t dos_date(const struct tm& t) {
    const int years = t.tm_year + 1900 - 1980;
    if (years < 0) return (1 << 5) | 1;  // DOS dates begin on 1 January 1980
    return static_cast<std::uint16_t>((years << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Moves count bytes at position, going on after a partial transfer or an
// interruption; done is what was moved before the end of file or an error.
template <typename Byte, typename Call>
IoResult<std::size_t> transfer_all(int fd, Byte* bytes, std::size_t count, std::int64_t position, std::size_t& done,
                                   Call call) {
    while (done < count) {
        const ssize_t n = call(fd, bytes + done, count - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR) continue;  // made good by the next call
        if (n < 0) return IoError{IoStatus::failed, errno};
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// The board's programs read and write regular files only: a FIFO would block
// the run and a device would swallow or invent its bytes. The length of a
// regular one comes with the answer; a file that cannot be looked at is
// refused, to be tried again, not taken for something else.
IoResult<std::int64_t> length_of_opened_file(int fd) {
    struct stat status;
    if (system_calls().fstat(fd, &status) != 0) return IoError{IoStatus::refused, errno};
    if (!S_ISREG(status.st_mode)) return IoError{IoStatus::not_a_file, S_ISDIR(status.st_mode) ? EISDIR : ENXIO};
    return std::int64_t{status.st_size};
}

short lock_type(LockKind kind, bool can_write) {
    if (kind == LockKind::for_handle) return can_write ? F_WRLCK : F_RDLCK;
    return kind == LockKind::exclusive && can_write ? F_WRLCK : F_RDLCK;
}

// The refusals that stay however long the open waits: a permission, a
// symbolic-link loop, a name the system cannot take, a file system mounted
// read-only. Any other refusal may pass and is waited out.
bool refusal_stays(int error) {
    return error == EACCES || error == EPERM || error == ELOOP || error == ENAMETOOLONG || error == EROFS;
}

IoError failed_open(int error) {
    if (error == ENOENT || error == ENOTDIR) return {IoStatus::not_found, error};
    if (error == EISDIR || error == ENXIO) return {IoStatus::not_a_file, error};
    return {refusal_stays(error) ? IoStatus::denied : IoStatus::refused, error};
}

// An existing file named as it stands on the host opens at once; only a name
// that does not is looked for regardless of case. A creating open always
// resolves first, so that it never makes a second file beside one that
// differs in case.
struct OpenedPath {
    int fd = -1;
    bool created = false;
};

IoResult<OpenedPath> open_board_path(const char* dos_name, bool create, int open_flags) {
    if (const IoResult<std::string> as_written = create ? IoError{} : host_path_as_written(dos_name)) {
        const int fd = open_host_path(as_written.value().c_str(), open_flags, 0);
        if (fd >= 0) return OpenedPath{fd, false};
        if (errno != ENOENT && errno != ENOTDIR) return failed_open(errno);
    }
    const IoResult<std::string> resolved =
        resolve_dos_path(dos_name, create ? PathIntent::create : PathIntent::existing);
    if (!resolved && resolved.error().status == IoStatus::not_found) return resolved.error();
    // Nothing is known of the path: nothing is opened, nor created.
    if (!resolved)
        return IoError{refusal_stays(resolved.error().error) ? IoStatus::denied : IoStatus::refused,
                       resolved.error().error};
    const std::string& host = resolved.value();
    if (!create) {
        const int fd = open_host_path(host.c_str(), open_flags, 0);
        if (fd < 0) return failed_open(errno);
        return OpenedPath{fd, false};
    }
    // Exclusive first, to know whether this open made the file.
    int fd = open_host_path(host.c_str(), open_flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return OpenedPath{fd, true};
    if (errno == EEXIST) fd = open_host_path(host.c_str(), open_flags | O_CREAT, 0666);
    if (fd < 0) return failed_open(errno);
    return OpenedPath{fd, false};
}

}  // namespace

IoResult<std::unique_ptr<BoardFile>> BoardFile::open(const char* dos_name, OpenMode mode, ShareMode share) {
    const ModeFlags flags = flags_of(mode);
    // A shared marker lock needs read access, so writers open read-write.
    // Without O_NONBLOCK the open of a FIFO would wait for its other end.
    const int open_flags = (flags.can_write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    const IoResult<OpenedPath> opened = open_board_path(dos_name, flags.create, open_flags);
    if (!opened) return opened.error();
    const int fd = opened.value().fd;
    const IoResult<std::int64_t> length = length_of_opened_file(fd);
    if (!length) {
        system_calls().close(fd);
        return length.error();
    }
    const Sharing sharing = check_sharing(fd, flags.can_write, share);
    // Truncating writes the whole file, so it waits until the sharing is known.
    const bool truncate = flags.create && !flags.keep;
    const bool held_against = sharing == Sharing::refused || (truncate && sharing == Sharing::unsettled);
    if (held_against || (truncate && uninterrupted([&] { return system_calls().ftruncate(fd, 0); }) != 0)) {
        const int error = held_against ? EAGAIN : errno;
        system_calls().close(fd);
        return IoError{IoStatus::refused, error};
    }
    std::unique_ptr<BoardFile> file(new BoardFile(fd, flags.can_write, share, sharing == Sharing::clear));
    file->created_ = opened.value().created;
    file->length_at_open_ = truncate ? 0 : length.value();
    file->dos_name_ = dos_name;
    return file;
}

BoardFile::~BoardFile() { system_calls().close(fd_); }

IoResult<std::size_t> BoardFile::read(void* buffer, std::size_t count) {
    std::size_t moved = 0;
    IoResult<std::size_t> result =
        transfer_all(fd_, static_cast<unsigned char*>(buffer), count, position_, moved, system_calls().pread);
    position_ += static_cast<std::int64_t>(moved);
    return result;
}

IoResult<std::size_t> BoardFile::write(const void* buffer, std::size_t count) {
    std::size_t moved = 0;
    IoResult<std::size_t> result =
        transfer_all(fd_, static_cast<const unsigned char*>(buffer), count, position_, moved, system_calls().pwrite);
    position_ += static_cast<std::int64_t>(moved);
    return result;
}

IoResult<std::int64_t> BoardFile::length() const {
    struct stat status;
    if (system_calls().fstat(fd_, &status) != 0) return IoError{IoStatus::failed, errno};
    return std::int64_t{status.st_size};
}

// The system takes a zero length for "to end of file", which would cover the
// sharing markers; an empty region needs no request at all.
// Locks are asked for only where the SHARE check found them working, so any
// failure (another node's lock, a full lock table, a lock daemon that is
// down) is a refusal to wait out, never a reason to go on unlocked.
IoResult<Done> BoardFile::lock(std::int64_t offset, std::uint32_t length, LockKind kind) {
    if (length == 0) return Done{};
    // Another's sharing mode refuses the open as a held lock would.
    if (!sharing_settled_ && !settle_sharing()) return IoError{IoStatus::refused, EAGAIN};
    struct flock lock = region(lock_type(kind, can_write_), static_cast<off_t>(offset), static_cast<off_t>(length));
    if (lock_request(fd_, F_OFD_SETLK, &lock) == 0) return Done{};
    const int error = errno;
    return IoError{error == EAGAIN || error == EACCES ? IoStatus::refused : IoStatus::failed, error};
}

namespace {

// The command name /proc shows for a process, or empty.
std::string command_of(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = uninterrupted([&] { return system_calls().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0); });
    if (fd < 0) return {};
    char name[64];
    const ssize_t n = uninterrupted([&] { return system_calls().read(fd, name, sizeof name - 1); });
    system_calls().close(fd);
    if (n <= 0) return {};
    std::string command(name, static_cast<std::size_t>(n));
    while (!command.empty() && command.back() == '\n') command.pop_back();
    return command;
}

}  // namespace

std::string BoardFile::holder_of(std::int64_t offset, std::uint32_t length, LockKind kind) const {
    struct flock lock = region(lock_type(kind, can_write_), static_cast<off_t>(offset), static_cast<off_t>(length));
    if (uninterrupted([&] { return system_calls().fcntl_lock(fd_, F_OFD_GETLK, &lock); }) != 0 ||
        lock.l_type == F_UNLCK)
        return {};
    // A lock of an open file description names no process.
    if (lock.l_pid <= 0) return "held by another process";
    const std::string command = command_of(lock.l_pid);
    return "held by process " + std::to_string(lock.l_pid) + (command.empty() ? "" : " (" + command + ")");
}

// A sharing check that a region lock keeps open has no lock request to wait
// in: the caller tries again another way.
namespace {

// A stop signal ends a wait when no copy's hold is in force.
bool stop_ends_wait() { return stop_signal() != 0 && !stop_signals_held(); }

}  // namespace

IoResult<LockWait> BoardFile::wait_for_lock(std::int64_t offset, std::uint32_t length, LockKind kind,
                                            std::int64_t microseconds) {
    if (length == 0) return LockWait::locked;
    if (!sharing_settled_ && !settle_sharing()) return IoError{IoStatus::refused, EAGAIN};
    DeadlineTimer timer;
    if (!timer.arm(microseconds)) return IoError{IoStatus::failed, errno};
    struct flock lock = region(lock_type(kind, can_write_), static_cast<off_t>(offset), static_cast<off_t>(length));
    // A stop signal that came before the timer was armed is seen here; one
    // that comes after it hastens the timer, which ends the wait.
    if (stop_ends_wait()) return LockWait::interrupted;
    if (timer.expired()) return LockWait::timed_out;
    if (system_calls().fcntl_lock(fd_, F_OFD_SETLKW, &lock) == 0) return LockWait::locked;
    if (errno != EINTR) return IoError{IoStatus::failed, errno};
    if (stop_ends_wait()) return LockWait::interrupted;
    return timer.expired() ? LockWait::timed_out : LockWait::interrupted;
}

// Claims and tests again what a region lock kept open at the open. A refusal
// gives up the bytes claimed, so that two opens waiting on each other's
// claims do not both wait out their minute.
bool BoardFile::settle_sharing() {
    switch (check_sharing(fd_, can_write_, share_)) {
        case Sharing::clear:
            sharing_settled_ = true;
            return true;
        case Sharing::refused:
            for (off_t byte : {write_marker, deny_write_marker, dos_share_byte}) release_byte(fd_, byte);
            return false;
        case Sharing::unsettled:
            break;
    }
    return false;
}

IoResult<Done> BoardFile::unlock(std::int64_t offset, std::uint32_t length) {
    if (length == 0) return Done{};
    struct flock lock = region(F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
    if (lock_request(fd_, F_OFD_SETLK, &lock) != 0) return IoError{IoStatus::failed, errno};
    return Done{};
}

IoResult<Done> BoardFile::take_permissions_of(const char* reference_dos_name) {
    const IoResult<std::string> reference = resolve_dos_path(reference_dos_name, PathIntent::existing);
    if (!reference) return reference.error();
    return copy_permissions_from(fd_, reference.value().c_str());
}

IoResult<DosStamp> BoardFile::get_stamp() const {
    struct stat status;
    if (system_calls().fstat(fd_, &status) != 0) return IoError{IoStatus::failed, errno};
    struct tm local;
    const time_t seconds = status.st_mtim.tv_sec;
    if (system_calls().localtime_r(&seconds, &local) == nullptr) return IoError{IoStatus::failed, EOVERFLOW};
    return DosStamp{dos_time(local), dos_date(local)};
}

IoResult<Done> BoardFile::set_stamp(DosStamp stamp) {
    struct tm local;
    std::memset(&local, 0, sizeof local);
    local.tm_sec = (stamp.time & 0x1F) * 2;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_hour = stamp.time >> 11;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_year = (stamp.date >> 9) + 80;
    local.tm_isdst = -1;
    const time_t seconds = system_calls().mktime(&local);
    if (seconds == static_cast<time_t>(-1)) return IoError{IoStatus::failed, EOVERFLOW};
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    if (system_calls().futimens(fd_, times) != 0) return IoError{IoStatus::failed, errno};
    return Done{};
}

namespace {

enum class LockProbe { works, unsupported, failed };

LockProbe answer_of_probe(int result) {
    if (result == 0) return LockProbe::works;
    return locks_unsupported(errno) || errno == ENOSYS ? LockProbe::unsupported : LockProbe::failed;
}

// A write lock on the first byte of a file of the board's directory, which
// only the file system itself can grant or refuse.
LockProbe probe_file(int fd) {
    struct flock probe = region(F_WRLCK, 0, 1);
    const LockProbe answer = answer_of_probe(lock_request(fd, F_OFD_SETLK, &probe));
    system_calls().close(fd);
    return answer;
}

// The kernel or the file system has no anonymous files: other failures of
// the open say nothing of that.
bool anonymous_files_unsupported(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A scratch file of its own in the directory, made with O_EXCL so that no
// file of the board or of another probe is ever taken for it, and removed
// once the lock is answered. A name left behind by a probe that was killed
// makes the next name be tried.
LockProbe probe_named_file(const std::string& directory) {
    const std::string stem = directory + "/kestr-lock-probe." + std::to_string(system_calls().getpid());
    for (int attempt = 0; attempt < 10; ++attempt) {
        const std::string path = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        const int fd = open_host_path(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return LockProbe::failed;
        const LockProbe answer = probe_file(fd);
        system_calls().unlink(path.c_str());
        return answer;
    }
    return LockProbe::failed;
}

// The lock is taken on a file in the board's directory: an anonymous one,
// or a named scratch file where the directory takes no anonymous files.
// Never on the directory itself, which FUSE and some network clients lock
// in the local kernel alone, whatever the file system does. A directory
// that is not there takes none; one that cannot hold a file leaves the
// answer open.
LockProbe probe_region_locks(const char* board_directory) {
    const IoResult<std::string> resolved = resolve_dos_path(board_directory, PathIntent::existing);
    if (!resolved) return resolved.error().status == IoStatus::not_found ? LockProbe::unsupported : LockProbe::failed;
    const std::string& host = resolved.value();
    const int fd = open_host_path(host.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return probe_file(fd);
    return anonymous_files_unsupported(errno) ? probe_named_file(host) : LockProbe::failed;
}

}  // namespace

// Only a file system that keeps answering that it takes no locks is taken
// for one: a probe that fails for a passing reason (a look-up or an open
// that fails, a lock request refused once) is made again, and one that keeps
// failing so leaves the locks on, where a lock that cannot be had is a
// refusal, never an unlocked transfer.
std::uint8_t share_installation_check(const char* board_directory) {
    LockProbe answer = LockProbe::failed;
    for (int probe = 0; probe < share_check_probes && answer != LockProbe::works; ++probe)
        answer = probe_region_locks(board_directory);
    return answer == LockProbe::unsupported ? 0x00 : 0xFF;
}

}  // namespace corvale::platform
