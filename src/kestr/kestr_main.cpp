// SPDX-License-Identifier: MIT
#include "kestr/kestr_main.h"

#include <memory>

#include "check/job_check.h"
#include "check/job_warnings.h"
#include "cli/program_context.h"
#include "cli/program_options.h"
#include "cli/run_report.h"
#include "kestr/kestr_command_line.h"
#include "platform/dos_path.h"
#include "platform/signals.h"
#include "run/posting_run.h"

namespace corvale {
namespace {

// kestr's warnings before the first copy; with --strict any of them ends
// the run there.
bool warn_before_first_copy(const ProgramContext& program, const PostingPlan& plan, bool strict, RunReport* account) {
    const int warnings = warn_before_posting(plan, program, account != nullptr ? &account->warnings : nullptr);
    if (!strict || warnings == 0) return true;
    program.report("--strict: %s, so nothing was posted", counted(warnings, "warning", "warnings").c_str());
    return false;
}

// The account --report asks for, its file found from the directory the job
// runs in; none without the option.
std::unique_ptr<RunReport> report_asked_for(const ProgramContext& program, const KestrCommand& command) {
    if (command.report == nullptr) return nullptr;
    auto report = std::make_unique<RunReport>(program, command.action == KestrAction::dry_run ? "dry-run" : "post");
    report->host_path = report_host_path(command.report, command.line.value("--directory"));
    if (command.job_file != nullptr) report->job_file = command.job_file;
    return report;
}

// A stopped run's account gives the command that finishes the job while a
// name is left.
void keep_resume_command(RunReport& report) {
    const bool stopped = report.outcome == RunOutcome::stopped || report.outcome == RunOutcome::signal;
    bool left = false;
    for (const RecipientAccount& recipient : report.recipients)
        left = left || recipient.outcome == RecipientOutcome::not_posted;
    if (!stopped || !left) report.resume_command.reset();
}

int run_kestr_command(const ProgramContext& program, int argc, const char* const* argv,
                      std::unique_ptr<RunReport>& account) {
    const KestrCommand command = read_kestr_command_line(argc, argv);
    RunOptions options;
    options.text = {command.utf8, &program};
    if (command.action == KestrAction::usage_text)
        return run_posting(options);  // the banner and the board's own usage text
    // --help and --version run nothing to give an account of.
    const CommandAction action = command.line.action;
    if (action == CommandAction::run || action == CommandAction::bad_usage)
        account = report_asked_for(program, command);
    RunReport* report = account.get();
    const int early_end = handle_common_options(program, kestr_program(), command.line);
    if (early_end != -1) {
        if (report != nullptr)
            report->outcome = action == CommandAction::bad_usage ? RunOutcome::usage : RunOutcome::stopped;
        return early_end;
    }
    const std::string directory = platform::working_directory();
    if (report != nullptr) report->board_directory = directory;
    if (command.action == KestrAction::dry_run) {
        // The dry run only reads: a stop signal ends it at once.
        platform::end_on_stop_signals(program.name());
        CheckOptions check;
        check.program = &program;
        check.utf8 = command.utf8;
        check.strict = command.strict;
        check.skip_posted = command.skip_posted;
        check.report = report;
        return run_job_check(command.job_file, check);
    }
    options.job_file = command.job_file;
    options.skip_posted = command.skip_posted;
    options.quiet = command.quiet;
    options.commands = RunCommands{command_again(command, directory, false), command_again(command, directory, true)};
    options.report = report;
    if (report != nullptr) report->resume_command = options.commands->skip_posted;
    const bool strict = command.strict;
    const int exit_code = run_posting(options, [&program, strict, report](const PostingPlan& plan) {
        return warn_before_first_copy(program, plan, strict, report);
    });
    if (report != nullptr) keep_resume_command(*report);
    return exit_code;
}

}  // namespace

// A failed write to standard output never cuts the work short: it is said
// at the end. The account of the run is written last, with the exit code
// the program ends with.
int kestr_main(int argc, const char* const* argv) {
    ProgramContext program("kestr");
    return run_accounted(
        program, [&](std::unique_ptr<RunReport>& report) { return run_kestr_command(program, argc, argv, report); });
}

}  // namespace corvale
