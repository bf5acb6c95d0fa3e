// SPDX-License-Identifier: MIT
#include "check/job_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/failure.h"
#include "bbsdata/posted_copies.h"
#include "bbsdata/posting.h"
#include "check/job_warnings.h"
#include "cli/cp437.h"
#include "cli/display_filter.h"
#include "cli/failure_line.h"
#include "cli/report.h"
#include "coding/crc32.h"
#include "coding/lzss.h"
#include "fileio/shared_file.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "run/job.h"
#include "run/message_text.h"
#include "run/remedies.h"
#include "run/stored_text.h"

namespace corvale {
namespace {

// A failure that ends the check, with the line that says what to do.
void report_stop(const char* program, const Failure& failure, int conference, const Board& board) {
    const std::string line = failure_line(failure, failure_dos_path(failure, conference, board));
    if (!line.empty()) report_line(program, line.c_str());
    const std::string remedy = remedy_for(failure, conference, board);
    if (!remedy.empty()) report_line(program, remedy.c_str());
}

std::size_t count_lines(const MessageText& message) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < message.length; ++i)
        if (message.text[i] == '\0') ++lines;
    return lines;
}

// The message as posting would store it; the size of its text block.
std::uint32_t show_message(const MessageText& message) {
    std::vector<std::uint8_t> packed(packed_buffer_size);
    std::vector<std::uint8_t> work(lzss_encoder_work_area_size);
    const std::uint32_t packed_length =
        lzss_encode(reinterpret_cast<const std::uint8_t*>(message.text), message.length, packed.data(), work.data());
    const bool packs = stored_packed(packed_length, message.length);
    std::printf("\nMessage text: %s, %s; ", counted(count_lines(message), "line", "lines").c_str(),
                counted(message.length, "byte", "bytes").c_str());
    if (packs)
        std::printf("stored packed in %u bytes\n", static_cast<unsigned>(packed_length));
    else if (message.length > longest_packed_text)
        std::printf("stored plain (board readers unpack no more than %u bytes)\n",
                    static_cast<unsigned>(longest_packed_text));
    else
        std::printf("stored plain (packing does not shorten it)\n");
    return static_cast<std::uint32_t>(MsgTextBlock::prefix_size) + (packs ? packed_length : message.length);
}

bool board_file_present(const BoardPath& path) {
    std::string host;
    return platform::resolve_dos_path(path.text, platform::PathIntent::existing, host);
}

