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
#include "bbsdata/conference_room.h"
#include "bbsdata/failure.h"
#include "bbsdata/posted_copies.h"
#include "bbsdata/posting.h"
#include "check/close_names.h"
#include "check/job_warnings.h"
#include "cli/cp437.h"
#include "cli/display_filter.h"
#include "cli/failure_line.h"
#include "cli/program_context.h"
#include "cli/run_report.h"
#include "coding/crc32.h"
#include "coding/lzss.h"
#include "fileio/shared_file.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/error_text.h"
#include "platform/write_access.h"
#include "run/job.h"
#include "run/message_text.h"
#include "run/posting_run.h"
#include "run/remedies.h"
#include "run/stored_text.h"

namespace corvale {
namespace {

// A failure that ends the check, with the line that says what to do.
std::size_t stored_lines(const MessageText& message) {
    return shape_of_text(reinterpret_cast<const std::uint8_t*>(message.text), message.length).lines;
}

void report_stop(const ProgramContext& program, const Failure& failure, int conference, const Board& board) {
    const std::string line = failure_line(failure, failure_dos_path(failure, conference, board).value_or(""));
    if (!line.empty()) program.report_line(line.c_str());
    const std::string remedy = remedy_for(failure, conference, board);
    if (!remedy.empty()) program.report_line(remedy.c_str());
}

// The message as posting would store it; the size of its text block.
std::uint32_t show_message(const MessageText& message) {
    std::vector<std::uint8_t> packed(packed_buffer_size);
    std::vector<std::uint8_t> work(lzss_encoder_work_area_size);
    const std::uint32_t packed_length =
        lzss_encode(reinterpret_cast<const std::uint8_t*>(message.text), message.length, packed.data(), work.data());
    const bool packs = stored_packed(packed_length, message.length);
    std::printf("\nMessage text: %s, %s; ", counted(stored_lines(message), "line", "lines").c_str(),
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

// MCONF.DAT, which the user base load would create empty when missing;
// read-only, a missing one ends the check. The user files are not created:
// the load notes them missing, and the warnings tell of them.
bool conference_file_present(const ProgramContext& program, const BoardPlace& place) {
    BoardPath path;
    place.format_mwork_path(path, "MCONF.DAT");
    if (board_file_present(path)) return true;
    program.report("MCONF.DAT is missing: %s (kestr would create it empty)", path.text);
    return false;
}

std::string user_found(std::int16_t user) {
    return user == -1 ? "NOT IN THE USER BASE" : "user " + std::to_string(user);
}

void show_sender(const ProgramContext& program, const Board& board) {
    MsgHeader header;
    header.set(MsgHeader::from_name, board.system.sysdat1_record.get(SysDat1Record::sender_name));
    const std::string_view stored = header.get(MsgHeader::from_name);
    const std::int16_t user = board.users.find_user(crc32_text(stored));
    std::printf("Sender: %s (%s%s)\n", program.shown(stored).c_str(), user_found(user).c_str(),
                user == -1 ? "; the sender's count will not be raised" : "");
}

bool show_conference(const ProgramContext& program, const UserBase& users, const JobSpec& job) {
    const int conference_count = users.conference_count;
    const bool exists = job.conference >= 1 && job.conference <= conference_count;
    std::printf("Conference %s: %s (the board has %d)\n",
                program.shown(conference_as_written(job.conference_word, job.conference)).c_str(),
                exists ? "exists" : "NOT ON THIS BOARD", static_cast<int>(conference_count));
    return exists;
}

void show_subject(const JobSpec& job, const StoredTextDisplay& display) {
    MsgHeader header;
    header.set(MsgHeader::subject, job.subject);
    const std::string_view stored = header.get(MsgHeader::subject);
    if (stored.size() < std::strlen(job.subject))
        std::printf("Subject is cut to %u bytes in each header: %s\n",
                    static_cast<unsigned>(MsgHeader::subject.width - 1), display(stored).c_str());
}

// The recipients' column holds the longest name a header stores.
constexpr std::size_t name_column_width = MsgHeader::to_name.width - 1;

// Text the display filter has shown, filled with spaces to the columns the
// terminal gives it (an accented or a wide character is one column or two,
// whatever its bytes).
std::string padded_to_columns(std::string shown, std::size_t columns, TerminalCharset charset) {
    const std::size_t width = display_width(shown, charset);
    if (width < columns) shown.append(columns - width, ' ');
    return shown;
}

struct RecipientCounts {
    int missing = 0;         // not in the user base
    int already_posted = 0;  // holding this job's message in the conference already
    int skipped = 0;         // with --skip-posted: those, and names listed again
};

// What the run would do for a recipient: posted is the number of the copy
// the conference holds for it, 0 for a name listed before, -1 for none.
void account_for(RecipientAccount& account, const std::string& stored, std::int16_t user, std::int32_t posted,
                 bool skip_posted) {
    account.stored = stored;
    account.in_user_base = user != -1;
    account.message_number = posted > 0 ? posted : -1;
    account.outcome = posted != -1 && skip_posted ? RecipientOutcome::would_skip : RecipientOutcome::would_post;
}

// The user names close to one the user base does not hold.
void show_closest(CloseNames& close_names, const std::string& stored, const StoredTextDisplay& display) {
    std::string closest;
    for (const std::string& near : close_names.closest(stored))
        closest += (closest.empty() ? "" : ", ") + display(near);
    if (!closest.empty()) std::printf("    closest user names: %s\n", closest.c_str());
}

// Each recipient as the run normalises it, with what the board holds for it.
RecipientCounts show_recipients(const UserBase& users, RecipientTable& recipients, PostedCopies* copies,
                                bool skip_posted, const StoredTextDisplay& display, Warnings& warn,
                                std::vector<RecipientAccount>& accounts) {
    std::printf("Recipients: %d\n", static_cast<int>(recipients.count));
    RecipientCounts counts;
    std::vector<std::string> stored_names;
    CloseNames close_names(users);
    for (int i = 0; i < recipients.count; ++i) {
        char* entry = recipients.names[i];
        normalise_recipient(entry);
        const HeaderName name = as_header_to_name(entry);
        const std::string shown = display(name.stored);
        stored_names.push_back(name.stored);
        const std::int16_t user = users.find_user(name.crc);
        if (user == -1) ++counts.missing;
        std::printf("  %s  %s", padded_to_columns(shown, name_column_width, display.charset).c_str(),
                    user_found(user).c_str());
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
        if (static_cast<std::size_t>(i) < accounts.size())
            account_for(accounts[static_cast<std::size_t>(i)], name.stored, user, posted, skip_posted);
        // With --skip-posted a name listed again then holds the run's copy;
        // 0 stands for the number it would get.
        if (posted == -1 && skip_posted && copies != nullptr) copies->add_copy(name.stored, 0);
        std::printf("\n");
        if (user == -1) show_closest(close_names, name.stored, display);
    }
    if (!skip_posted) warn_about_repeats(stored_names, warn);
    return counts;
}

// The copies already in the conference are looked for with the sender,
// subject and text that the job's copies would carry, as the run looks.
std::unique_ptr<PostedCopies> find_posted_copies(Board& board, const JobSpec& job, const MessageText& message) {
    return std::make_unique<PostedCopies>(
        PostedCopies::of_job(board, job.conference, job.subject, message.text, message.length));
}

// The files a posting into the conference writes, by the names its
// messages give them.
constexpr BoardFileId files_written[] = {
    BoardFileId::sysdat1,        BoardFileId::mconf,          BoardFileId::users_dat,      BoardFileId::users_sup,
    BoardFileId::conference_ptr, BoardFileId::conference_idx, BoardFileId::conference_txt,
};

// A user file the load found missing is not created, so not written.
bool missing_user_file(const Board& board, BoardFileId file) {
    const MissingUserFiles& missing = board.users.missing;
    return (missing.users && file == BoardFileId::users_dat) || (missing.supplements && file == BoardFileId::users_sup);
}

// Why the posting would not be let write or create a file.
struct WriteRefusal {
    std::string reason;  // empty when every file may be written
    std::string remedy;  // the line that says what to do; may be empty
};

std::string marks_named(const platform::FileMarks& marks) {
    if (marks.append_only && marks.immutable) return "it is append-only and immutable (chattr +a +i)";
    return marks.append_only ? "it is append-only (chattr +a)" : "it is immutable (chattr +i)";
}

// The first file the posting would not be let write or create, told as the
// reason the run would stop.
WriteRefusal write_refusal(const Board& board, std::int16_t conference) {
    for (const BoardFileId file : files_written) {
        if (missing_user_file(board, file)) continue;
        BoardPath path;
        format_board_file_path(board, file, conference, path);
        const platform::WriteCheck check = platform::check_write_access(path.text);
        if (check.access == platform::WriteAccess::may_write || check.access == platform::WriteAccess::may_create)
            continue;
        const std::string reason = check.marks.any() ? marks_named(check.marks)
                                   : check.access == platform::WriteAccess::no_directory
                                       ? std::string("its directory is missing")
                                       : std::string(platform::error_text(check.error));
        const std::string host = check.host_path.empty() ? std::string(path.text) : check.host_path;
        const std::string name = board_file_name(file);
        WriteRefusal refusal;
        refusal.reason =
            name + " (" + host + ") cannot be " + (board_file_present(path) ? "written" : "created") + ": " + reason;
        if (check.marks.any()) refusal.remedy = name + ": " + marked_file_fix(path.text) + ".";
        return refusal;
    }
    return {};
}

struct JobReport {
    JobSpec job;
    RecipientTable recipients;
    std::vector<RecipientAccount> accounts;  // as the names file lists them, then what each would get
    RecipientCounts counts;
    bool conference_exists = false;
    bool skip_posted = false;
    WriteRefusal write_refusal;
    ConferenceRoom room;
    std::optional<DiskRoom> disk;  // set when the disks lack room for the copies to post
};

// The job's texts as the run stores them (the message among them), shown
// with their warnings; the size of the message's text block.
std::uint32_t show_job_texts(const char* job_file_name, const CheckOptions& options, JobReport& report, Warnings& warn,
                             const StoredTextDisplay& display, MessageText& message) {
    JobSpec& job = report.job;
    TextStore text(TextOptions{options.utf8, options.program});
    const JobTexts texts = read_job_texts(job_file_name, job, options.utf8);
    warn_about_job_file_mark(texts, options.utf8, warn);
    text.store_job_texts(job, report.recipients);
    text.build_stored_message_text(job.message_file, message);
    const std::uint32_t block_size = show_message(message);
    show_subject(job, display);
    warn_about_job(job, texts, message, options.utf8, warn);
    if (report.recipients.count == 0) warn(no_recipients_warning);
    return block_size;
}

// Reads the job and the board and shows what they hold; nothing of the
// verdict yet.
int show_job(const char* job_file_name, const CheckOptions& options, Board& board, int& conference, Warnings& warn,
             const StoredTextDisplay& display, JobReport& report) {
    JobSpec& job = report.job;
    RecipientTable& recipients = report.recipients;
    report.skip_posted = options.skip_posted;
    read_job(job_file_name, job, recipients, SummaryWords::filtered,  // prints the job summary
             options.utf8 ? JobFileMark::dropped : JobFileMark::read_as_text, options.program->charset(),
             &options.program->output());
    conference = job.conference;
    for (int i = 0; i < recipients.count; ++i) {
        RecipientAccount account;
        account.listed = recipients.names[i];
        account.outcome = RecipientOutcome::would_not_post;
        report.accounts.push_back(account);
    }
    auto message = std::make_unique<MessageText>();
    const std::uint32_t block_size = show_job_texts(job_file_name, options, report, warn, display, *message);

    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    std::printf("Board main directory: %s\n", options.program->shown(board.place.bbs_dir).c_str());
    if (!conference_file_present(*options.program, board.place)) return exit_problem;
    board.load_user_base();
    warn_about_user_base(board.users, warn);
    show_sender(*options.program, board);
    report.conference_exists = show_conference(*options.program, board.users, job);
    const bool posts = report.conference_exists && recipients.count > 0;
    if (posts) {
        report.write_refusal = write_refusal(board, job.conference);
        report.room = conference_room(board, job.conference, block_size, recipients.count);
    }
    {
        std::unique_ptr<PostedCopies> copies;
        if (posts) copies = find_posted_copies(board, job, *message);
        report.counts =
            show_recipients(board.users, recipients, copies.get(), options.skip_posted, display, warn, report.accounts);
    }
    const std::int64_t to_post = recipients.count - report.counts.skipped;
    if (posts && report.write_refusal.reason.empty() && to_post > 0) {
        const DiskRoom disk = disk_room(board, job.conference, block_size, to_post);
        if (disk.copies < to_post) report.disk = disk;
    }
    board.close_board_files();
    return exit_success;
}

// The disks lack room for the copies to post, before the conference would
// refuse one.
void tell_disk_full(const JobReport& report, const ProgramContext& program) {
    const DiskRoom& disk = *report.disk;
    const int to_post = report.recipients.count - report.counts.skipped;
    if (disk.copies == 0)
        std::printf("\nkestr would stop at the first recipient: the disk is full\n");
    else
        std::printf("\nkestr would post %d of %s, then stop: the disk is full\n", static_cast<int>(disk.copies),
                    counted(to_post, "copy", "copies").c_str());
    const std::string remedy = "Free at least " + counted(disk.short_by, "byte", "bytes") +
                               " more on the file system that holds " + full_host_path(disk.where.c_str()) +
                               ", so that it takes every copy; then run the job again.";
    program.report_line(remedy.c_str());
}

// The conference would refuse a copy: its refusal, with what to do.
void tell_room_refusal(const JobReport& report, const ProgramContext& program, const Board& board) {
    const Failure& refusal = *report.room.refusal;
    char message[Failure::text_size];
    format_failure(refusal, message, sizeof message);
    if (report.room.copies == 0)
        std::printf("\nkestr would stop at the first recipient: %s\n", message);
    else
        std::printf("\nkestr would post %d of %s, then stop: %s\n", static_cast<int>(report.room.copies),
                    counted(report.recipients.count, "copy", "copies").c_str(), message);
    const std::string remedy = remedy_for(refusal, report.job.conference, board);
    if (!remedy.empty()) program.report_line(remedy.c_str());
}

// A run that would post every copy it does not skip: who would be skipped,
// given a second copy or not counted.
int tell_posting(const JobReport& report) {
    const int count = report.recipients.count;
    const RecipientCounts& counts = report.counts;
    int result = exit_success;
    if (report.skip_posted) {
        if (counts.skipped > 0)
            std::printf("\nWith --skip-posted kestr would skip %d of %d recipients: %s the message already.\n",
                        counts.skipped, count, counts.skipped == 1 ? "it holds" : "they hold");
    } else if (counts.already_posted > 0) {
        std::printf(
            "\n%d of %d recipients already %s this message in conference %d: kestr would post them a "
            "second copy; take them out of the names file.\n",
            counts.already_posted, count, counts.already_posted == 1 ? "holds" : "hold",
            static_cast<int>(report.job.conference));
        result = exit_problem;
    }
    if (counts.missing > 0) {
        std::printf(
            "\n%d of %s %s not in the user base: their copies would be posted, their counters not "
            "raised.\n",
            counts.missing, counted(count, "recipient", "recipients").c_str(), counts.missing == 1 ? "is" : "are");
        return exit_problem;
    }
    if (result == exit_success)
        std::printf("\nkestr would post %s.\n", counted(count - counts.skipped, "copy", "copies").c_str());
    return result;
}

// What running the job would do, and the check's exit code: the first
// thing that would stop the run, in the run's order, or what it would post.
int tell_verdict(const JobReport& report, const ProgramContext& program, const Board& board) {
    if (report.recipients.count == 0) {
        std::printf("\nNo recipients: kestr would post nothing.\n");
        return exit_success;
    }
    if (!report.conference_exists) {
        std::printf("\nkestr would stop at the first recipient: invalid conference number.\n");
        return exit_problem;
    }
    if (!report.write_refusal.reason.empty()) {
        std::printf("\nkestr would stop at the first recipient: %s.\n", report.write_refusal.reason.c_str());
        if (!report.write_refusal.remedy.empty()) program.report_line(report.write_refusal.remedy.c_str());
        return exit_problem;
    }
    if (report.disk && (!report.room.refusal || report.disk->copies < report.room.copies)) {
        tell_disk_full(report, program);
        return exit_problem;
    }
    if (report.room.refusal) {
        tell_room_refusal(report, program, board);
        return exit_problem;
    }
    return tell_posting(report);
}

// What the run would do for each recipient, for the account of the check.
void account_for_check(JobReport& job_report, const Board& board, RunReport& report) {
    report.conference = job_report.job.conference;
    if (board.place.bbs_dir[0] != '\0') report.main_directory = board.place.bbs_dir;
    report.outcome = job_report.recipients.count == 0 ? RunOutcome::nothing_to_post : RunOutcome::checked;
    // The copies past the conference's or the disk's room, and every copy
    // when the first would stop the run, would not be posted.
    const bool stops_at_first = !job_report.conference_exists || !job_report.write_refusal.reason.empty();
    std::int64_t room = stops_at_first ? 0 : job_report.room.refusal ? job_report.room.copies : INT64_MAX;
    if (job_report.disk) room = std::min(room, job_report.disk->copies);
    for (RecipientAccount& account : job_report.accounts) {
        if (account.outcome != RecipientOutcome::would_post) continue;
        if (room > 0)
            --room;
        else
            account.outcome = RecipientOutcome::would_not_post;
    }
    report.recipients = job_report.accounts;
}

int check_job(const char* job_file_name, const CheckOptions& options, Board& board, int& conference) {
    StoredTextDisplay display{options.program->charset(), nullptr};
    if (options.utf8) display.converter = std::make_unique<Cp437Converter>();
    Warnings warn(
        *options.program, WarningsTo::standard_output, [&](std::string_view stored) { return display(stored); },
        [](std::string_view raw) { return std::string(raw); });
    auto report = std::make_unique<JobReport>();
    if (options.report != nullptr) warn.keep_in(&options.report->warnings);
    const int shown = show_job(job_file_name, options, board, conference, warn, display, *report);
    if (options.report != nullptr) {
        account_for_check(*report, board, *options.report);
        options.report->listed_is_utf8 = options.utf8;
    }
    if (shown != exit_success) return exit_problem;
    const int verdict = tell_verdict(*report, *options.program, board);
    if (verdict != exit_success || !options.strict || warn.count() == 0) return verdict;
    if (options.report != nullptr) options.report->outcome = RunOutcome::refused;
    std::printf("\n--strict: %s, so kestr --strict would post nothing.\n",
                counted(warn.count(), "warning", "warnings").c_str());
    return exit_problem;
}

}  // namespace

// A failure the run would end with ends the check too, told on standard
// error with what to do about it.
int run_job_check(const char* job_file_name, const CheckOptions& options) {
    if (std::strlen(job_file_name) >= job_file_name_size) {
        options.program->report("the job file name is longer than %d characters",
                                static_cast<int>(job_file_name_size - 1));
        if (options.report != nullptr) options.report->outcome = RunOutcome::stopped;
        return exit_problem;
    }
    Board board(BoardAccess::read_only);
    board.place.access.set_wait_notices(options.program->wait_notices());
    int conference = 0;
    std::optional<Failure> stop;
    try {
        return check_job(job_file_name, options, board, conference);
    } catch (const Failure& failure) {
        stop = failure;
    } catch (const std::bad_alloc&) {
        stop = Failure(FailureKind::not_enough_memory);
    }
    report_stop(*options.program, *stop, conference, board);
    if (options.report != nullptr) {
        options.report->outcome = RunOutcome::stopped;
        options.report->take_failure(*stop, failure_dos_path(*stop, conference, board).value_or(""));
    }
    return exit_problem;
}

}  // namespace corvale
