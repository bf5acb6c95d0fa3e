// SPDX-License-Identifier: MIT
#include "run/kestr_command_line.h"

#include "cli/program_options.h"

namespace corvale {

// Describes kestr's command line in one table and turns an argument list into a KestrCommand. The
// table is built on the first call and shared after that: read_kestr_command_line parses with it,
// and run_kestr_command hands it to the handling of the common options.
const ProgramSpec& kestr_program() {
    static const ProgramSpec spec{
        "kestr",
        "JOBFILE",
        1,
        "job file",
        "a job file is needed",
        "Posts the message that the job file names, one copy for every user in its\n"
        "names file, into the job's conference of the TriBBS board. Run it in the\n"
        "board's main directory, where SYSDAT2.DAT is, or give that directory with -C.\n"
        "Before the first copy it warns on standard error of what kestr-check warns of.\n",
        {{"--dry-run", "-n", nullptr, "check the job as kestr-check does; post and write nothing"},
         utf8_option,
         strict_option,
         skip_posted_option},
        "Exit codes: 0 every recipient handled, 1 a failure ended the run (or --strict\n"
        "refused a warning, or standard output could not be written), 2 bad usage,\n"
        "128+N signal N stopped the run.\n"
        "See kestr(1).\n",
    };
    return spec;
}

KestrCommand read_kestr_command_line(int argc, const char* const* argv) {
    KestrCommand command;
    // Without arguments the default action, usage_text, stands and the table is not consulted.
    if (argc < 2) return command;
    const CommandLine line = read_command_line(kestr_program(), argc, argv);
    command.line = line;
    // Whatever is not a run is left in command.line for the caller to deal with; job_file stays
    // null.
    if (line.action != CommandAction::run) {
        command.action = KestrAction::common;
        return command;
    }
    // Read without a size check, so a run must come with at least one operand.
    command.job_file = line.operands[0];
    command.utf8 = line.has("--utf8");
    command.strict = line.has("--strict");
    command.skip_posted = line.has("--skip-posted");
    command.action = line.has("--dry-run") ? KestrAction::dry_run : KestrAction::post;
    return command;
}

}  // namespace corvale
