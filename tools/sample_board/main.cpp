// SPDX-License-Identifier: MIT
// kestr-sample-board DIR: writes a small sample board and a ready job into DIR,
// so that "kestr KESTR.CFG" can be tried there without a real BBS. The board
// is written through the program's own record layouts and record files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/posting.h"
#include "cli/display_filter.h"
#include "cli/program_options.h"
#include "coding/crc32.h"
#include "platform/error_text.h"
#include "platform/new_files.h"
#include "platform/write_access.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

constexpr char tool_name[] = "kestr-sample-board";
constexpr std::int16_t general_chat = 2;
constexpr std::int16_t file_area_count = 3;

const ProgramSpec& sample_board_program() {
    static constexpr ProgramSpec spec{
        "kestr-sample-board",
        "DIR",
        1,
        "directory",
        "a directory is needed",
        "Writes a sample TriBBS board into DIR, a new or empty directory, with a job\n"
        "KESTR.CFG, its names file NAMES.TXT and its message MSG.TXT.\n"
        "Then run \"kestr KESTR.CFG\" with DIR as the working directory.\n",
        {},
    };
    return spec;
}

// The directory argument; null after a usage refusal, help or version
// (exit_code then says how to end).
const char* read_arguments(const ProgramContext& program, int argc, char** argv, int& exit_code) {
    const CommandLine command = read_command_line(sample_board_program(), argc, argv);
    exit_code = handle_common_options(program, sample_board_program(), command);
    if (exit_code != -1) return nullptr;
    return command.operands[0];
}

struct SampleUser {
    const char* name;
    const char* alias;
    std::uint32_t messages_posted;
    std::int16_t waiting[3];  // messages for the user in conferences 1 to 3
};

// Names as the board keys them: each word capitalised.
constexpr SampleUser sample_users[] = {
    {"Martha Quill", "Sysop", 10, {3, 0, 1}},      {"John Smith", "Smitty", 27, {6, 0, 1}},
    {"Mary Jones", "Bluebird", 44, {2, 0, 1}},     {"Carlos Rivera", "Crow", 61, {5, 0, 1}},
    {"Anna Kowalski", "Annie K", 78, {1, 0, 1}},   {"David Chen", "Modem Dave", 95, {4, 0, 1}},
    {"Ruth Okafor", "Ruthless", 112, {0, 0, 1}},   {"Peter Lindqvist", "Viking", 129, {3, 0, 1}},
    {"Sarah Goldberg", "Sparrow", 146, {6, 0, 1}}, {"Tom Baxter", "Baxter", 163, {2, 0, 1}},
    {"Linda Moreau", "Lin", 180, {5, 0, 1}},       {"Hiroshi Tanaka", "Hiro", 197, {1, 0, 1}},
};
constexpr auto user_total = static_cast<std::int16_t>(std::size(sample_users));

struct SampleConference {
    std::uint16_t conference_tag;
    std::int32_t last_message_number;
};
const SampleConference sample_conferences[] = {{1, 318}, {2, 42}, {3, 97}};

struct SampleMessage {
    std::int32_t message_number;
    const char* from_name;
    const char* to_name;
    const char* subject;
    const char* date_time;
    std::vector<std::string> lines;
};

std::vector<SampleMessage> general_chat_messages() {
    return {
        {41,
         "Martha Quill",
         "All",
         "Board is back up",
         "02/26/01 21:15",
         {"The new hard disk is in and the board is back up.", "Thanks for your patience!"}},
        {42,
         "Mary Jones",
         "Martha Quill",
         "Re: Board is back up",
         "02/27/01 08:02",
         {"Great news, it feels faster already."}},
    };
}

// The system files are never created by the board's programs: they start
// here as empty files that their records are then written into.
void write_file(const char* path, std::string_view content) {
    int error = 0;
    if (!platform::write_new_file(path, content, error))
        throw Failure(FailureKind::disk_write_error).with_text(path).because(error);
}

void create_empty(const char* path) { write_file(path, ""); }

// Written in the board directory, the working directory by then, as kestr
// finds them.
void write_system_files(Board& board) {
    for (const char* name : {"SYSDAT1.DAT", "SYSDAT2.DAT", "NODE.DAT"}) create_empty(name);
    SystemFiles& system = board.system;
    // The job runs in the board directory, so the main directory is that one.
    system.sysdat2_record.set(SysDat2Record::main_dir, ".");
    system.write_sysdat2();
    system.take_bbs_dir();
    system.sysdat1_record.set(SysDat1Record::sender_name, "Martha Quill");
    system.sysdat1_record.set(SysDat1Record::message_total, 1187);
    system.sysdat1_record.set(SysDat1Record::alias_index_flag, 1);
    system.write_sysdat1();
    system.write_node();
}

void write_conference_records(ConferenceFiles& files) {
    files.open_conference_file();
    std::int16_t n = 0;
    for (const SampleConference& conference : sample_conferences) {
        files.conference_record.clear();
        files.conference_record.set(ConferenceRecord::conference_tag, conference.conference_tag);
        files.conference_record.set(ConferenceRecord::last_message_number, conference.last_message_number);
        files.write_conference(++n);
    }
    files.conference_file.close();
}

void write_user_records(UserBase& users) {
    users.open_file_area_file();
    for (std::int16_t n = 1; n <= file_area_count; ++n) users.write_file_area(n);
    users.open_user_file();
    std::int16_t n = 0;
    for (const SampleUser& user : sample_users) {
        users.user_record.clear();
        users.user_record.set(UserRecord::messages_posted, user.messages_posted);
        users.write_user(++n);
    }
    users.close_all();
}

