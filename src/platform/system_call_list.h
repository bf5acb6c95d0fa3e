// SPDX-License-Identifier: MIT
// The one list of the operating-system calls the platform layer makes. The
// table in system_calls.h, the real entries and the test builds' seams are
// all made from it, so a call is added or removed here and nowhere else.
//
// Each line is CORVALE_SYSTEM_CALL(name, result, (parameters), real), where
// real is the C library's function or a plain wrapper of it. A file that
// needs the list defines CORVALE_SYSTEM_CALL, includes this file, and gets
// the macro undefined again at its end.
//
// To add a call:
//   1. Add its line below, e.g.
//        CORVALE_SYSTEM_CALL(statfs, int, (const char* path, struct statfs* status), real_statfs)
//   2. Include the header that declares its types in system_calls.h, and
//      the one that declares the call in system_calls.cpp.
//   3. Where the C library's declaration is variadic, overloaded or may be a
//      macro, write a real_NAME wrapper in system_calls.cpp (as real_open).
// The test seams wrap the new entry by themselves: the fault sweep counts its
// calls and can kill the process at each. To fail it with an errno as well,
// give it its kinds of fault in tests/support/kestr_seams.cpp (kinds_of).
//
// No include guard: the list is read once for every use.

// Board and text files.
CORVALE_SYSTEM_CALL(open, int, (const char* path, int flags, mode_t mode), real_open)
CORVALE_SYSTEM_CALL(close, int, (int fd), ::close)
CORVALE_SYSTEM_CALL(read, ssize_t, (int fd, void* buffer, size_t count), ::read)
CORVALE_SYSTEM_CALL(pread, ssize_t, (int fd, void* buffer, size_t count, off_t offset), ::pread)
CORVALE_SYSTEM_CALL(pwrite, ssize_t, (int fd, const void* buffer, size_t count, off_t offset), ::pwrite)
// fcntl with F_OFD_SETLK / F_OFD_GETLK and a struct flock.
CORVALE_SYSTEM_CALL(fcntl_lock, int, (int fd, int command, struct flock* lock), real_fcntl_lock)
CORVALE_SYSTEM_CALL(fstat, int, (int fd, struct stat* status), real_fstat)
CORVALE_SYSTEM_CALL(futimens, int, (int fd, const struct timespec times[2]), ::futimens)
CORVALE_SYSTEM_CALL(ftruncate, int, (int fd, off_t length), ::ftruncate)

// Resolving a DOS name to a host path.
CORVALE_SYSTEM_CALL(opendir, DIR*, (const char* path), ::opendir)
CORVALE_SYSTEM_CALL(readdir, struct dirent*, (DIR * stream), ::readdir)
CORVALE_SYSTEM_CALL(closedir, int, (DIR * stream), ::closedir)
CORVALE_SYSTEM_CALL(lstat, int, (const char* path, struct stat* status), real_lstat)
CORVALE_SYSTEM_CALL(getcwd, char*, (char* buffer, size_t size), ::getcwd)
CORVALE_SYSTEM_CALL(getenv, char*, (const char* name), real_getenv)

// Whether a file may be written or created, asked before anything is; the
// directory a program runs in.
CORVALE_SYSTEM_CALL(faccessat, int, (int directory, const char* path, int mode, int flags), ::faccessat)
CORVALE_SYSTEM_CALL(chdir, int, (const char* path), ::chdir)
// The directories a new board is made in.
CORVALE_SYSTEM_CALL(mkdir, int, (const char* path, mode_t mode), ::mkdir)

// Waiting, the clock and the console. Every wait is a nanosleep and every
// reading of the clock a time and a localtime_r, so tests replace these.
CORVALE_SYSTEM_CALL(nanosleep, int, (const struct timespec* request, struct timespec* remaining), ::nanosleep)
CORVALE_SYSTEM_CALL(time, time_t, (time_t * seconds), real_time)
CORVALE_SYSTEM_CALL(localtime_r, struct tm*, (const time_t* seconds, struct tm* local), ::localtime_r)
CORVALE_SYSTEM_CALL(clock_gettime, int, (clockid_t clock, struct timespec* now), ::clock_gettime)
CORVALE_SYSTEM_CALL(mktime, time_t, (struct tm * local), ::mktime)
CORVALE_SYSTEM_CALL(isatty, int, (int fd), ::isatty)
CORVALE_SYSTEM_CALL(getpid, pid_t, (), ::getpid)
// Standard output's and standard error's writes: the console's, and the one
// line of a stop signal's handler that ends a program at once.
CORVALE_SYSTEM_CALL(write, ssize_t, (int fd, const void* buffer, size_t count), ::write)

// Giving a created board file the permissions of the board's others.
CORVALE_SYSTEM_CALL(stat, int, (const char* path, struct stat* status), real_stat)
CORVALE_SYSTEM_CALL(fchmod, int, (int fd, mode_t mode), ::fchmod)
CORVALE_SYSTEM_CALL(fchown, int, (int fd, uid_t owner, gid_t group), ::fchown)

// A file written whole (the account of a run): flushed to the disk, then
// renamed over the old one.
CORVALE_SYSTEM_CALL(fsync, int, (int fd), ::fsync)
CORVALE_SYSTEM_CALL(rename, int, (const char* from, const char* to), ::rename)

// The lock check's scratch file, and what the board's file system is.
CORVALE_SYSTEM_CALL(unlink, int, (const char* path), ::unlink)
CORVALE_SYSTEM_CALL(statfs, int, (const char* path, struct statfs* status), real_statfs)

// What the dry run asks of the files a posting writes: the room left on
// their file systems (root may use the blocks kept back from others), and
// the marks (append-only, immutable) that forbid writing them in place.
CORVALE_SYSTEM_CALL(statvfs, int, (const char* path, struct statvfs* status), real_statvfs)
CORVALE_SYSTEM_CALL(geteuid, uid_t, (), ::geteuid)
// ioctl with FS_IOC_GETFLAGS and the flags it fills in.
CORVALE_SYSTEM_CALL(ioctl_flags, int, (int fd, unsigned long request, int* flags), real_ioctl_flags)

// The timer that cuts off a wait for a region lock at its deadline: its
// signal interrupts the waiting lock request. sigaction also sets the stop
// signals' handler and ignores SIGPIPE.
CORVALE_SYSTEM_CALL(timer_create, int, (clockid_t clock, struct sigevent* event, timer_t* timer), ::timer_create)
CORVALE_SYSTEM_CALL(timer_settime, int,
                    (timer_t timer, int flags, const struct itimerspec* value, struct itimerspec* old), ::timer_settime)
CORVALE_SYSTEM_CALL(timer_delete, int, (timer_t timer), ::timer_delete)
// The thread the timer's signal goes to: the one that waits.
CORVALE_SYSTEM_CALL(gettid, pid_t, (), real_gettid)
CORVALE_SYSTEM_CALL(sigaction, int, (int signal, const struct sigaction* action, struct sigaction* old), real_sigaction)

#undef CORVALE_SYSTEM_CALL
