// SPDX-License-Identifier: MIT
// Command lines of kestr and its companion programs: options first, "--" to
// end them, --help and --version everywhere, and exit code 2 for bad usage.
#pragma once

#include <string>

#include "cli/exit_codes.h"
#include "cli/program_context.h"

namespace corvale {

// The version of the Corvale programs, from the build.
const char* corvale_version();

// "PROGRAM (Corvale) VERSION" and a line end, on standard output.
void print_version(const char* program);

// Prints "PROGRAM: complaint" and the usage line on standard error and
// returns exit_bad_usage.
int refuse_usage(const ProgramContext& program, const char* usage_line, const std::string& complaint);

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

}  // namespace corvale
