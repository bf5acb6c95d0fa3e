// SPDX-License-Identifier: MIT
#include "run/kestr_main.h"

#include "check/job_check.h"
#include "cli/command_line.h"
#include "cli/report.h"
#include "cli/standard_output.h"
#include "fileio/wait_notice.h"
#include "run/kestr_command_line.h"
#include "run/posting_run.h"

namespace corvale {
namespace {

int run_kestr_command(int argc, const char* const* argv) {
    const KestrCommand command = read_kestr_command_line(argc, argv);
    switch (command.action) {
        case KestrAction::usage_text:
            return run_posting(argc, argv);  // the banner and the board's own usage text
        case KestrAction::help:
            print_kestr_help();
            return exit_success;
        case KestrAction::version:
            print_version("kestr");
            return exit_success;
        case KestrAction::bad_usage:
            return refuse_usage("kestr", kestr_usage_line, command.complaint);
        case KestrAction::dry_run:
            return run_job_check(command.job_file, {"kestr", command.utf8, command.skip_posted});
        case KestrAction::post:
            break;
    }
    // The run sees the job file as its one argument, as it always has.
    const char* const job_arguments[] = {argv[0], command.job_file, nullptr};
    return run_posting(2, job_arguments, {command.utf8, "kestr"}, command.skip_posted);
}

}  // namespace

// A failed write to standard output never cuts the work short: it is said
// at the end.
int kestr_main(int argc, const char* const* argv) {
    watch_standard_output();
    set_wait_notice_reporter([](const char* line) { report_line("kestr", line); });
    return finish_standard_output("kestr", run_kestr_command(argc, argv));
}

}  // namespace corvale
