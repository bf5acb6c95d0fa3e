// SPDX-License-Identifier: MIT
#include "platform/system_calls.h"

#include <stdlib.h>
#include <unistd.h>

namespace corvale::platform {
namespace {

// Wrappers where the C library's declaration is variadic, overloaded or may
// be a macro or an inline function, so that the table holds plain functions.
int real_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int real_fcntl_lock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int real_fstat(int fd, struct stat* status) { return ::fstat(fd, status); }
int real_lstat(const char* path, struct stat* status) { return ::lstat(path, status); }
int real_stat(const char* path, struct stat* status) { return ::stat(path, status); }
char* real_getenv(const char* name) { return ::getenv(name); }
time_t real_time(time_t* seconds) { return ::time(seconds); }

const SystemCalls real_table = {
    .open = real_open,
    .close = ::close,
    .read = ::read,
    .write = ::write,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .lseek = ::lseek,
    .fcntl_lock = real_fcntl_lock,
    .fstat = real_fstat,
    .futimens = ::futimens,
    .ftruncate = ::ftruncate,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .lstat = real_lstat,
    .getcwd = ::getcwd,
    .getenv = real_getenv,
    .nanosleep = ::nanosleep,
    .time = real_time,
    .localtime_r = ::localtime_r,
    .mktime = ::mktime,
    .isatty = ::isatty,
    .getpid = ::getpid,
    .stat = real_stat,
    .fchmod = ::fchmod,
    .fchown = ::fchown,
};

SystemCalls live_table = real_table;

}  // namespace

SystemCalls& system_calls() { return live_table; }
const SystemCalls& real_system_calls() { return real_table; }

}  // namespace corvale::platform
