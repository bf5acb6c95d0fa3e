// SPDX-License-Identifier: MIT
// The one command-line reader of kestr and its companion programs. Each
// program describes its options and operands in a table; the reader applies
// the same rules to all of them:
//   - options come before the operands (the job file, the board directory),
//     and "--" ends them, so an operand beginning with '-' follows "--";
//   - after the operands a word that looks like an option is refused, even
//     after "--": a flag typed too late must never be dropped silently;
//   - further words are ignored, as the board's own program ignores them;
//   - --help, --version and -C DIR / --directory DIR are every program's.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/program_context.h"

namespace corvale {

struct OptionSpec {
    const char* long_name;             // "--utf8"
    const char* short_name = nullptr;  // "-n", or none
    const char* value_name = nullptr;  // "DIR" for an option that takes a value, or none
    const char* help = "";             // its lines in --help, broken with '\n'
};

struct ProgramSpec {
    const char* program;                  // "kestr-check"
    const char* operands;                 // "JOBFILE", "BOARDDIR CONFERENCE"
    int operand_count;                    // the operands it needs
    const char* operand_words;            // "job file", for the refusals
    const char* missing_operands;         // the refusal when they are missing
    const char* summary;                  // what it does, for --help: lines ending in '\n'
    std::span<const OptionSpec> options;  // its own; the common ones are added
    const char* footer = "";              // exit codes and the like, for --help
    // kestr-read's options may also follow its operands, as its usage line
    // has always shown them; the programs that post or check never allow it.
    bool options_after_operands = false;
};

enum class CommandAction { run, help, version, bad_usage };

struct CommandLine {
    CommandAction action = CommandAction::run;
    std::vector<const char*> operands;  // at most operand_count
    std::string complaint;              // for bad_usage

    // Whether the option (by its long name) was given, and its value: the
    // last one given, or null.
    bool has(const char* long_name) const;
    const char* value(const char* long_name) const;

    // Long name and value ("" for a flag), in the order given; on bad usage
    // those read before the refusal.
    std::vector<std::pair<std::string, const char*>> given;
};

// Reads argv by the program's table. Nothing is opened or changed.
CommandLine read_command_line(const ProgramSpec& spec, int argc, const char* const* argv);

// "Usage: PROGRAM [OPTIONS] [--] OPERANDS", or with the options after the
// operands where they may follow them.
std::string usage_line(const ProgramSpec& spec);

// The --help text on standard output: usage, summary, every option, the
// rules for operands and extra words, the footer.
void print_help(const ProgramSpec& spec);

// Acts on what every program shares: prints the help or the version, refuses
// a bad command line, and enters the -C directory. Returns -1 when the
// program is to go on, or the exit code to end with.
int handle_common_options(const ProgramContext& program, const ProgramSpec& spec, const CommandLine& command);

// The options that kestr and kestr-check both take for a job.
inline constexpr OptionSpec utf8_option{"--utf8", nullptr, nullptr,
                                        "the message, subject and names are UTF-8: store them\n"
                                        "in code page 437, reporting what has no form there"};
inline constexpr OptionSpec strict_option{"--strict", nullptr, nullptr,
                                          "every warning is a refusal: exit code 1 before\n"
                                          "anything is written"};
inline constexpr OptionSpec report_option{"--report", nullptr, "FILE",
                                          "when the run ends, however it ends, write an account\n"
                                          "of it to FILE as one JSON document"};
inline constexpr OptionSpec skip_posted_option{"--skip-posted", nullptr, nullptr,
                                               "post nothing to a recipient who already holds this\nmessage"};

}  // namespace corvale
