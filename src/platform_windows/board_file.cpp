// SPDX-License-Identifier: MIT
#include "platform/board_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/dos_path.h"
#include "platform/open_mode_flags.h"
#include "platform/signals.h"
#include "platform/stop_event.h"
#include "platform/system_calls.h"
#include "platform/windows_paths.h"

namespace corvale::platform {
namespace {

// Windows keeps the DOS rules itself: the sharing mode is the open's share
// flags, checked against every other open of the file, and a region lock is
// LockFileEx, which every handle meets. No bytes are claimed to announce an
// open.

// The handle is kept in the int the board file holds: Windows' kernel
// handles fit in 32 bits, which it keeps so for 32-bit programs.
HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd)); }
int fd_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

DWORD share_flags(ShareMode share) {
    return share == ShareMode::deny_write ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

// The refusals that stay however long the open waits, as on other systems:
// a denial, a link loop, a name Windows cannot take, a write-protected disk.
// A sharing violation (EAGAIN) and any other refusal may pass.
IoError failed_open(int error) {
    if (error == ENOENT || error == ENOTDIR) return {IoStatus::not_found, error};
    if (error == EISDIR || error == ENXIO) return {IoStatus::not_a_file, error};
    const bool stays = error == EACCES || error == EPERM || error == ELOOP || error == ENAMETOOLONG || error == EROFS;
    return {stays ? IoStatus::denied : IoStatus::refused, error};
}

OVERLAPPED at_offset(std::int64_t offset, HANDLE event = nullptr) {
    OVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    overlapped.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    overlapped.hEvent = event;
    return overlapped;
}

// An event of the calling thread's own for one overlapped lock request that
// waits.
class RequestEvent {
public:
    RequestEvent() : event_(system_calls().create_event(nullptr, TRUE, FALSE, nullptr)) {}
    ~RequestEvent() {
        if (event_ != nullptr) system_calls().close_handle(event_);
    }
    RequestEvent(const RequestEvent&) = delete;
    RequestEvent& operator=(const RequestEvent&) = delete;
    HANDLE get() const { return event_; }

private:
    HANDLE event_;
};

// A transfer or an immediate lock request that the system finishes later is
// waited for on the file's own handle, which the system signals when the
// request ends: a handle makes one request at a time here, and an event
// made for each would cost a call to the system (and under Wine a round
// trip to its server) on every transfer.
IoResult<DWORD> finished_later(HANDLE file, OVERLAPPED& overlapped) {
    DWORD moved = 0;
    if (system_calls().get_overlapped_result(file, &overlapped, &moved, TRUE)) return moved;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return DWORD{0};
    return IoError{IoStatus::failed, errno_of_windows_error(error)};
}

// One transfer at an explicit offset, waited for: the bytes moved, 0 at end
// of file.
template <typename Byte, typename Call>
IoResult<DWORD> transfer_once(HANDLE file, Byte* bytes, DWORD count, std::int64_t position, Call call) {
    OVERLAPPED overlapped = at_offset(position);
    DWORD moved = 0;
    if (call(file, bytes, count, &moved, &overlapped)) return moved;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return DWORD{0};
    if (error != ERROR_IO_PENDING) return IoError{IoStatus::failed, errno_of_windows_error(error)};
    return finished_later(file, overlapped);
}

// Moves count bytes at position, going on after a partial transfer; done is
// what was moved before the end of file or an error.
template <typename Byte, typename Call>
IoResult<std::size_t> transfer_all(HANDLE file, Byte* bytes, std::size_t count, std::int64_t position,
                                   std::size_t& done, Call call) {
    while (done < count) {
        const std::size_t left = count - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        const IoResult<DWORD> n =
            transfer_once(file, bytes + done, chunk, position + static_cast<std::int64_t>(done), call);
        if (!n) return n.error();
        if (n.value() == 0) break;
        done += n.value();
    }
    return done;
}

DWORD lock_flags(LockKind kind, bool can_write) {
    const bool exclusive = kind == LockKind::for_handle ? can_write : kind == LockKind::exclusive && can_write;
    return exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
}

// A lock request that failed: another's lock (EAGAIN) and a denial are
// refusals, to be waited out; anything else failed.
IoError failed_lock(int error) {
    return {error == EAGAIN || error == EACCES ? IoStatus::refused : IoStatus::failed, error};
}

// A lock asked for without waiting; an answer that comes later is waited
// for, as it cannot take long.
IoResult<Done> lock_at_once(HANDLE file, std::int64_t offset, std::uint32_t length, DWORD flags) {
    OVERLAPPED overlapped = at_offset(offset);
    if (system_calls().lock_file(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, length, 0, &overlapped)) return Done{};
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) return failed_lock(errno_of_windows_error(error));
    const IoResult<DWORD> later = finished_later(file, overlapped);
    if (!later) return failed_lock(later.error().error);
    return Done{};
}

