// SPDX-License-Identifier: MIT
// The operating-system calls the platform layer makes, gathered in one table
// so that a test can replace any of them (a short write, a failed seek, a
// refused lock, a directory that cannot be listed, a fixed clock) without a
// special file system. The platform's own code calls nothing else.
#pragma once

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

namespace corvale::platform {

struct SystemCalls {
    // Board and text files.
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void* buffer, size_t count, off_t offset);
    off_t (*lseek)(int fd, off_t offset, int whence);
    // fcntl with F_OFD_SETLK / F_OFD_GETLK and a struct flock.
    int (*fcntl_lock)(int fd, int command, struct flock* lock);
    int (*fstat)(int fd, struct stat* status);
    int (*futimens)(int fd, const struct timespec times[2]);
    int (*ftruncate)(int fd, off_t length);

    // Resolving a DOS name to a host path.
    DIR* (*opendir)(const char* path);
    struct dirent* (*readdir)(DIR* stream);
    int (*closedir)(DIR* stream);
    int (*lstat)(const char* path, struct stat* status);
    char* (*getcwd)(char* buffer, size_t size);
    char* (*getenv)(const char* name);

    // Waiting, the clock and the console.
    int (*nanosleep)(const struct timespec* request, struct timespec* remaining);
    time_t (*time)(time_t* seconds);
    struct tm* (*localtime_r)(const time_t* seconds, struct tm* local);
    time_t (*mktime)(struct tm* local);
    int (*isatty)(int fd);
    pid_t (*getpid)();

    // Giving a created board file the permissions of the board's others.
    int (*stat)(const char* path, struct stat* status);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
};

// The table every platform call goes through.
SystemCalls& system_calls();

// Makes the call again at once for as long as a signal interrupts it: an
// interrupted call (-1 with EINTR) is no failure. Never for close, which on
// Linux has let go of the descriptor whatever it reports.
template <typename Call>
auto uninterrupted(Call call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

// The table of the real calls, for tests that wrap one of them.
const SystemCalls& real_system_calls();

}  // namespace corvale::platform
