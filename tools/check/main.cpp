// SPDX-License-Identifier: MIT
// kestr-check JOBFILE: reads a job as kestr does and tells what running it
// would do, posting nothing and writing nothing.
#include "check/job_check.h"

#include <memory>

#include "cli/program_context.h"
#include "cli/program_options.h"
#include "cli/run_report.h"
#include "platform/dos_path.h"
#include "platform/signals.h"

namespace corvale::tools {
namespace {

// Checks a job without posting it: the command line is read, an account is set up if one is asked
// for, the common options may end the program early, and otherwise the job check gives the exit
// code. The account is created before the common options are handled, so that bad usage is
// recorded in it too. It belongs to the caller of run(), which passes it in by reference, and the
// check works with a plain pointer to it.
constexpr OptionSpec check_options[] = {utf8_option, strict_option, skip_posted_option, report_option};

// The spec is static, so the reference stays valid for as long as the program runs.
const ProgramSpec& check_program() {
    static constexpr ProgramSpec spec{
        "kestr-check",
        "JOBFILE",
        1,
        "job file",
        "a job file is needed",
        "Reads the job file and its names file exactly as kestr does and, posting\n"
        "nothing and writing nothing, shows the job, the message's size and form,\n"
        "whether the conference exists and whether each recipient is a user of the\n"
        "board, whether kestr may write the board's files and whether the conference\n"
        "has room for every copy. Run it where kestr runs: in the board's main\n"
        "directory, or give that directory with -C.\n",
        check_options,
        "Exit codes: 0 the job would run, 1 it would fail or stop partway, a recipient\n"
        "is not in the user base, --strict refused a warning, or an error; 2 bad usage.\n",
    };
    return spec;
}

// The account --report asks for; none without it, or for --help and
// --version, which check nothing.
std::unique_ptr<RunReport> report_asked_for(const ProgramContext& program, const CommandLine& command) {
    // Bad usage is not among the cases that give none: its account is made here and gets its
    // outcome in run().
    const char* file = command.value("--report");
    if (file == nullptr || command.action == CommandAction::help || command.action == CommandAction::version)
        return nullptr;
    auto report = std::make_unique<RunReport>(program, "check");
    report->host_path = report_host_path(file, command.value("--directory"));
    // A bad command line may have no operand, so the job file is filled in only when there is one.
    if (!command.operands.empty()) report->job_file = command.operands[0];
    return report;
}

int run(const ProgramContext& program, int argc, char** argv, std::unique_ptr<RunReport>& report) {
    const CommandLine command = read_command_line(check_program(), argc, argv);
    report = report_asked_for(program, command);
    const int early_end = handle_common_options(program, check_program(), command);
    // -1 means that the check should go on; anything else is the exit code to end with.
    if (early_end != -1) {
        if (report != nullptr)
            report->outcome = command.action == CommandAction::bad_usage ? RunOutcome::usage : RunOutcome::stopped;
        return early_end;
    }
    // Set only for a run that gets past the common options; the account of an early end has no
    // board directory from here.
    if (report != nullptr) report->board_directory = platform::working_directory();
    CheckOptions options;
    options.program = &program;
    options.utf8 = command.has("--utf8");
    options.strict = command.has("--strict");
    options.skip_posted = command.has("--skip-posted");
    options.report = report.get();
    // Relies on a command line without a job file having ended above, since operands[0] is read
    // without a test.
    return run_job_check(command.operands[0], options);
}

}  // namespace
}  // namespace corvale::tools

// A stop signal ends the check at once: it holds nothing a stop could cut.
int main(int argc, char** argv) {
    corvale::ProgramContext program("kestr-check");
    corvale::platform::end_on_stop_signals(program.name());
    return corvale::run_accounted(program, [&](std::unique_ptr<corvale::RunReport>& report) {
        return corvale::tools::run(program, argc, argv, report);
    });
}
