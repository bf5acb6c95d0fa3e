// The seams of kestr-test, the test build of kestr: the end-to-end, kill and
// stress tests set them through the environment of a run. The shipped kestr
// has none of them; here they replace entries of the platform's system-call
// table and its clock, so the program's own code runs unchanged.
//
//   CORVALE_TEST_CLOCK="YYYY-MM-DD HH:MM:SS"
//       The clock stands at that moment for the whole run, so posted headers
//       can be compared byte for byte.
//   CORVALE_TEST_STOP_AT_WRITE=N
//       The N-th write (the write or pwrite entry) to a descriptor other than
//       0, 1 and 2 kills the process with SIGKILL before any of its bytes
//       reach the file, as a power cut or a kill would; with
//   CORVALE_TEST_STOP_HALFWAY=1
//       half of that write's bytes reach the file first.
//   CORVALE_TEST_FAIL_FROM_WRITE=N
//       From the N-th write to such a descriptor on, every write fails with
//       EIO, as a failing disk's would: the run ends with its disk error
//       where it stands.
//   CORVALE_TEST_NO_EXCLUSION=MS
//       Every region-lock request (F_OFD_SETLK or F_SETLK with F_RDLCK,
//       F_WRLCK or F_UNLCK on a region starting below 2^62) succeeds without
//       being made; the sharing markers at 2^62 and 2^62 + 1 are still
//       claimed and tested. Every read (read or pread) on a descriptor other
//       than 0, 1 and 2 is followed by a wait of MS milliseconds through
//       platform::wait_ms, which widens each counter's window between its
//       read and its write: the stress test's control then shows what the
//       locks prevent.
//
// A variable that is unset, empty or not a number leaves its seam out.
#pragma once

namespace corvale::testing {

// Reads the variables above from the environment and installs the seams
// they ask for over the system-call table and the clock as they stand now
// (so a recorder a test installed first still sees the calls passed on).
// A test in its own process restores them with a platform::SystemCallsGuard
// taken before the call and platform::set_clock_function(nullptr). Calling it
// again re-reads the environment; the write count starts afresh.
void install_kestr_test_seams();

}  // namespace corvale::testing
