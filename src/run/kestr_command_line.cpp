// SPDX-License-Identifier: MIT
#include "run/kestr_command_line.h"

#include <cstdio>
#include <cstring>

#include "cli/command_line.h"

namespace corvale {
namespace {

bool is(const char* argument, const char* long_name, const char* short_name = nullptr) {
    return std::strcmp(argument, long_name) == 0 || (short_name != nullptr && std::strcmp(argument, short_name) == 0);
}

KestrCommand bad(const std::string& complaint) {
    KestrCommand command;
    command.action = KestrAction::bad_usage;
    command.complaint = complaint;
    return command;
}

}  // namespace

KestrCommand read_kestr_command_line(int argc, const char* const* argv) {
    KestrCommand command;
    if (argc < 2) return command;
    bool dry_run = false;
    ArgumentReader reader(argc, argv);
    while (const char* argument = reader.next()) {
        if (command.job_file != nullptr) {
            // Checked even after "--": a late --dry-run must not post.
            if (argument[0] == '-')
                return bad(std::string("options come before the job file: ") + argument + " was given after " +
                           command.job_file + "; nothing was run");
            continue;
        }
        if (!reader.is_option()) {
            command.job_file = argument;
        } else if (is(argument, "--help", "-h")) {
            command.action = KestrAction::help;
            return command;
        } else if (is(argument, "--version")) {
            command.action = KestrAction::version;
            return command;
        } else if (is(argument, "--dry-run", "-n")) {
            dry_run = true;
        } else if (is(argument, "--utf8")) {
            command.utf8 = true;
        } else if (is(argument, "--skip-posted")) {
            command.skip_posted = true;
        } else {
            return bad(std::string("unknown option ") + argument);
        }
    }
    if (command.job_file == nullptr) return bad("a job file is needed");
    command.action = dry_run ? KestrAction::dry_run : KestrAction::post;
    return command;
}

void print_kestr_help() {
    std::fputs(
        "Usage: kestr [--dry-run] [--utf8] [--skip-posted] [--] JOBFILE\n"
        "Posts the message that the job file names, one copy for every user in its\n"
        "names file, into the job's conference of the TriBBS board. Run it in the\n"
        "board's main directory, where SYSDAT2.DAT is.\n"
        "  -n, --dry-run  check the job as kestr-check does; post and write nothing\n"
        "  --utf8         the message, subject and names are UTF-8: store them in\n"
        "                 code page 437, reporting what has no form there\n"
        "  --skip-posted  post no second copy to a recipient who already holds this\n"
        "                 message in the conference: the rerun after a stopped run\n"
        "  --help         this text\n"
        "  --version      the program's version\n"
        "Options come before the job file; a file name beginning with '-' follows \"--\".\n"
        "Exit codes: 0 every recipient handled, 1 a failure ended the run (or standard\n"
        "output could not be written), 2 bad usage, 128+N signal N stopped the run.\n"
        "See kestr(1).\n",
        stdout);
}

}  // namespace corvale
