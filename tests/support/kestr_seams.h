// SPDX-License-Identifier: MIT
// The seams of kestr-test, the test build of kestr: the end-to-end, kill and
// stress tests set them through the environment of a run. The shipped kestr
// has none of them; here they replace entries of the platform's system-call
// table, the clock's and the waits' among them, so the program's own code
// runs unchanged.
//
//   CORVALE_TEST_CLOCK="YYYY-MM-DD HH:MM:SS"
//       The clock stands at that moment for the whole run, so posted headers
//       can be compared byte for byte.
//   CORVALE_TEST_STOP_AT_WRITE=N
//       The N-th write (the pwrite entry) to a descriptor other than
//       0, 1 and 2 kills the process with SIGKILL before any of its bytes
//       reach the file, as a power cut or a kill would; with
//   CORVALE_TEST_STOP_HALFWAY=1
//       half of that write's bytes reach the file first.
//   CORVALE_TEST_FAIL_FROM_WRITE=N
//       From the N-th write to such a descriptor on, every write fails with
//       EIO, as a failing disk's would: the run ends with its disk error
//       where it stands.
//   CORVALE_TEST_PAUSE_AT_WRITE=N and CORVALE_TEST_NOTE=PATH
//       Before the N-th write to such a descriptor the run creates the file
//       PATH and waits (up to ten seconds) until it has caught a stop signal;
//       then the write goes ahead. A test sends the signal once PATH exists.
//       With CORVALE_TEST_PAUSE_SIGNALS=2 it waits for two.
//   CORVALE_TEST_NO_EXCLUSION=MS
//       Every region-lock request (F_OFD_SETLK, F_OFD_SETLKW or F_SETLK with
//       F_RDLCK, F_WRLCK or F_UNLCK on a region starting below 2^62) succeeds
//       without being made; the sharing markers at 2^62 and 2^62 + 1 are still
//       claimed and tested. Every read (read or pread) on a descriptor other
//       than 0, 1 and 2 is followed by a wait of MS milliseconds through
//       platform::wait_ms, which widens each counter's window between its
//       read and its write: the stress test's control then shows what the
//       locks prevent.
//
//
// The fault sweep's seams, over every entry of the table:
//
//   CORVALE_TEST_FAIL_CALL=N and CORVALE_TEST_FAIL_HOW=KIND
//       The N-th call (from 1) among the entries KIND applies to fails as
//       KIND says; calls of other entries pass and are not counted for it.
//         eio     -1 with EIO: open, close, read, pread, pwrite,
//                 fcntl_lock, fstat, futimens, ftruncate, opendir, readdir,
//                 lstat, stat, fchmod, fchown, getcwd, unlink, statfs,
//                 statvfs, ioctl_flags (every entry that reaches a disk or
//                 a directory).
//         enospc  -1 with ENOSPC: pwrite.
//         eintr   -1 with EINTR: open, close, read, pread, pwrite,
//                 fcntl_lock, ftruncate, nanosleep (the calls a signal can
//                 interrupt).
//         enolck  -1 with ENOLCK: fcntl_lock.
//         eacces  -1 with EACCES: open and the look-ups of a path: opendir,
//                 lstat, stat, statfs, statvfs, getcwd.
//         short   half of the bytes asked (rounded down) moved: read,
//                 pread, pwrite of at least two bytes.
//         kill    SIGKILL before the call is made: every entry of
//                 platform/system_call_list.h but write (the monotonic
//                 clock, the deadline timer and sigaction only take this
//                 kind; standard output's writes are left alone).
//       A close that fails has still released its descriptor, as on Linux.
//   CORVALE_TEST_FAIL_PERSIST=1
//       Every such call from the N-th on fails. For eintr each of them is
//       interrupted once and its repeat goes through (an endless run of
//       interruptions would leave nothing to test); kill is the same either
//       way.
//   CORVALE_TEST_INSTANT_WAITS=1
//       The nanosleep entry returns at once and its time is added to the
//       monotonic clock; a lock request that would wait in the system for
//       another's lock is played out on that clock (asked again without
//       waiting in 4 ms slices until granted or its timer's time is up). A
//       run whose opens and locks are refused throughout their retries ends
//       in moments, not minutes.
//   CORVALE_TEST_COUNT_CALLS=PATH
//       At exit, PATH is written with one line "KIND COUNT" for every kind
//       above (the calls of a run the kind applies to), then "calls COUNT"
//       (every call through the table), "faults COUNT" (the calls the
//       sweep's seam made fail) and, when it failed one, "failed ENTRY" (the
//       entry of the first). A run the seam kills writes it just before.
//
// A variable that is unset, empty or not a number leaves its seam out.
#pragma once

namespace corvale::testing {

// Reads the variables above from the environment and installs the seams
// they ask for over the system-call table and the clock as they stand now
// (so a recorder a test installed first still sees the calls passed on).
// A test in its own process restores them with a platform::SystemCallsGuard
// taken before the call. Calling it again re-reads the environment; the
// write count starts afresh.
void install_kestr_test_seams();

}  // namespace corvale::testing
