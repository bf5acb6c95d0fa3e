// SPDX-License-Identifier: MIT
// Command lines of kestr and its companion programs: options first, "--" to
// end them, --help and --version everywhere, and exit code 2 for bad usage.
#pragma once

#include <string>

namespace corvale {

inline constexpr int exit_bad_usage = 2;

// The version of the Corvale programs, from the build.
const char* corvale_version();

// "PROGRAM (Corvale) VERSION" and a line end, on standard output.
void print_version(const char* program);

// Prints "PROGRAM: complaint" and the usage line on standard error and
// returns exit_bad_usage.
int refuse_usage(const char* program, const char* usage_line, const std::string& complaint);

// Walks a command line's arguments in order. An argument that begins with
// '-' is an option until a "--", which ends the options and is passed over
// itself; so a file or directory whose name begins with '-' is given after
// "--".
class ArgumentReader {
public:
    ArgumentReader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

    // The next argument, or null after the last.
    const char* next();
    // Whether the argument next() last gave is an option.
    bool is_option() const { return is_option_; }
    // The argument after the current one, taken as its value whatever it
    // looks like; null when none is left.
    const char* value();

private:
    int argc_;
    const char* const* argv_;
    int position_ = 1;
    bool options_ended_ = false;
    bool is_option_ = false;
};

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
    std::string complaint;  // for bad_usage
};

inline constexpr char kestr_usage_line[] = "Usage: kestr [--dry-run] [--utf8] [--] JOBFILE";

// Options come before the job file, the first argument that is not one.
// After the job file an argument that begins with '-' is refused (a flag
// typed too late must never let a job post); other later arguments are
// ignored, as the board's own program ignores them.
KestrCommand read_kestr_command_line(int argc, const char* const* argv);

void print_kestr_help();

}  // namespace corvale
