// SPDX-License-Identifier: MIT
// The check of a job before it runs: the job and names file read exactly as
// kestr reads them, and what posting them would do, told on standard output.
// Nothing is posted and no file is written or created. kestr-check and
// "kestr --dry-run" both run it.
#pragma once

namespace corvale {

inline constexpr int check_passed = 0;
inline constexpr int check_found_problem = 1;  // the job would fail, or a recipient is not found

struct CheckOptions {
    const char* program = "kestr-check";  // names the program in its reports on standard error
    bool utf8 = false;                    // the job's texts are UTF-8, to be stored in code page 437
};

// Runs the check of the named job file in the working directory and returns
// its exit code. Expects the stop reporter installed (install_stop_reporter):
// a failure the run would end with is told on standard error as
// "PROGRAM: message", with the line that says what to do, and gives 1.
int run_job_check(const char* job_file_name, const CheckOptions& options);

}  // namespace corvale