IoResult<Done> unlock_region(HANDLE file, std::int64_t offset, std::uint32_t length) {
    OVERLAPPED overlapped = at_offset(offset);
    if (system_calls().unlock_file(file, 0, length, 0, &overlapped)) return Done{};
    return IoError{IoStatus::failed, errno_from_last_error()};
}

// Times as DOS packs them, in local time.
std::uint16_t dos_time(const SYSTEMTIME& t) {
    return static_cast<std::uint16_t>((t.wHour << 11) | (t.wMinute << 5) | (t.wSecond / 2));
}

std::uint16_t dos_date(const SYSTEMTIME& t) {
    const int years = t.wYear - 1980;
    if (years < 0) return (1 << 5) | 1;  // DOS dates begin on 1 January 1980
    return static_cast<std::uint16_t>((years << 9) | (t.wMonth << 5) | t.wDay);
}

// The disposition of each mode: a creating open makes a missing file and
// keeps an existing one whole, to be truncated once it is ours.
DWORD disposition_of(const ModeFlags& flags) { return flags.create ? OPEN_ALWAYS : OPEN_EXISTING; }

bool truncate_file(HANDLE file) {
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = 0;
    return system_calls().set_file_information(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// An open refused with an access denial may have met a directory: its
// attributes tell it from a file that may not be opened.
IoError failed_open_of(const std::string& host_path, DWORD windows_error) {
    const int error = errno_of_windows_error(windows_error);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (error == EACCES && attributes_of(host_path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return failed_open(EISDIR);
    return failed_open(error);
}

// The board's programs read and write disk files only: a device (CON, NUL,
// a pipe) would swallow or invent its bytes. The length of a disk file comes
// with the answer; one whose length cannot be had is refused, to be tried
// again.
IoResult<std::int64_t> length_of_opened_file(HANDLE file) {
    if (system_calls().get_file_type(file) != FILE_TYPE_DISK) return IoError{IoStatus::not_a_file, ENXIO};
    LARGE_INTEGER size;
    if (!system_calls().get_file_size(file, &size)) return IoError{IoStatus::refused, errno_from_last_error()};
    return std::int64_t{size.QuadPart};
}

}  // namespace

IoResult<std::unique_ptr<BoardFile>> BoardFile::open(const char* dos_name, OpenMode mode, ShareMode share) {
    const ModeFlags flags = flags_of(mode);
    const IoResult<std::string> host = host_path_as_written(dos_name);
    if (!host) return host.error();
    const DWORD access = flags.can_write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const HANDLE file =
        system_calls().create_file(windows_path(host.value()).c_str(), access, share_flags(share), nullptr,
                                   disposition_of(flags), FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed_open_of(host.value(), GetLastError());
    const bool created = flags.create && GetLastError() != ERROR_ALREADY_EXISTS;
    const IoResult<std::int64_t> length = length_of_opened_file(file);
    if (!length) {
        system_calls().close_handle(file);
        return length.error();
    }
    const bool truncate = flags.create && !flags.keep;
    if (truncate && !truncate_file(file)) {
        const int error = errno_from_last_error();
        system_calls().close_handle(file);
        return IoError{IoStatus::refused, error};
    }
    std::unique_ptr<BoardFile> board_file(new BoardFile(fd_of(file), flags.can_write, share, true));
    board_file->created_ = created;
    board_file->length_at_open_ = truncate ? 0 : length.value();
    board_file->dos_name_ = dos_name;
    return board_file;
}

BoardFile::~BoardFile() { system_calls().close_handle(handle_of(fd_)); }

IoResult<std::size_t> BoardFile::read(void* buffer, std::size_t count) {
    std::size_t moved = 0;
    IoResult<std::size_t> result = transfer_all(handle_of(fd_), static_cast<unsigned char*>(buffer), count, position_,
                                                moved, system_calls().read_file);
    position_ += static_cast<std::int64_t>(moved);
    return result;
}

IoResult<std::size_t> BoardFile::write(const void* buffer, std::size_t count) {
    std::size_t moved = 0;
    IoResult<std::size_t> result = transfer_all(handle_of(fd_), static_cast<const unsigned char*>(buffer), count,
                                                position_, moved, system_calls().write_file);
    position_ += static_cast<std::int64_t>(moved);
    return result;
}

IoResult<std::int64_t> BoardFile::length() const {
    LARGE_INTEGER size;
    if (!system_calls().get_file_size(handle_of(fd_), &size)) return IoError{IoStatus::failed, errno_from_last_error()};
    return std::int64_t{size.QuadPart};
}

// Another's lock is a refusal to wait out, never a reason to go on unlocked.
IoResult<Done> BoardFile::lock(std::int64_t offset, std::uint32_t length, LockKind kind) {
    if (length == 0) return Done{};
    return lock_at_once(handle_of(fd_), offset, length, lock_flags(kind, can_write_));
}

IoResult<Done> BoardFile::unlock(std::int64_t offset, std::uint32_t length) {
    if (length == 0) return Done{};
    return unlock_region(handle_of(fd_), offset, length);
}

namespace {

// The other processes that have the file open, as the Restart Manager
// lists them: "process 4711 (VDOS.EXE)" when there is exactly one, which is
// then the holder of the lock that another's refusal met; empty otherwise.
std::string sole_other_opener(const std::string& host_path) {
    wchar_t full[32768];
    const std::wstring wide = wide_of(host_path);
    const DWORD length = system_calls().get_full_path_name(wide.c_str(), 32768, full, nullptr);
    if (length == 0 || length >= 32768) return {};
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (system_calls().rm_start_session(&session, 0, key) != ERROR_SUCCESS) return {};
    LPCWSTR names[] = {full};
    std::string opener;
    RM_PROCESS_INFO processes[8];
    UINT needed = 0;
    UINT count = 8;
    DWORD reasons = 0;
    if (system_calls().rm_register_resources(session, 1, names, 0, nullptr, 0, nullptr) == ERROR_SUCCESS &&
        system_calls().rm_get_list(session, &needed, &count, processes, &reasons) == ERROR_SUCCESS) {
        const DWORD self = system_calls().get_current_process_id();
        int others = 0;
        for (UINT i = 0; i < count; ++i) {
            if (processes[i].Process.dwProcessId == self) continue;
            ++others;
            const std::string name = narrow_of(processes[i].strAppName);
            opener =
                "process " + std::to_string(processes[i].Process.dwProcessId) + (name.empty() ? "" : " (" + name + ")");
        }
        if (others != 1) opener.clear();
    }
    system_calls().rm_end_session(session);
    return opener;
}

}  // namespace

// Windows does not tell a program that is refused a byte-range lock whose
// lock it met: a trial lock tells that there is one, and the Restart
// Manager who else has the file open.
std::string BoardFile::holder_of(std::int64_t offset, std::uint32_t length, LockKind kind) const {
    if (length == 0) return {};
    const DWORD flags = lock_flags(kind, can_write_);
    if (lock_at_once(handle_of(fd_), offset, length, flags)) {
        (void)unlock_region(handle_of(fd_), offset, length);
        return {};
    }
    const std::string opener = sole_other_opener(native_name(dos_name_.c_str()));
    return opener.empty() ? "held by another process" : "held by " + opener;
}

namespace {

// Wine answers an overlapped lock request that has to wait with "pending"
// and never completes it (its own notes say so); Windows completes it when
// the region is free. Asked at each wait, which comes only after a refusal:
// two look-ups in the process's own loader, no call to the kernel.
bool system_completes_lock_waits() {
    const HMODULE ntdll = system_calls().get_module_handle(L"ntdll.dll");
    return ntdll == nullptr || system_calls().get_proc_address(ntdll, "wine_get_version") == nullptr;
}

// The waits between tries of a lock where the system cannot wait for one:
// short at first, for a record held a moment, then at most this.
constexpr DWORD longest_try_interval_ms = 50;

DWORD milliseconds_of(std::int64_t microseconds) {
    return static_cast<DWORD>(microseconds <= 0 ? 0 : (microseconds + 999) / 1000);
}

// Tries the lock until it is had or the deadline passes; a stop event,
// where there is one, ends the waits between the tries.
IoResult<LockWait> try_lock_until(HANDLE file, std::int64_t offset, std::uint32_t length, DWORD flags,
                                  std::int64_t microseconds, HANDLE stop) {
    const std::int64_t deadline = monotonic_us() + microseconds;
    DWORD interval = 1;
    for (;;) {
        const IoResult<Done> locked = lock_at_once(file, offset, length, flags);
        if (locked) return LockWait::locked;
        if (locked.error().error != EAGAIN) return IoError{IoStatus::failed, locked.error().error};
        const std::int64_t left = deadline - monotonic_us();
        if (left <= 0) return LockWait::timed_out;
        const DWORD pause = std::min<DWORD>(interval, milliseconds_of(left));
        if (stop != nullptr) {
            const HANDLE objects[1] = {stop};
            if (system_calls().wait_for_objects(1, objects, FALSE, pause) == WAIT_OBJECT_0)
                return LockWait::interrupted;
        } else {
            system_calls().sleep(pause);
        }
        interval = std::min<DWORD>(interval * 2, longest_try_interval_ms);
    }
}

}  // namespace

// The lock is asked for in the system and waited for on its event, with the
// event of the next stop request beside it; at the deadline or a stop the
// request is cancelled, and the wait looks again at what the stop leaves it
// (nothing outside a copy, its hold budget or no time at all inside one). A
// request granted while it was being cancelled holds the lock, and says so.
// Under Wine the lock is tried again and again until the deadline instead,
// the stop event ending the waits between the tries.
IoResult<LockWait> BoardFile::wait_for_lock(std::int64_t offset, std::uint32_t length, LockKind kind,
                                            std::int64_t microseconds) {
    if (length == 0) return LockWait::locked;
    if (stop_signal() != 0 && (!stop_signals_held() || stop_signals_caught() >= 2)) return LockWait::interrupted;
    const HANDLE stop = next_stop_event();
    if (!system_completes_lock_waits())
        return try_lock_until(handle_of(fd_), offset, length, lock_flags(kind, can_write_), microseconds, stop);
    const HANDLE file = handle_of(fd_);
    RequestEvent event;
    if (event.get() == nullptr) return IoError{IoStatus::failed, errno_from_last_error()};
    OVERLAPPED overlapped = at_offset(offset, event.get());
    if (system_calls().lock_file(file, lock_flags(kind, can_write_), 0, length, 0, &overlapped))
        return LockWait::locked;
    if (GetLastError() != ERROR_IO_PENDING) return IoError{IoStatus::failed, errno_from_last_error()};
    const HANDLE objects[2] = {event.get(), stop};
    const DWORD woken =
        system_calls().wait_for_objects(stop != nullptr ? 2 : 1, objects, FALSE, milliseconds_of(microseconds));
    DWORD ignored = 0;
    if (woken == WAIT_OBJECT_0) {
        if (system_calls().get_overlapped_result(file, &overlapped, &ignored, FALSE)) return LockWait::locked;
        return IoError{IoStatus::failed, errno_from_last_error()};
    }
    // The wait's own failure is kept while the request is cancelled.
    const int wait_error = woken == WAIT_FAILED ? errno_from_last_error() : 0;
    system_calls().cancel_io(file, &overlapped);
    if (system_calls().get_overlapped_result(file, &overlapped, &ignored, TRUE)) return LockWait::locked;
    if (woken == WAIT_OBJECT_0 + 1) return LockWait::interrupted;
    if (woken == WAIT_TIMEOUT) return LockWait::timed_out;
    return IoError{IoStatus::failed, wait_error != 0 ? wait_error : EIO};
}

// Windows settles the sharing at the open.
bool BoardFile::settle_sharing() { return sharing_settled_ = true; }

// A created file keeps the permissions its directory gives new files.
IoResult<Done> BoardFile::take_permissions_of(const char*) { return Done{}; }

IoResult<DosStamp> BoardFile::get_stamp() const {
    FILETIME written;
    if (!system_calls().get_file_time(handle_of(fd_), nullptr, nullptr, &written))
        return IoError{IoStatus::failed, errno_from_last_error()};
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&written, &universal) || !system_calls().to_local_time(nullptr, &universal, &local))
        return IoError{IoStatus::failed, EOVERFLOW};
    return DosStamp{dos_time(local), dos_date(local)};
}

IoResult<Done> BoardFile::set_stamp(DosStamp stamp) {
    SYSTEMTIME local;
    std::memset(&local, 0, sizeof local);
    local.wSecond = static_cast<WORD>((stamp.time & 0x1F) * 2);
    local.wMinute = static_cast<WORD>((stamp.time >> 5) & 0x3F);
    local.wHour = static_cast<WORD>(stamp.time >> 11);
    local.wDay = static_cast<WORD>(stamp.date & 0x1F);
    local.wMonth = static_cast<WORD>((stamp.date >> 5) & 0x0F);
    local.wYear = static_cast<WORD>((stamp.date >> 9) + 1980);
    SYSTEMTIME universal;
    FILETIME written;
    if (!system_calls().to_universal_time(nullptr, &local, &universal) || !SystemTimeToFileTime(&universal, &written))
        return IoError{IoStatus::failed, EOVERFLOW};
    if (!system_calls().set_file_time(handle_of(fd_), nullptr, nullptr, &written))
        return IoError{IoStatus::failed, errno_from_last_error()};
    return Done{};
}

// Every local and network file system of Windows takes byte-range locks.
std::uint8_t share_installation_check(const char*) { return 0xFF; }

}  // namespace corvale::platform
