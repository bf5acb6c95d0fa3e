// SPDX-License-Identifier: MIT
// kestr's own command line: the job file, --dry-run, --utf8 and --skip-posted.
#pragma once

#include <string>

namespace corvale {

// What kestr's command line asks for.
enum class KestrAction {
    usage_text,  // no argument at all: the board's own usage text, exit code 0
    help,
    version,
    post,
    dry_run,  // what kestr-check does with the job file
    bad_usage,
};

struct KestrCommand {
    KestrAction action = KestrAction::usage_text;
    const char* job_file = nullptr;
    bool utf8 = false;
    bool skip_posted = false;  // recipients who hold the message already get no second copy
    std::string complaint;  // for bad_usage
};

inline constexpr char kestr_usage_line[] = "Usage: kestr [--dry-run] [--utf8] [--skip-posted] [--] JOBFILE";

// Options come before the job file, the first argument that is not one.
// After the job file an argument that begins with '-' is refused (a flag
// typed too late must never let a job post); other later arguments are
// ignored, as the board's own program ignores them.
KestrCommand read_kestr_command_line(int argc, const char* const* argv);

void print_kestr_help();

}  // namespace corvale
