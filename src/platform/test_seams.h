// Seams for the concurrency and crash tests, set through the environment of
// a run. A sysop never sets them; they change nothing when unset.
//
//   CORVALE_TEST_STOP_AT_WRITE=N  the process kills itself (SIGKILL) at its
//                                 N-th board-file write, before any of it
//                                 reaches the file; with
//   CORVALE_TEST_STOP_HALFWAY=1   half of that write's bytes go out first.
//   CORVALE_TEST_NO_EXCLUSION=MS  posting takes none of its cross-transfer
//                                 locks and waits MS milliseconds between a
//                                 counter's read and its write, so a test can
//                                 show what the locks prevent.
#pragma once

#include <cstddef>

namespace corvale::platform {

bool exclusion_disabled();
unsigned exclusion_window_ms();

// Called by every board-file write with its size; returns how many bytes may
// go out before the process is to stop (count when it is not to stop).
std::size_t bytes_before_stop(std::size_t count);
// Ends the process at once, as a power cut or a kill would.
[[noreturn]] void stop_now();

}  // namespace corvale::platform
