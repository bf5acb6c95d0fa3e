// SPDX-License-Identifier: MIT
#include "kestr/kestr_command_line.h"

#include <cstring>

#include "cli/program_options.h"

namespace corvale {

namespace {

constexpr OptionSpec kestr_options[] = {
    {"--dry-run", "-n", nullptr, "check the job as kestr-check does; post and write nothing"},
    {"--quiet", "-q", nullptr,
     "no banner, job summary or \"Message Send to\" lines; failures,\n"
     "warnings and the report of a stopped run remain"},
    utf8_option,
    strict_option,
    skip_posted_option,
    report_option,
};

}  // namespace

const ProgramSpec& kestr_program() {
    static constexpr ProgramSpec spec{
        "kestr",
        "JOBFILE",
        1,
        "job file",
        "a job file is needed",
        "Posts the message that the job file names, one copy for every user in its\n"
        "names file, into the job's conference of the TriBBS board. Run it in the\n"
        "board's main directory, where SYSDAT2.DAT is, or give that directory with -C.\n"
        "Before the first copy it warns on standard error of what kestr-check warns of.\n",
        kestr_options,
        "Exit codes: 0 every recipient handled, 1 a failure ended the run (or --strict\n"
        "refused a warning, or standard output or the report could not be written),\n"
        "2 bad usage, 128+N signal N stopped the run.\n"
        "See kestr(1).\n",
    };
    return spec;
}

KestrCommand read_kestr_command_line(int argc, const char* const* argv) {
    KestrCommand command;
    if (argc < 2) return command;
    const CommandLine line = read_command_line(kestr_program(), argc, argv);
    command.line = line;
    command.report = line.value("--report");
    if (line.action != CommandAction::run) {
        command.action = KestrAction::common;
        return command;
    }
    command.job_file = line.operands[0];
    command.utf8 = line.has("--utf8");
    command.strict = line.has("--strict");
    command.skip_posted = line.has("--skip-posted");
    command.quiet = line.has("--quiet");
    command.action = line.has("--dry-run") ? KestrAction::dry_run : KestrAction::post;
    return command;
}

std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789._/:+-=,@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

bool takes_value(const std::string& long_name) {
    for (const OptionSpec& option : kestr_program().options)
        if (long_name == option.long_name) return option.value_name != nullptr;
    return false;
}

}  // namespace

std::string command_again(const KestrCommand& command, const std::string& directory, bool add_skip_posted) {
    // Built by appending: GCC 12 takes "text" + a temporary string for an
    // overlapping copy at -O3 (a false -Wrestrict alarm).
    std::string again = kestr_program().program;
    again.append(" -C ").append(shell_word(directory));
    for (const auto& [name, value] : command.line.given) {
        if (name == "--directory") continue;
        again.append(" ").append(name);
        if (takes_value(name)) again.append(" ").append(shell_word(value));
    }
    if (add_skip_posted && !command.skip_posted) again += " --skip-posted";
    const char* job_file = command.job_file != nullptr ? command.job_file : "";
    again += job_file[0] == '-' ? " -- " : " ";
    return again.append(shell_word(job_file));
}

}  // namespace corvale
