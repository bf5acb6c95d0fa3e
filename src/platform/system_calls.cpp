// SPDX-License-Identifier: MIT
#include "platform/system_calls.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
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
int real_statfs(const char* path, struct statfs* status) { return ::statfs(path, status); }
int real_statvfs(const char* path, struct statvfs* status) { return ::statvfs(path, status); }
int real_ioctl_flags(int fd, unsigned long request, int* flags) { return ::ioctl(fd, request, flags); }
pid_t real_gettid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }
int real_sigaction(int signal, const struct sigaction* action, struct sigaction* old) {
    return ::sigaction(signal, action, old);
}

}  // namespace
}  // namespace corvale::platform

// After the wrappers, which the table names.
#include "platform/system_call_tables.h"
