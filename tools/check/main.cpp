// kestr-check JOBFILE: reads a job as kestr does and tells what running it
// would do, posting nothing and writing nothing.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/posting.h"
#include "coding/crc32.h"
#include "coding/lzss.h"
#include "run/job.h"
#include "run/message_text.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

constexpr char tool_name[] = "kestr-check";

void print_usage(std::FILE* to) {
    std::fputs(
        "Usage: kestr-check JOBFILE\n"
        "Reads the job file and its names file exactly as kestr does and, posting\n"
        "nothing and writing nothing, shows the job, the message's size and form,\n"
        "whether the conference exists and whether each recipient is a user of the\n"
        "board. Run it where kestr runs: in the board's main directory.\n"
        "Exit codes: 0 the job would run, 1 it would fail or a recipient is not in\n"
        "the user base (or an error), 2 bad usage.\n",
        to);
}

// The message as posting would store it.
void show_message(const MessageText& message) {
    const TextShape shape = shape_of_text(reinterpret_cast<const std::uint8_t*>(message.text), message.length);
    std::vector<std::uint8_t> packed(packed_buffer_size);
    std::vector<std::uint8_t> work(lzss_encoder_work_area_size);
    const std::uint32_t packed_length = lzss_encode(reinterpret_cast<const std::uint8_t*>(message.text),
                                                    message.length, packed.data(), work.data());
    std::printf("\nMessage text: %u lines, %u bytes; ", static_cast<unsigned>(shape.lines),
                static_cast<unsigned>(message.length));
    if (stored_packed(packed_length, message.length))
        std::printf("stored packed in %u bytes\n", static_cast<unsigned>(packed_length));
    else if (message.length > longest_packed_text)
        std::printf("stored plain (board readers unpack no more than %u bytes)\n",
                    static_cast<unsigned>(longest_packed_text));
    else
        std::printf("stored plain (packing does not shorten it)\n");
}

// The user files that the user base load would create empty when missing;
// read-only, a missing one ends the check.
bool user_base_files_present(const BoardPlace& place) {
    bool present = true;
    for (const char* name : {"MCONF.DAT", "FAREA.DAT", "USERS.DAT", "USERS.SUP"}) {
        BoardPath path;
        place.format_mwork_path(path, name);
        std::string host;
        if (find_board_file(path, host)) continue;
        report("%s is missing: %s (kestr would create it empty)", name, path.text);
        present = false;
    }
    return present;
}

// The name as the header stores it, cut to its field, and its CRC.
struct HeaderName {
    std::string stored;
    std::uint32_t crc;
};

HeaderName as_header_to_name(const char* name) {
    MsgHeader header;
    header.set(MsgHeader::to_name, name);
    const std::string_view stored = header.get(MsgHeader::to_name);
    return {std::string(stored), crc32_block(stored.data(), static_cast<std::uint16_t>(stored.size()))};
}

std::string user_found(std::int16_t user) {
    return user == -1 ? "NOT IN THE USER BASE" : "user " + std::to_string(user);
}

void show_sender(const Board& board) {
    MsgHeader header;
    header.set(MsgHeader::from_name, board.system.sysdat1_record.get(SysDat1Record::sender_name));
    const std::string_view stored = header.get(MsgHeader::from_name);
    const std::int16_t user = board.users.find_user(crc32_block(stored.data(), static_cast<std::uint16_t>(stored.size())));
    std::printf("Sender: %.*s (%s%s)\n", static_cast<int>(stored.size()), stored.data(), user_found(user).c_str(),
                user == -1 ? "; the sender's count will not be raised" : "");
}

bool show_conference(const UserBase& users, const JobSpec& job) {
    const std::int16_t conference_count = users.conference_count;
    const bool exists = job.conference >= 1 && job.conference <= conference_count;
    std::printf("Conference %d: %s (the board has %d)\n", static_cast<int>(job.conference),
                exists ? "exists" : "NOT ON THIS BOARD", static_cast<int>(conference_count));
    return exists;
}

void show_subject(const JobSpec& job) {
    MsgHeader header;
    header.set(MsgHeader::subject, job.subject);
    const std::string_view stored = header.get(MsgHeader::subject);
    if (stored.size() < std::strlen(job.subject))
        std::printf("Subject is cut to %u characters in each header: %.*s\n",
                    static_cast<unsigned>(MsgHeader::subject.width - 1), static_cast<int>(stored.size()),
                    stored.data());
}

// Each recipient as the run normalises it; the count of those not found.
int show_recipients(const UserBase& users, RecipientTable& recipients) {
    std::printf("Recipients: %d\n", static_cast<int>(recipients.count));
    int missing = 0;
    for (int i = 0; i < recipients.count; ++i) {
        char* entry = recipients.names[i];
        strip_spaces(entry);
        capitalize_words(entry);
        const HeaderName name = as_header_to_name(entry);
        const std::int16_t user = users.find_user(name.crc);
        if (user == -1) ++missing;
        std::printf("  %-30s  %s", name.stored.c_str(), user_found(user).c_str());
        if (name.stored.size() < std::strlen(entry)) std::printf("  (cut from \"%s\")", entry);
        std::printf("\n");
    }
    return missing;
}

int check_job(const char* job_file_name) {
    JobSpec job;
    RecipientTable recipients;
    read_job(job_file_name, job, recipients);  // prints the job summary
    auto message = std::make_unique<MessageText>();
    build_message_text(job.message_file, *message);
    show_message(*message);
    show_subject(job);

    Board board(BoardAccess::read_only);
    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    std::printf("Board main directory: %s\n", board.place.bbs_dir);
    if (!user_base_files_present(board.place)) return exit_problem;
    board.load_user_base();
    show_sender(board);
    const bool conference_exists = show_conference(board.users, job);
    const int missing = show_recipients(board.users, recipients);
    board.close_board_files();

    if (recipients.count == 0) {
        std::printf("\nNo recipients: kestr would post nothing.\n");
        return exit_success;
    }
    if (!conference_exists) {
        std::printf("\nkestr would stop at the first recipient: invalid conference number.\n");
        return exit_problem;
    }
    if (missing > 0) {
        std::printf("\n%d of %d recipients are not in the user base: their copies would be posted, "
                    "their counters not raised.\n",
                    missing, static_cast<int>(recipients.count));
        return exit_problem;
    }
    std::printf("\nkestr would post %d copies.\n", static_cast<int>(recipients.count));
    return exit_success;
}

int run(int argc, char** argv) {
    install_reporter(tool_name);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        return exit_success;
    }
    if (argc != 2 || argv[1][0] == '-') {
        report("one argument, the job file, is needed (see --help)");
        return exit_usage;
    }
    if (std::strlen(argv[1]) > 81) {
        report("the job file name is longer than 81 characters");
        return exit_problem;
    }
    return check_job(argv[1]);
}

}  // namespace
}  // namespace corvale::tools

int main(int argc, char** argv) { return corvale::tools::run(argc, argv); }
