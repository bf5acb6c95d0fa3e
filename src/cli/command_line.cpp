// SPDX-License-Identifier: MIT
#include "cli/command_line.h"

#include <cstdio>
#include <cstring>

#include "cli/program_context.h"
#include "platform/console.h"

namespace corvale {

// Prints the version and usage texts and walks argv with one cursor. next() and value() both
// advance it, so an argument taken as a value does not come back from next().
const char* corvale_version() { return CORVALE_VERSION; }

void print_version(const char* program) { std::printf("%s (Corvale) %s\n", program, corvale_version()); }

int refuse_usage(const ProgramContext& program, const char* usage_line, const std::string& complaint) {
    std::fflush(stdout);
    program.report_line(complaint.c_str());
    platform::console_error_printf("%s\n", usage_line);
    return exit_bad_usage;
}

const char* ArgumentReader::next() {
    is_option_ = false;
    if (position_ >= argc_) return nullptr;
    const char* argument = argv_[position_++];
    if (!options_ended_ && std::strcmp(argument, "--") == 0) {
        options_ended_ = true;
        return next();
    }
    is_option_ = !options_ended_ && argument[0] == '-';
    return argument;
}

// Takes even "--" as a value, and leaves is_option() as it was.
const char* ArgumentReader::value() { return position_ < argc_ ? argv_[position_++] : nullptr; }

}  // namespace corvale
