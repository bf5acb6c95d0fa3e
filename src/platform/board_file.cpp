#include "platform/board_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dos_path.h"
#include "platform/file_permissions.h"
#include "platform/system_calls.h"
#include "platform/test_seams.h"

namespace corvale::platform {
namespace {

// Sharing modes are emulated with open-file-description locks on two marker
// bytes far beyond any data offset (data offsets are signed 32-bit).
constexpr off_t write_marker = off_t{1} << 62;
constexpr off_t deny_write_marker = write_marker + 1;

struct ModeFlags {
    bool valid = false;
    bool can_write = false;
    bool create = false;  // create a missing file and truncate an existing one
    bool keep = false;    // with create: an existing file keeps its bytes
};

ModeFlags parse_mode(const char* mode) {
    const std::string m = mode != nullptr ? mode : "";
    if (m == "rb") return {true, false, false};
    if (m == "r+b") return {true, true, false};
    if (m == "wb" || m == "w+b") return {true, true, true};
    if (m == "c+b") return {true, true, true, true};
    return {};
}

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

bool locks_unsupported(int error) {
    return error == EINVAL || error == EOVERFLOW || error == ENOLCK || error == EOPNOTSUPP;
}

enum class MarkerResult { clear, conflict, unsupported };

// Holds our marker and tests the opposite one for another holder.
MarkerResult claim_marker(int fd, off_t own, off_t opposite) {
    struct flock mine = region(F_RDLCK, own, 1);
    if (system_calls().fcntl_lock(fd, F_OFD_SETLK, &mine) != 0)
        return locks_unsupported(errno) ? MarkerResult::unsupported : MarkerResult::conflict;
    struct flock probe = region(F_WRLCK, opposite, 1);
    if (system_calls().fcntl_lock(fd, F_OFD_GETLK, &probe) != 0)
        return locks_unsupported(errno) ? MarkerResult::unsupported : MarkerResult::conflict;
    return probe.l_type == F_UNLCK ? MarkerResult::clear : MarkerResult::conflict;
}

// False on a sharing violation.
bool check_sharing(int fd, bool can_write, ShareMode share) {
    if (can_write && claim_marker(fd, write_marker, deny_write_marker) == MarkerResult::conflict)
        return false;
    if (share == ShareMode::deny_write &&
        claim_marker(fd, deny_write_marker, write_marker) == MarkerResult::conflict)
        return false;
    return true;
}

std::uint16_t dos_time(const std::tm& t) {
    return static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

std::uint16_t dos_date(const std::tm& t) {
    const int years = t.tm_year + 1900 - 1980;
    if (years < 0) return (1 << 5) | 1;  // DOS dates begin on 1 January 1980
    return static_cast<std::uint16_t>((years << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// Moves count bytes, going on after a partial transfer or an interruption;
// the result is what was moved before the end of file or an error.
template <typename Byte, typename Call>
std::size_t transfer_all(int fd, Byte* bytes, std::size_t count, Call call) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = call(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

std::unique_ptr<BoardFile> BoardFile::open(const char* dos_name, const char* mode, ShareMode share,
                                           OpenStatus& status) {
    status = OpenStatus::refused;
    const ModeFlags flags = parse_mode(mode);
    if (!flags.valid) return nullptr;
    std::string host;
    if (!resolve_dos_path(dos_name, flags.create ? PathIntent::create : PathIntent::existing, host)) {
        status = OpenStatus::not_found;
        return nullptr;
    }
    // A shared marker lock needs read access, so writers open read-write.
    int open_flags = (flags.can_write ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    bool created = false;
    int fd = -1;
    if (flags.create) {
        // Exclusive first, to know whether this open made the file.
        fd = system_calls().open(host.c_str(), open_flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = system_calls().open(host.c_str(), open_flags | O_CREAT, 0666);
    } else {
        fd = system_calls().open(host.c_str(), open_flags, 0666);
    }
    if (created && !created_file_reference().empty())
        copy_permissions_from(fd, created_file_reference().c_str());
    if (fd < 0) {
        status = (errno == ENOENT || errno == ENOTDIR) ? OpenStatus::not_found : OpenStatus::refused;
        return nullptr;
    }
    if (!check_sharing(fd, flags.can_write, share) ||
        (flags.create && !flags.keep && system_calls().ftruncate(fd, 0) != 0)) {
        system_calls().close(fd);
        return nullptr;
    }
    status = OpenStatus::opened;
    return std::unique_ptr<BoardFile>(new BoardFile(fd, flags.can_write));
}

BoardFile::~BoardFile() { system_calls().close(fd_); }

std::size_t BoardFile::read(void* buffer, std::size_t count) {
    return transfer_all(fd_, static_cast<unsigned char*>(buffer), count, system_calls().read);
}

std::size_t BoardFile::write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const std::size_t allowed = bytes_before_stop(count);
    if (allowed < count) {
        write_all(bytes, allowed);
        stop_now();
    }
    return write_all(bytes, count);
}

std::size_t BoardFile::write_all(const unsigned char* bytes, std::size_t count) {
    return transfer_all(fd_, bytes, count, system_calls().write);
}

bool BoardFile::seek(std::int64_t offset, SeekFrom from) {
    const int whence = from == SeekFrom::start ? SEEK_SET : from == SeekFrom::current ? SEEK_CUR : SEEK_END;
    return system_calls().lseek(fd_, static_cast<off_t>(offset), whence) >= 0;
}

std::int64_t BoardFile::tell() const { return system_calls().lseek(fd_, 0, SEEK_CUR); }

std::int64_t BoardFile::length() const {
    struct stat status;
    if (system_calls().fstat(fd_, &status) != 0) return -1;
    return status.st_size;
}

// The system takes a zero length for "to end of file", which would cover the
// sharing markers; an empty region needs no request at all.
LockStatus BoardFile::lock(std::int64_t offset, std::uint32_t length) {
    if (length == 0) return LockStatus::locked;
    struct flock lock = region(can_write_ ? F_WRLCK : F_RDLCK, static_cast<off_t>(offset),
                               static_cast<off_t>(length));
    if (system_calls().fcntl_lock(fd_, F_OFD_SETLK, &lock) == 0) return LockStatus::locked;
    return (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) ? LockStatus::unsupported
                                                                       : LockStatus::refused;
}

void BoardFile::unlock(std::int64_t offset, std::uint32_t length) {
    if (length == 0) return;
    struct flock lock = region(F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
    system_calls().fcntl_lock(fd_, F_OFD_SETLK, &lock);
}

bool BoardFile::get_stamp(DosStamp& stamp) const {
    struct stat status;
    if (system_calls().fstat(fd_, &status) != 0) return false;
    std::tm local;
    const std::time_t seconds = status.st_mtim.tv_sec;
    if (localtime_r(&seconds, &local) == nullptr) return false;
    stamp.time = dos_time(local);
    stamp.date = dos_date(local);
    return true;
}

bool BoardFile::set_stamp(DosStamp stamp) {
    std::tm local;
    std::memset(&local, 0, sizeof local);
    local.tm_sec = (stamp.time & 0x1F) * 2;
    local.tm_min = (stamp.time >> 5) & 0x3F;
    local.tm_hour = stamp.time >> 11;
    local.tm_mday = stamp.date & 0x1F;
    local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
    local.tm_year = (stamp.date >> 9) + 80;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1)) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = 0;
    return system_calls().futimens(fd_, times) == 0;
}

std::uint8_t share_installation_check() {
    // Probe an anonymous file: the answer is whether OFD locks work here.
    int fd = system_calls().open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) fd = system_calls().open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return 0x00;
    struct flock probe = region(F_WRLCK, 0, 1);
    const bool works = system_calls().fcntl_lock(fd, F_OFD_SETLK, &probe) == 0;
    system_calls().close(fd);
    return works ? 0xFF : 0x00;
}

}  // namespace corvale::platform
