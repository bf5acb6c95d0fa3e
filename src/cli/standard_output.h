// SPDX-License-Identifier: MIT
// The end of a program's standard output: a write that failed there (a
// closed pipe, a full disk, an I/O error) is said on standard error and
// makes the exit code 1, unless the program already ends with another
// failure.
#pragma once

namespace corvale {

// Ignores SIGPIPE, so that a closed pipe is a failed write.
void watch_standard_output();

// The exit code the program ends with, given the one its work gave.
int finish_standard_output(const char* program, int exit_code);

// For the tools, whose output is their job: ends the program at once with
// exit code 1 when a write to standard output has failed.
void stop_if_standard_output_failed(const char* program);

}  // namespace corvale
