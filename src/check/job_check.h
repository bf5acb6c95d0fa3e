// SPDX-License-Identifier: MIT
// The check of a job before it runs: the job and names file read exactly as
// kestr reads them, and what posting them would do, told on standard output.
// Nothing is posted and no file is written or created. kestr-check and
// "kestr --dry-run" both run it.
#pragma once

#include "cli/exit_codes.h"
#include "cli/program_context.h"

namespace corvale {

class RunReport;

struct CheckOptions {
    const ProgramContext* program = nullptr;  // the program that reports; a check always gives one
    bool utf8 = false;                        // the job's texts are UTF-8, to be stored in code page 437
    bool strict = false;                      // a warning is a problem: exit_problem
    bool skip_posted = false;                 // as kestr --skip-posted: who holds the message is skipped
    RunReport* report = nullptr;              // filled in with what the run would do; none: no account
};

// Runs the check of the named job file in the working directory and returns
// its exit code: exit_problem when the job would fail or a recipient is not
// found. A failure the run would end with is told on standard error as
// "PROGRAM: message", with the line that says what to do.
int run_job_check(const char* job_file_name, const CheckOptions& options);

}  // namespace corvale
