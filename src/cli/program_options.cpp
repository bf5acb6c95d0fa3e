// SPDX-License-Identifier: MIT
#include "cli/program_options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/program_context.h"
#include "platform/error_text.h"
#include "platform/write_access.h"

namespace corvale {
namespace {

// Reads a program's command line against its own option table and the common one here, and prints
// usage and help from the same tables. read_command_line prints nothing: it returns a CommandLine
// whose action says whether to run, show help or the version, or refuse with a complaint.
// handle_common_options then acts on that result and enters the directory given with -C, so it has
// to run before the program uses relative paths.
constexpr OptionSpec common_option_table[] = {
    {"--directory", "-C", "DIR", "run as if started in DIR (the board's main directory)"},
    {"--help", "-h", nullptr, "this text"},
    {"--version", nullptr, nullptr, "the program's version"},
};

// The program's own table is searched first, so its entry wins over a common one of the same
// spelling. The pointer refers into the table itself, so the program's table must outlive its use.
const OptionSpec* find_option(const ProgramSpec& spec, const char* word) {
    for (const std::span<const OptionSpec> table : {spec.options, std::span<const OptionSpec>(common_option_table)})
        for (const OptionSpec& option : table)
            if (std::strcmp(word, option.long_name) == 0 ||
                (option.short_name != nullptr && std::strcmp(word, option.short_name) == 0))
                return &option;
    return nullptr;
}

// The options read before the refusal stay, so that a program can still
// tell where its account of the run goes.
CommandLine refused(const CommandLine& read_so_far, const std::string& complaint) {
    // Built afresh, so the operands read so far are dropped and only the given options carry over.
    CommandLine command;
    command.action = CommandAction::bad_usage;
    command.complaint = complaint;
    command.given = read_so_far.given;
    return command;
}

std::string option_label(const OptionSpec& option) {
    // Four spaces stand in for "-C, ", so that long names line up whether or not there is a short
    // one.
    std::string label = option.short_name != nullptr ? std::string(option.short_name) + ", " : std::string("    ");
    label += option.long_name;
    if (option.value_name != nullptr) label += std::string(" ") + option.value_name;
    return label;
}

}  // namespace

// Works for options without a value too, because read_command_line stores an empty string for
// them, not null.
bool CommandLine::has(const char* long_name) const { return value(long_name) != nullptr; }

const char* CommandLine::value(const char* long_name) const {
    const char* found = nullptr;
    // Goes through the whole list, so the last occurrence wins: after -C a -C b the value is b.
    for (const auto& [name, value] : given)
        if (name == long_name) found = value;
    return found;
}

CommandLine read_command_line(const ProgramSpec& spec, int argc, const char* const* argv) {
    CommandLine command;
    ArgumentReader reader(argc, argv);
    auto too_late = [&](const char* word) {
        return refused(command, std::string("options come before the ") + spec.operand_words + ": " + word +
                                    " was given after " + command.operands.back() + "; nothing was run");
    };
    while (const char* word = reader.next()) {
        // Worked out anew for each word, as the operand list grows during the loop.
        const bool operands_done = static_cast<int>(command.operands.size()) >= spec.operand_count;
        if (!reader.is_option()) {
            // Checked even after "--": a late --dry-run must not post.
            if (operands_done && word[0] == '-' && !spec.options_after_operands) return too_late(word);
            if (!operands_done) command.operands.push_back(word);
            continue;  // a word beyond the operands is ignored
        }
        // One operand is enough to close the options, even while others are still due.
        if (!command.operands.empty() && !spec.options_after_operands) return too_late(word);
        const OptionSpec* option = find_option(spec, word);
        if (option == nullptr) return refused(command, std::string("unknown option ") + word);
        const char* value = "";
        if (option->value_name != nullptr) {
            // Takes the option's value from the reader, so the loop does not see it again as a
            // word of its own.
            value = reader.value();
            if (value == nullptr)
                return refused(command, std::string(option->long_name) + " needs " + option->value_name);
        }
        if (std::strcmp(option->long_name, "--help") == 0) command.action = CommandAction::help;
        // Help wins in either order: --version takes effect only while the action is still run,
        // whereas --help overwrites it.
        if (std::strcmp(option->long_name, "--version") == 0 && command.action == CommandAction::run)
            command.action = CommandAction::version;
        // Stored under the long name whichever form was typed, so -C is looked up as --directory.
        command.given.emplace_back(option->long_name, value);
    }
    // Comes before the operand count, so that --help alone is not refused for missing operands.
    if (command.action != CommandAction::run) return command;
    if (static_cast<int>(command.operands.size()) < spec.operand_count) return refused(command, spec.missing_operands);
    return command;
}

std::string usage_line(const ProgramSpec& spec) {
    std::string options;
    // Only the program's own options are listed here; of the common ones, the usage line names
    // just -C, added below.
    for (const OptionSpec& option : spec.options) {
        options += std::string(" [") + option.long_name;
        if (option.value_name != nullptr) options += std::string(" ") + option.value_name;
        options += "]";
    }
    const std::string program = std::string("Usage: ") + spec.program;
    if (spec.options_after_operands) return program + " " + spec.operands + options + " [-C DIR]";
    return program + options + " [-C DIR] [--] " + spec.operands;
}

void print_help(const ProgramSpec& spec) {
    std::printf("%s\n%s", usage_line(spec).c_str(), spec.summary);
    // Measured over both tables before anything is printed from them, so that all help texts start
    // in one column.
    std::size_t width = 0;
    for (const std::span<const OptionSpec> table : {spec.options, std::span<const OptionSpec>(common_option_table)})
        for (const OptionSpec& option : table) width = std::max(width, option_label(option).size());
    // A help text's further lines, after its line breaks, are indented to
    // its first.
    for (const std::span<const OptionSpec> table : {spec.options, std::span<const OptionSpec>(common_option_table)})
        for (const OptionSpec& option : table) {
            std::string help = option.help;
            // The indent is two leading spaces, the label column and a gap of two: with a widest
            // label of 19 characters, 23 spaces. The search resumes after the line break just
            // handled, and the inserted spaces contain none, so the loop ends.
            for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
                help.insert(at + 1, width + 4, ' ');
            // The * width takes an int, hence the cast from size_t.
            std::printf("  %-*s  %s\n", static_cast<int>(width), option_label(option).c_str(), help.c_str());
        }
    if (spec.options_after_operands)
        std::printf(
            "Options may also follow the %s; a %s\n"
            "beginning with '-' follows \"--\". Further words are ignored.\n",
            spec.operands, spec.operand_words);
    else
        std::printf(
            "Options come before the %s; a %s beginning with '-' follows \"--\".\n"
            "After it a word beginning with '-' is refused; other words are ignored.\n",
            spec.operand_words, spec.operand_words);
    // Written with fputs, so a percent sign in the footer is not read as a format.
    std::fputs(spec.footer, stdout);
}

// Returns the exit code to end with, or -1 when the program should go on; -1 is none of the exit
// codes returned here.
int handle_common_options(const ProgramContext& program, const ProgramSpec& spec, const CommandLine& command) {
    switch (command.action) {
        case CommandAction::help:
            print_help(spec);
            return exit_success;
        case CommandAction::version:
            print_version(spec.program);
            return exit_success;
        case CommandAction::bad_usage:
            return refuse_usage(program, usage_line(spec).c_str(), command.complaint);
        case CommandAction::run:
            break;
    }
    // Reached only when the action is run, so --help works even with a directory that cannot be
    // entered. Only the last -C is used; earlier ones are not entered on the way.
    if (const char* directory = command.value("--directory")) {
        if (const platform::IoResult<platform::Done> entered = platform::change_directory(directory); !entered) {
            program.report("cannot enter the directory %s: %s", directory, platform::error_text(entered.error().error));
            return exit_problem;
        }
    }
    return -1;
}

}  // namespace corvale
