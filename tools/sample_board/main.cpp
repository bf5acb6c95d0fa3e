// kestr-sample-board DIR: writes a small sample board and a ready job into DIR,
// so that "kestr KESTR.CFG" can be tried there without a real BBS.
#include "run/command_line.h"
#include "support/board_builder.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using corvale::testing::BoardSpec;
using corvale::testing::FixtureConference;
using corvale::testing::FixtureMessage;
using corvale::testing::FixtureUser;

constexpr int general_chat = 2;

constexpr char tool_name[] = "kestr-sample-board";
constexpr char usage_line[] = "Usage: kestr-sample-board [--] DIR";

void print_usage(std::FILE* to) {
    std::fputs("Usage: kestr-sample-board [--] DIR\n"
              "Writes a sample TriBBS board into DIR, a new or empty directory, with a job\n"
              "KESTR.CFG, its names file NAMES.TXT and its message MSG.TXT.\n"
              "Then run \"kestr KESTR.CFG\" with DIR as the working directory.\n"
              "  --help     this text\n"
              "  --version  the program's version\n"
              "A DIR beginning with '-' follows \"--\".\n",
               to);
}

// The directory argument; null after a usage refusal, help or version
// (exit_code then says how to end).
const char* read_command_line(int argc, char** argv, int& exit_code) {
    const char* dir = nullptr;
    corvale::ArgumentReader reader(argc, argv);
    while (const char* argument = reader.next()) {
        const std::string text = argument;
        exit_code = 0;
        if (!reader.is_option() && dir == nullptr) {
            dir = argument;
            continue;
        }
        if (text == "--help" || text == "-h") {
            print_usage(stdout);
        } else if (text == "--version") {
            corvale::print_version(tool_name);
        } else {
            exit_code = corvale::refuse_usage(tool_name, usage_line,
                                              reader.is_option() ? "unknown option " + text
                                                                 : "one directory only: " + text);
        }
        return nullptr;
    }
    if (dir == nullptr) exit_code = corvale::refuse_usage(tool_name, usage_line, "a directory is needed");
    return dir;
}

std::vector<FixtureUser> sample_users() {
    // Names as the board keys them: each word capitalised.
    const std::vector<std::pair<const char*, const char*>> people = {
        {"Martha Quill", "Sysop"},        {"John Smith", "Smitty"},      {"Mary Jones", "Bluebird"},
        {"Carlos Rivera", "Crow"},        {"Anna Kowalski", "Annie K"},  {"David Chen", "Modem Dave"},
        {"Ruth Okafor", "Ruthless"},      {"Peter Lindqvist", "Viking"}, {"Sarah Goldberg", "Sparrow"},
        {"Tom Baxter", "Baxter"},         {"Linda Moreau", "Lin"},       {"Hiroshi Tanaka", "Hiro"},
    };
    std::vector<FixtureUser> users;
    std::int16_t waiting = 0;
    for (const auto& [name, alias] : people) {
        waiting = static_cast<std::int16_t>((waiting + 3) % 7);
        users.push_back({name, alias, static_cast<std::uint32_t>(10 + 17 * users.size()), {waiting, 0, 1}});
    }
    return users;
}

FixtureConference general_chat_conference() {
    FixtureConference conference{42, 2};
    conference.messages = {
        {41, "Martha Quill", "All", "Board is back up", "02/26/01 21:15",
         {"The new hard disk is in and the board is back up.", "Thanks for your patience!"}},
        {42, "Mary Jones", "Martha Quill", "Re: Board is back up", "02/27/01 08:02",
         {"Great news, it feels faster already."}},
    };
    return conference;
}

BoardSpec sample_board() {
    BoardSpec spec;
    // The job runs in the board directory, so the main directory is that one.
    spec.main_dir = ".";
    spec.sender_name = "Martha Quill";
    spec.message_total = 1187;
    spec.alias_index_flag = 1;
    spec.conferences = {FixtureConference{318, 1}, general_chat_conference(), FixtureConference{97, 3}};
    spec.file_area_count = 3;
    spec.users = sample_users();
    spec.noise_seed = 2001;
    return spec;
}

void write_sample_job(const std::string& dir) {
    using namespace corvale::testing;
    write_job(dir, "KESTR.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(general_chat), "Spring picnic on Saturday");
    write_names(dir + "/NAMES.TXT", {"jOHN sMITH", "Mary Jones", "carlos rivera", "RUTH OKAFOR"});
    write_text(dir + "/MSG.TXT",
               "Hello there,\r\n"
               "\r\n"
               "The spring picnic is on Saturday at noon in Riverside Park.\r\n"
               "Bring something to share; the board buys the lemonade.\r\n"
               "See you there!\r\n"
               "\r\n"
               "Martha, your sysop\r\n");
}

}  // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    const char* dir = read_command_line(argc, argv, exit_code);
    if (dir == nullptr) return exit_code;
    const std::string arg = dir;
    // Never over a live board: the sample would overwrite its system, user
    // and message files.
    std::error_code error;
    if (std::filesystem::exists(arg, error) && !std::filesystem::is_empty(arg, error)) {
        std::fprintf(stderr, "kestr-sample-board: %s is not empty; give a new or empty directory\n", arg.c_str());
        return 1;
    }
    try {
        corvale::testing::build_board(arg, sample_board());
        write_sample_job(arg);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestr-sample-board: %s\n", error.what());
        return 1;
    }
    std::printf("Sample board written to %s\n", arg.c_str());
    return 0;
}
