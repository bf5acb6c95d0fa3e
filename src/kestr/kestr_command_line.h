// SPDX-License-Identifier: MIT
// kestr's own command line: the job file and its options.
#pragma once

#include <string>

#include "cli/program_options.h"

namespace corvale {

// What kestr's command line asks for.
enum class KestrAction {
    usage_text,  // no argument at all: the board's own usage text, exit code 0
    common,      // --help, --version or bad usage: handle_common_options
    post,
    dry_run,  // what kestr-check does with the job file
};

struct KestrCommand {
    KestrAction action = KestrAction::usage_text;
    CommandLine line;
    const char* job_file = nullptr;
    bool utf8 = false;
    bool strict = false;
    bool skip_posted = false;
    bool quiet = false;            // no banner, job summary or "Message Send to" lines
    const char* report = nullptr;  // --report FILE, or none
};

// kestr's options, operand and help text, for the shared reader.
const ProgramSpec& kestr_program();

// Options come before the job file, the first argument that is not one.
// After the job file an argument that begins with '-' is refused (a flag
// typed too late must never let a job post); other later arguments are
// ignored, as the board's own program ignores them.
KestrCommand read_kestr_command_line(int argc, const char* const* argv);

// A word as a POSIX shell takes it back: as it is when it is plain, else in
// single quotes.
std::string shell_word(const std::string& word);

// The command that ran, to be pasted into a shell anywhere: "kestr -C DIR",
// with directory (the absolute directory the job ran in) for the -C given or
// none, then every other option as given, in its order, and the job file;
// each word shell-quoted. With add_skip_posted, --skip-posted is added unless
// it was given.
std::string command_again(const KestrCommand& command, const std::string& directory, bool add_skip_posted);

}  // namespace corvale
