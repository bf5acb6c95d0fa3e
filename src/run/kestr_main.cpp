// SPDX-License-Identifier: MIT
#include "run/kestr_main.h"

#include "check/job_check.h"
#include "check/job_warnings.h"
#include "cli/program_options.h"
#include "cli/report.h"
#include "cli/standard_output.h"
#include "fileio/wait_notice.h"
#include "platform/signals.h"
#include "run/kestr_command_line.h"
#include "run/posting_run.h"

namespace corvale {
namespace {

// kestr's warnings before the first copy; with --strict any of them ends
// the run there.
bool warn_before_first_copy(const PostingPlan& plan, bool strict) {
    const int warnings = warn_before_posting(plan, "kestr");
    if (!strict || warnings == 0) return true;
    report("kestr", "--strict: %s, so nothing was posted", counted(warnings, "warning", "warnings").c_str());
    return false;
}

int run_kestr_command(int argc, const char* const* argv) {
    const KestrCommand command = read_kestr_command_line(argc, argv);
    if (command.action == KestrAction::usage_text)
        return run_posting(argc, argv);  // the banner and the board's own usage text
    const int early_end = handle_common_options(kestr_program(), command.line);
    if (early_end != -1) return early_end;
    if (command.action == KestrAction::dry_run) {
        // The dry run only reads: a stop signal ends it at once.
        platform::end_on_stop_signals("kestr");
        CheckOptions options{"kestr", command.utf8};
        options.strict = command.strict;
        options.skip_posted = command.skip_posted;
        return run_job_check(command.job_file, options);
    }
    // The run sees the job file as its one argument, as it always has.
    const char* const job_arguments[] = {argv[0], command.job_file, nullptr};
    const bool strict = command.strict;
    return run_posting(2, job_arguments, {command.utf8, "kestr"}, command.skip_posted,
                       [strict](const PostingPlan& plan) { return warn_before_first_copy(plan, strict); });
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