// The user files that the user base load would create empty when missing;
// read-only, a missing one ends the check.
bool user_base_files_present(const char* program, const BoardPlace& place) {
    bool present = true;
    for (const char* name : {"MCONF.DAT", "FAREA.DAT", "USERS.DAT", "USERS.SUP"}) {
        BoardPath path;
        place.format_mwork_path(path, name);
        if (board_file_present(path)) continue;
        report(program, "%s is missing: %s (kestr would create it empty)", name, path.text);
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
    return {std::string(stored), crc32_text(stored)};
}

std::string user_found(std::int16_t user) {
    return user == -1 ? "NOT IN THE USER BASE" : "user " + std::to_string(user);
}

void show_sender(const Board& board) {
    MsgHeader header;
    header.set(MsgHeader::from_name, board.system.sysdat1_record.get(SysDat1Record::sender_name));
    const std::string_view stored = header.get(MsgHeader::from_name);
    const std::int16_t user = board.users.find_user(crc32_text(stored));
    std::printf("Sender: %s (%s%s)\n", shown_text(stored).c_str(), user_found(user).c_str(),
                user == -1 ? "; the sender's count will not be raised" : "");
}

bool show_conference(const UserBase& users, const JobSpec& job) {
    const int conference_count = users.conference_count;
    const bool exists = job.conference >= 1 && job.conference <= conference_count;
    std::printf("Conference %d: %s (the board has %d)\n", static_cast<int>(job.conference),
                exists ? "exists" : "NOT ON THIS BOARD", static_cast<int>(conference_count));
    return exists;
}

// Stored text as the person reading the check sees it: with --utf8 the
// code page 437 bytes are shown as UTF-8 again.
struct Display {
    std::unique_ptr<Cp437Converter> converter;
    std::string operator()(std::string_view stored) const {
        return shown_text(converter ? converter->to_utf8(stored) : std::string(stored));
    }
};

void show_subject(const JobSpec& job, const Display& display) {
    MsgHeader header;
    header.set(MsgHeader::subject, job.subject);
    const std::string_view stored = header.get(MsgHeader::subject);
    if (stored.size() < std::strlen(job.subject))
        std::printf("Subject is cut to %u bytes in each header: %s\n",
                    static_cast<unsigned>(MsgHeader::subject.width - 1), display(stored).c_str());
}

struct RecipientCounts {
    int missing = 0;         // not in the user base
    int already_posted = 0;  // holding this job's message in the conference already
    int skipped = 0;         // with --skip-posted: those, and names listed again
};

// Each recipient as the run normalises it, with what the board holds for it.
// The closest names are looked for two edits away only for a few names.
constexpr int most_names_searched_two_edits_away = 10;

RecipientCounts show_recipients(const UserBase& users, RecipientTable& recipients, PostedCopies* copies,
                                bool skip_posted, const Display& display) {
    std::printf("Recipients: %d\n", static_cast<int>(recipients.count));
    RecipientCounts counts;
    std::vector<std::string> stored_names;
    std::vector<std::string> shown_names;
    for (int i = 0; i < recipients.count; ++i) {
        char* entry = recipients.names[i];
        normalise_recipient(entry);
        const HeaderName name = as_header_to_name(entry);
        const std::string shown = display(name.stored);
        stored_names.push_back(name.stored);
        shown_names.push_back(shown);
        const std::int16_t user = users.find_user(name.crc);
        if (user == -1) ++counts.missing;
        std::printf("  %-30s  %s", shown.c_str(), user_found(user).c_str());
        if (name.stored.size() < std::strlen(entry)) std::printf("  (cut from \"%s\")", display(entry).c_str());
        const std::int32_t posted = copies != nullptr ? copies->copy_for(name.stored) : -1;
        if (posted > 0) {
            std::printf("  already posted (message %d)", static_cast<int>(posted));
            ++counts.already_posted;
        } else if (posted == 0) {
            std::printf("  listed before");
        }
        if (posted != -1 && skip_posted) {
            std::printf(": skipped");
            ++counts.skipped;
        }
        // With --skip-posted a name listed again then holds the run's copy;
        // 0 stands for the number it would get.
        if (posted == -1 && skip_posted && copies != nullptr) copies->add_copy(name.stored, 0);
        std::printf("\n");
        if (user != -1) continue;
        std::string closest;
        for (const std::string& near :
             closest_user_names(users, name.stored, counts.missing <= most_names_searched_two_edits_away))
            closest += (closest.empty() ? "" : ", ") + display(near);
        if (!closest.empty()) std::printf("    closest user names: %s\n", closest.c_str());
    }
    if (!skip_posted) warn_about_repeats(stored_names, shown_names);
    return counts;
}

// The copies already in the conference are looked for with the sender,
// subject and text that the job's copies would carry, as the run looks.
std::unique_ptr<PostedCopies> find_posted_copies(Board& board, const JobSpec& job, const MessageText& message) {
    return std::make_unique<PostedCopies>(
        PostedCopies::of_job(board, job.conference, job.subject, message.text, message.length));
}

// The length of a conference's file; 0 while it does not exist yet (the
// first posting creates it empty).
std::int64_t length_if_present(const ConferenceFiles& files, std::int16_t conference, const char* extension) {
    BoardPath path;
    files.format_path(path, conference, extension);
    std::int64_t length = 0;
    return platform::regular_file_length(path.text, length) ? length : 0;
}

// The header file's headers against the text file's length, as the posting
// compares them: a text file missing or empty holds 0 bytes.
std::optional<Failure> text_file_refusal(ConferenceFiles& files, std::int16_t conference) {
    BoardPath header_path;
    files.format_path(header_path, conference, "PTR");
    if (!board_file_present(header_path)) return std::nullopt;
    files.open_header_file(conference);
    const std::int64_t headers = std::min<std::int64_t>(files.header_file.whole_records(), most_headers);
    const std::int64_t length = length_if_present(files, conference, "TXT");
    if (length > 0) files.open_text_file(conference);
    const std::int64_t last_end = last_text_end(files, static_cast<std::int16_t>(headers), length);
    files.header_file.close();
    files.text_file.close();
    if (!text_file_shorter_than_messages(last_end, length)) return std::nullopt;
    return Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(last_end, length);
}

// The refusal the posting would meet in a conference that cannot take one
// more copy of block_size bytes; none when it takes it.
std::optional<Failure> conference_refusal(Board& board, std::int16_t conference, std::uint32_t block_size) {
    ConferenceFiles& files = board.conferences;
    files.open_conference_file();
    files.read_conference(conference);
    files.conference_file.close();
    if (message_numbers_used_up(files.conference_record.get(ConferenceRecord::last_message_number)))
        return Failure(FailureKind::message_numbers_used_up).with_numbers(INT32_MAX);
    if (header_file_full(static_cast<std::int32_t>(length_if_present(files, conference, "PTR") / MsgHeader::size)))
        return Failure(FailureKind::header_file_full).with_numbers(most_headers);
    if (std::optional<Failure> shorter = text_file_refusal(files, conference)) return shorter;
    if (!text_block_fits(length_if_present(files, conference, "TXT"), block_size))
        return Failure(FailureKind::text_file_full, BoardFileId::conference_txt).with_numbers(INT32_MAX);
    return std::nullopt;
}

// The job's files as text input reads them, for the warnings.
JobTexts read_job_texts(const char* job_file_name, const JobSpec& job) {
    JobTexts texts;
    read_whole_text(job_file_name, texts.job_start);
    texts.job_start.resize(std::min<std::size_t>(texts.job_start.size(), 3));
    read_whole_text(job.message_file, texts.message);
    read_whole_text(job.names_file, texts.names);
    return texts;
}

int check_job(const char* job_file_name, const CheckOptions& options, Board& board, int& conference) {
    JobSpec job;
    RecipientTable recipients;
    read_job(job_file_name, job, recipients, SummaryWords::filtered);  // prints the job summary
    conference = job.conference;
    TextStore text(TextOptions{options.utf8, options.program});
    Display display;
    if (options.utf8) display.converter = std::make_unique<Cp437Converter>();
    const JobTexts texts = read_job_texts(job_file_name, job);
    text.store_job_texts(job, recipients);
    auto message = std::make_unique<MessageText>();
    text.build_stored_message_text(job.message_file, *message);
    const std::uint32_t block_size = show_message(*message);
    show_subject(job, display);
    warn_about_job(job, texts, *message, options.utf8);

    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    std::printf("Board main directory: %s\n", shown_text(board.place.bbs_dir).c_str());
    if (!user_base_files_present(options.program, board.place)) return exit_problem;
    board.load_user_base();
    show_sender(board);
    const bool conference_exists = show_conference(board.users, job);
    const std::optional<Failure> refusal = conference_exists && recipients.count > 0
                                               ? conference_refusal(board, job.conference, block_size)
                                               : std::nullopt;
    RecipientCounts counts;
    {
        std::unique_ptr<PostedCopies> copies;
        if (conference_exists && recipients.count > 0) copies = find_posted_copies(board, job, *message);
        counts = show_recipients(board.users, recipients, copies.get(), options.skip_posted, display);
    }
    board.close_board_files();

    if (recipients.count == 0) {
        std::printf("\nNo recipients: kestr would post nothing.\n");
        return exit_success;
    }
    if (!conference_exists) {
        std::printf("\nkestr would stop at the first recipient: invalid conference number.\n");
        return exit_problem;
    }
    if (refusal) {
        char message[Failure::text_size];
        std::printf("\nkestr would stop at the first recipient: %s\n",
                    format_failure(*refusal, message, sizeof message));
        const std::string remedy = remedy_for(*refusal, job.conference, board);
        if (!remedy.empty()) report_line(options.program, remedy.c_str());
        return exit_problem;
    }
    int result = exit_success;
    if (options.skip_posted) {
        if (counts.skipped > 0)
            std::printf("\nWith --skip-posted kestr would skip %d of %d recipients: %s the message already.\n",
                        counts.skipped, static_cast<int>(recipients.count), counts.skipped == 1 ? "it holds" : "they hold");
    } else if (counts.already_posted > 0) {
        std::printf(
            "\n%d of %d recipients already %s this message in conference %d: kestr would post them a "
            "second copy; take them out of the names file.\n",
            counts.already_posted, static_cast<int>(recipients.count), counts.already_posted == 1 ? "holds" : "hold",
            static_cast<int>(job.conference));
        result = exit_problem;
    }
    if (counts.missing > 0) {
        std::printf(
            "\n%d of %s %s not in the user base: their copies would be posted, their counters not "
            "raised.\n",
            counts.missing, counted(recipients.count, "recipient", "recipients").c_str(),
            counts.missing == 1 ? "is" : "are");
        return exit_problem;
    }
    if (result == exit_success)
        std::printf("\nkestr would post %s.\n", counted(recipients.count - counts.skipped, "copy", "copies").c_str());
    return result;
}

}  // namespace

// A failure the run would end with ends the check too, told on standard
// error with what to do about it.
int run_job_check(const char* job_file_name, const CheckOptions& options) {
    if (std::strlen(job_file_name) > 81) {
        report(options.program, "the job file name is longer than 81 characters");
        return exit_problem;
    }
    Board board(BoardAccess::read_only);
    int conference = 0;
    try {
        return check_job(job_file_name, options, board, conference);
    } catch (const Failure& failure) {
        report_stop(options.program, failure, conference, board);
    } catch (const std::bad_alloc&) {
        report_stop(options.program, Failure(FailureKind::not_enough_memory), conference, board);
    }
    return exit_problem;
}

}  // namespace corvale
