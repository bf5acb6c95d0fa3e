// SPDX-License-Identifier: MIT
// The recorder's entries in the Windows call table. Every region lock there
// is a data region (Windows needs no sharing markers). A lock wait is tried
// again and again between short waits, as the platform does where the
// system cannot wait for a lock in the background, so that each wait passes
// on the virtual clock and is counted.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/syscall_recorder.h"
#include "support/virtual_clock.h"

namespace corvale::testing {
namespace {

// The platform keeps a handle in an int; the recorder names files by it.
int fd_of(HANDLE handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

// A path as the test wrote it, without the prefix of a long path.
std::string host_path_of(LPCWSTR path) {
    std::string host = platform::narrow_of(path);
    return host.rfind("\\\\?\\", 0) == 0 ? host.substr(4) : host;
}

long long offset_of(const OVERLAPPED* overlapped) {
    return static_cast<long long>((std::uint64_t{overlapped->OffsetHigh} << 32) | overlapped->Offset);
}

bool is_standard_stream(HANDLE file) {
    return file == GetStdHandle(STD_OUTPUT_HANDLE) || file == GetStdHandle(STD_ERROR_HANDLE) ||
           file == GetStdHandle(STD_INPUT_HANDLE);
}

// An error the platform takes for EIO.
constexpr DWORD error_for_eio = ERROR_IO_DEVICE;

// Stands for Wine's own export: the platform then tries a lock again
// between waits, which the recorder counts, instead of leaving the wait to
// the system.
void tries_locks_again() {}

}  // namespace

struct SystemCallRecorder::Entries {
    static SystemCallRecorder& active() { return *active_; }

    static HANDLE create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE template_file) {
        const std::string host = host_path_of(path);
        ++active().opens;
        active().opened.push_back(host);
        if (disposition != OPEN_EXISTING && disposition != TRUNCATE_EXISTING && active().before_create)
            active().before_create(host.c_str());
        const HANDLE file =
            active().next_.create_file(path, access, share, security, disposition, flags, template_file);
        if (file != INVALID_HANDLE_VALUE) active().opened_file(fd_of(file), host);
        return file;
    }

    // The position a transfer without one of its own starts at, asked of the
    // system directly, as the platform never moves a file pointer.
    static long long position_of(HANDLE file) {
        LARGE_INTEGER position{};
        LARGE_INTEGER none{};
        return SetFilePointerEx(file, none, &position, FILE_CURRENT) ? position.QuadPart : -1;
    }

    static Call transfer(CallKind kind, HANDLE file, DWORD count, const OVERLAPPED* overlapped) {
        const bool positioned = overlapped != nullptr;
        return Call{kind, positioned ? offset_of(overlapped) : position_of(file), static_cast<long long>(count),
                    active().file_of(fd_of(file)), positioned};
    }

    static bool fails(const Call& call) {
        if (!active().fails(call)) return false;
        SetLastError(error_for_eio);
        return true;
    }

    static BOOL read_file(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
        if (is_standard_stream(file)) return active().next_.read_file(file, buffer, count, read, overlapped);
        const Call call = transfer(CallKind::read, file, count, overlapped);
        if (fails(call)) return FALSE;
        const auto allowed = static_cast<DWORD>(active().allowed(call, count));
        return active().next_.read_file(file, buffer, allowed, read, overlapped);
    }

    static BOOL write_file(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
        if (is_standard_stream(file)) return active().next_.write_file(file, buffer, count, written, overlapped);
        const Call call = transfer(CallKind::write, file, count, overlapped);
        if (fails(call)) return FALSE;
        const auto allowed = static_cast<DWORD>(active().allowed(call, count));
        return active().next_.write_file(file, buffer, allowed, written, overlapped);
    }

    static long long length_of(DWORD low, DWORD high) {
        return static_cast<long long>((std::uint64_t{high} << 32) | low);
    }

    static BOOL lock_file(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED overlapped) {
        const CallKind kind = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? CallKind::write_lock : CallKind::read_lock;
        const Call call{kind, offset_of(overlapped), length_of(low, high), active().file_of(fd_of(file))};
        if (active().refuse && active().refuse(call)) {
            SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
        const BOOL locked = active().next_.lock_file(file, flags, reserved, low, high, overlapped);
        if (locked) active().calls.push_back(call);
        return locked;
    }

    static BOOL unlock_file(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED overlapped) {
        const BOOL unlocked = active().next_.unlock_file(file, reserved, low, high, overlapped);
        if (unlocked)
            active().calls.push_back(
                Call{CallKind::unlock, offset_of(overlapped), length_of(low, high), active().file_of(fd_of(file))});
        return unlocked;
    }

    static FARPROC get_proc_address(HMODULE module, LPCSTR name) {
        if (std::strcmp(name, "wine_get_version") == 0) return reinterpret_cast<FARPROC>(tries_locks_again);
        return active().next_.get_proc_address(module, name);
    }

    static BOOL get_file_size(HANDLE file, PLARGE_INTEGER size) {
        if (active().fail_status && active().fail_status(active().file_of(fd_of(file)))) {
            SetLastError(error_for_eio);
            return FALSE;
        }
        return active().next_.get_file_size(file, size);
    }

    static BOOL get_file_attributes(LPCWSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
        if (active().fail_look_ups) {
            SetLastError(error_for_eio);
            return FALSE;
        }
        return active().next_.get_file_attributes(path, level, information);
    }

    static HANDLE find_first_file(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
        if (active().fail_look_ups) {
            SetLastError(error_for_eio);
            return INVALID_HANDLE_VALUE;
        }
        return active().next_.find_first_file(pattern, found);
    }

    static void sleep(DWORD milliseconds) { active().waited(milliseconds * 1000u); }

    // A wait for objects none of which is set passes at once on the virtual
    // clock; one set already, or a wait without end, is the system's.
    static DWORD wait_for_objects(DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds) {
        const DWORD now = active().next_.wait_for_objects(count, objects, all, 0);
        if (now != WAIT_TIMEOUT || milliseconds == INFINITE)
            return now != WAIT_TIMEOUT ? now : active().next_.wait_for_objects(count, objects, all, milliseconds);
        active().waited(milliseconds * 1000u);
        return WAIT_TIMEOUT;
    }
};

SystemCallRecorder::SystemCallRecorder() : next_(platform::system_calls()) {
    if (active_ != nullptr) throw std::logic_error("a system-call recorder is already installed");
    active_ = this;
    platform::SystemCalls& table = platform::system_calls();
    table.create_file = Entries::create_file;
    table.read_file = Entries::read_file;
    table.write_file = Entries::write_file;
    table.lock_file = Entries::lock_file;
    table.unlock_file = Entries::unlock_file;
    table.get_proc_address = Entries::get_proc_address;
    table.get_file_size = Entries::get_file_size;
    table.get_file_attributes = Entries::get_file_attributes;
    table.find_first_file = Entries::find_first_file;
    table.sleep = Entries::sleep;
    table.wait_for_objects = Entries::wait_for_objects;
    table.query_performance_counter = virtual_performance_counter;
    table.query_performance_frequency = virtual_performance_frequency;
}

}  // namespace corvale::testing