// USERS.IDX or ALIAS.IDX: one entry per user, in ascending order of the
// name's CRC as an unsigned number.
void write_name_index(BoardPlace& place, const char* file_name, bool by_alias) {
    std::vector<std::pair<std::uint32_t, std::int16_t>> entries;
    std::int16_t n = 0;
    for (const SampleUser& user : sample_users)
        entries.emplace_back(crc32_text(by_alias ? user.alias : user.name), ++n);
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    RecordFile<UserIndexEntry> index(place, by_alias ? BoardFileId::alias_idx : BoardFileId::users_idx);
    BoardPath path;
    place.format_mwork_path(path, file_name);
    index.open(path);
    UserIndexEntry entry;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entry.set(UserIndexEntry::name_crc, entries[i].first);
        entry.set(UserIndexEntry::user_number, entries[i].second);
        index.write(static_cast<std::int16_t>(i + 1), entry);
    }
}

// One USERS.SUP record per user: an entry per conference, then one per file
// area.
void write_supplements(BoardPlace& place) {
    constexpr auto conference_count = static_cast<std::int16_t>(std::size(sample_conferences));
    constexpr std::size_t conference_part = conference_count * UserSupplement::ConferenceEntry::size;
    constexpr std::size_t record_size = conference_part + file_area_count * UserSupplement::FileAreaEntry::size;
    SizedRecordFile supplements(place, BoardFileId::users_sup);
    BoardPath path;
    place.format_mwork_path(path, "USERS.SUP");
    supplements.open(path);
    for (std::int16_t n = 1; n <= user_total; ++n) {
        std::uint8_t record[record_size] = {};
        for (std::int16_t conference = 1; conference <= conference_count; ++conference)
            UserSupplement::set_messages_for_user(record, conference, sample_users[n - 1].waiting[conference - 1]);
        supplements.write(n, record);
    }
}

std::vector<std::uint8_t> stored_text(const SampleMessage& message) {
    std::vector<std::uint8_t> text;
    for (const std::string& line : message.lines) {
        text.insert(text.end(), line.begin(), line.end());
        text.push_back(0);
    }
    return text;
}

// The earlier messages of General Chat, each as a posting leaves it: a plain
// text block, its header and its index entry.
void write_earlier_messages(ConferenceFiles& files) {
    files.open_header_file(general_chat);
    files.open_index_file(general_chat);
    files.open_text_file(general_chat);
    std::int16_t n = 0;
    for (const SampleMessage& message : general_chat_messages()) {
        const std::vector<std::uint8_t> text = stored_text(message);
        std::vector<std::uint8_t> block(MsgTextBlock::prefix_size);
        MsgTextBlock::set(block.data(), MsgTextBlock::stored_length, static_cast<std::uint16_t>(text.size()));
        MsgTextBlock::set(block.data(), MsgTextBlock::coded, MsgTextBlock::plain);
        block.insert(block.end(), text.begin(), text.end());
        const std::int32_t text_offset = files.text_file.append(block, [](std::int64_t) {});

        fill_header(files.header_record,
                    {message.date_time, message.from_name, message.to_name, message.subject,
                     sample_conferences[general_chat - 1].conference_tag, text_offset, message.message_number});
        fill_index_entry(files.header_record, files.index_record);
        files.write_header(++n);
        files.write_index_entry(n);
    }
    files.close_all();
}

// Writes the board with DIR as the working directory.
void write_board(const ProgramContext& program) {
    int error = 0;
    if (!platform::make_directories("MWORK", error))
        throw Failure(FailureKind::disk_write_error).with_text("MWORK").because(error);
    Board board;
    std::strcpy(board.place.bbs_dir, ".");
    detect_locking(program, board.place);
    write_system_files(board);
    write_conference_records(board.conferences);
    write_user_records(board.users);
    write_name_index(board.place, "USERS.IDX", false);
    write_name_index(board.place, "ALIAS.IDX", true);
    write_supplements(board.place);
    write_earlier_messages(board.conferences);
}

void write_sample_job() {
    write_file("KESTR.CFG", "MSG.TXT NAMES.TXT 2\nSpring picnic on Saturday\n");
    write_file("NAMES.TXT", "jOHN sMITH\nMary Jones\ncarlos rivera\nRUTH OKAFOR\n");
    write_file("MSG.TXT",
               "Hello there,\r\n"
               "\r\n"
               "The spring picnic is on Saturday at noon in Riverside Park.\r\n"
               "Bring something to share; the board buys the lemonade.\r\n"
               "See you there!\r\n"
               "\r\n"
               "Martha, your sysop\r\n");
}

int run(const ProgramContext& program, int argc, char** argv) {
    int exit_code = exit_success;
    const char* dir = read_arguments(program, argc, argv, exit_code);
    if (dir == nullptr) return exit_code;
    const std::string arg = dir;
    // Never over a live board: the sample would overwrite its system, user
    // and message files.
    if (platform::holds_anything(dir)) {
        program.report("%s is not empty; give a new or empty directory", arg.c_str());
        return exit_problem;
    }
    // The directory is made as far as it can be; whether the program can
    // work in it is the change into it.
    int ignored = 0;
    (void)platform::make_directories(dir, ignored);
    if (const platform::IoResult<platform::Done> entered = platform::change_directory(dir); !entered) {
        program.report("cannot write into %s: %s", arg.c_str(), platform::error_text(entered.error().error));
        return exit_problem;
    }
    write_board(program);
    write_sample_job();
    std::printf("Sample board written to %s\n", program.shown(arg).c_str());
    return exit_success;
}

}  // namespace
}  // namespace corvale::tools

int main(int argc, char** argv) {
    corvale::ProgramContext program(corvale::tools::tool_name);
    return corvale::tools::run_tool(program, [&] { return corvale::tools::run(program, argc, argv); });
}
