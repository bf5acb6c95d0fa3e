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

bool board_file_present(const BoardPath& path) {
    std::string host;
    return platform::resolve_dos_path(path.text, platform::PathIntent::existing, host);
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

// Stored text as the person reading the check sees it: with --utf8 the
// code page 437 bytes are shown as UTF-8 again.
struct Display {
    TerminalCharset charset;
    std::unique_ptr<Cp437Converter> converter;
    std::string operator()(std::string_view stored) const {
        return shown_text(converter ? converter->to_utf8(stored) : std::string(stored), charset);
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

constexpr char no_recipients[] = "no recipients: nothing to post";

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

// Each recipient as the run normalises it, with what the board holds for it.
RecipientCounts show_recipients(const UserBase& users, RecipientTable& recipients, PostedCopies* copies,
                                bool skip_posted, const Display& display, Warnings& warn,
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
        if (static_cast<std::size_t>(i) < accounts.size()) {
            RecipientAccount& account = accounts[static_cast<std::size_t>(i)];
            account.stored = name.stored;
            account.in_user_base = user != -1;
            account.message_number = posted > 0 ? posted : -1;
            account.outcome = posted != -1 && skip_posted ? RecipientOutcome::would_skip : RecipientOutcome::would_post;
        }
        // With --skip-posted a name listed again then holds the run's copy;
        // 0 stands for the number it would get.
        if (posted == -1 && skip_posted && copies != nullptr) copies->add_copy(name.stored, 0);
        std::printf("\n");
        if (user != -1) continue;
        std::string closest;
        for (const std::string& near : close_names.closest(name.stored))
            closest += (closest.empty() ? "" : ", ") + display(near);
        if (!closest.empty()) std::printf("    closest user names: %s\n", closest.c_str());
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

// The length of a conference's file; 0 while it does not exist yet (the
// first posting creates it empty).
std::int64_t length_if_present(const ConferenceFiles& files, std::int16_t conference, const char* extension) {
    BoardPath path;
    files.format_path(path, conference, extension);
    std::int64_t length = 0;
    return platform::regular_file_length(path.text, length) ? length : 0;
}

// The conference's last header against its counter and the text file's
// length, as the posting compares them inside its lock: a text file empty or
// cut holds fewer bytes than the headers say.
std::optional<Failure> disagreement_refusal(ConferenceFiles& files, std::int16_t conference,
                                            std::int32_t last_number) {
    BoardPath header_path;
    files.format_path(header_path, conference, "PTR");
    if (!board_file_present(header_path)) return std::nullopt;
    files.open_header_file(conference);
    const std::int64_t headers = std::min<std::int64_t>(files.header_file.whole_records(), most_headers);
    MsgHeader last;
    const bool any = read_last_header(files, static_cast<std::int16_t>(headers), last);
    files.header_file.close();
    if (!any) return std::nullopt;
    const std::int32_t last_header_number = last.get(MsgHeader::message_number);
    if (counter_behind_headers(last_number, last_header_number))
        return Failure(FailureKind::counter_behind_headers, BoardFileId::mconf)
            .with_numbers(last_number, last_header_number);
    const std::int64_t length = length_if_present(files, conference, "TXT");
    if (length > 0) files.open_text_file(conference);
    const std::int64_t last_end = text_end_of(files, last, length);
    files.text_file.close();
    if (!text_file_shorter_than_messages(last_end, length)) return std::nullopt;
    return Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(last_end, length);
}

// A text file missing beside headers, which the posting refuses before it
// opens anything else of the conference.
std::optional<Failure> missing_text_file(ConferenceFiles& files, std::int16_t conference) {
    BoardPath header_path;
    files.format_path(header_path, conference, "PTR");
    if (!board_file_present(header_path)) return std::nullopt;
    files.open_header_file(conference);
    std::optional<Failure> refusal;
    try {
        files.refuse_missing_text_file(conference);
    } catch (const Failure& missing) {
        refusal = missing;
    }
    files.header_file.close();
    return refusal;
}

// How many of the wanted copies of block_size bytes a conference takes, and
// the refusal the posting would then meet; none when it takes them all.
struct ConferenceRoom {
    std::int64_t copies = 0;
    std::optional<Failure> refusal;
};

ConferenceRoom conference_room(Board& board, std::int16_t conference, std::uint32_t block_size,
                               std::int64_t wanted) {
    ConferenceFiles& files = board.conferences;
    ConferenceRoom room;
    if ((room.refusal = missing_text_file(files, conference))) return room;
    files.open_conference_file();
    files.read_conference(conference);
    files.conference_file.close();
    const std::int64_t last_number = files.conference_record.get(ConferenceRecord::last_message_number);
    const std::int64_t headers = length_if_present(files, conference, "PTR") / MsgHeader::size;
    const std::int64_t text_end = length_if_present(files, conference, "TXT");
    // Each copy takes the next message number, one header and one block.
    const std::int64_t by_number =
        std::max<std::int64_t>(0, std::int64_t{INT32_MAX} - std::max<std::int64_t>(last_number, 0));
    const std::int64_t by_headers = std::max<std::int64_t>(0, most_headers - headers);
    // The posting looks at the last header after the numbers and the headers.
    if (by_number > 0 && by_headers > 0) {
        if (std::optional<Failure> disagreement =
                disagreement_refusal(files, conference, static_cast<std::int32_t>(last_number))) {
            room.refusal = disagreement;
            return room;
        }
    }
    const std::int64_t by_text = text_block_fits(text_end, block_size)
                                     ? (std::int64_t{INT32_MAX} - text_end) / std::max<std::uint32_t>(block_size, 1)
                                     : 0;
    room.copies = std::min({wanted, by_number, by_headers, by_text});
    if (room.copies == wanted) return room;
    if (room.copies == by_number)
        room.refusal = Failure(FailureKind::message_numbers_used_up).with_numbers(INT32_MAX);
    else if (room.copies == by_headers)
        room.refusal = Failure(FailureKind::header_file_full).with_numbers(most_headers);
    else
        room.refusal = Failure(FailureKind::text_file_full, BoardFileId::conference_txt).with_numbers(INT32_MAX);
    return room;
}

// The job's files as text input reads them, for the warnings; with utf8 the
// message as it is stored, so that its lines and bytes are counted so.
JobTexts read_job_texts(const char* job_file_name, const JobSpec& job, bool utf8) {
    JobTexts texts;
    read_whole_text(job_file_name, texts.job_start);
    texts.job_start.resize(std::min<std::size_t>(texts.job_start.size(), 3));
    read_whole_text(job.message_file, texts.message);
    if (utf8) {
        std::vector<Cp437Loss> losses;  // the run reports them
        texts.message = Cp437Converter().to_cp437(texts.message, losses);
    }
    read_whole_text(job.names_file, texts.names);
    return texts;
}

// The files a posting into the conference writes, by the names its
// messages give them.
struct WrittenFile {
    const char* name;
    BoardPath path;
};

std::vector<WrittenFile> files_written(const Board& board, std::int16_t conference) {
    std::vector<WrittenFile> files(7);
    files[0].name = "SYSDAT1.DAT";
    board.system.format_sysdat1_path(files[0].path);
    const char* mwork_files[] = {"MCONF.DAT", "USERS.DAT", "USERS.SUP"};
    for (int i = 0; i < 3; ++i) {
        files[1 + i].name = mwork_files[i];
        board.place.format_mwork_path(files[1 + i].path, mwork_files[i]);
    }
    const char* extensions[][2] = {{"PTR", "Conference PTR file"}, {"IDX", "Conference IDX file"},
                                   {"TXT", "Conference TXT file"}};
    for (int i = 0; i < 3; ++i) {
        files[4 + i].name = extensions[i][1];
        board.conferences.format_path(files[4 + i].path, conference, extensions[i][0]);
    }
    return files;
}

// A user file the load found missing is not created, so not written.
bool missing_user_file(const Board& board, const WrittenFile& file) {
    const MissingUserFiles& missing = board.users.missing;
    return (missing.users && std::strcmp(file.name, "USERS.DAT") == 0) ||
           (missing.supplements && std::strcmp(file.name, "USERS.SUP") == 0);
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
    for (const WrittenFile& file : files_written(board, conference)) {
        if (missing_user_file(board, file)) continue;
        const platform::WriteCheck check = platform::check_write_access(file.path.text);
        if (check.access == platform::WriteAccess::may_write || check.access == platform::WriteAccess::may_create)
            continue;
        const std::string reason = check.marks.any() ? marks_named(check.marks)
                                   : check.access == platform::WriteAccess::no_directory
                                       ? std::string("its directory is missing")
                                       : std::string(std::strerror(check.error));
        const std::string host = check.host_path.empty() ? std::string(file.path.text) : check.host_path;
        WriteRefusal refusal;
        refusal.reason = std::string(file.name) + " (" + host + ") cannot be " +
                         (board_file_present(file.path) ? "written" : "created") + ": " + reason;
        if (check.marks.any()) refusal.remedy = std::string(file.name) + ": " + marked_file_fix(file.path.text) + ".";
        return refusal;
    }
    return {};
}

// How many copies the room left on the disks takes: each copy appends its
// text block, one header and one index entry (at the header's record).
struct DiskRoom {
    std::int64_t copies = 0;
    std::uint64_t short_by = 0;  // bytes still to free for every copy
    std::string where;           // the host path of the file that runs out of room first
};

DiskRoom disk_room(Board& board, std::int16_t conference, std::uint32_t block_size, std::int64_t wanted) {
    ConferenceFiles& files = board.conferences;
    BoardPath paths[3];
    const char* extensions[] = {"PTR", "IDX", "TXT"};
    platform::FileRoom rooms[3];
    for (int i = 0; i < 3; ++i) {
        files.format_path(paths[i], conference, extensions[i]);
        rooms[i] = platform::file_room(paths[i].text);
    }
    const std::int64_t headers = rooms[0].length / MsgHeader::size;
    auto end_after = [&](int file, std::int64_t copies) {
        if (file == 0) return (headers + copies) * std::int64_t{MsgHeader::size};
        if (file == 1) return (headers + copies) * std::int64_t{MsgIndexEntry::size};
        return rooms[2].length + copies * std::int64_t{block_size};
    };
    // The file, among those sharing a file system with it, that lacks room
    // for copies; -1 when every file system takes them.
    auto short_file = [&](std::int64_t copies) {
        for (int i : {2, 0, 1}) {
            if (!rooms[i].known) continue;
            std::uint64_t blocks = 0;
            for (int j = 0; j < 3; ++j)
                if (rooms[j].known && rooms[j].file_system == rooms[i].file_system)
                    blocks += platform::blocks_to_grow(rooms[j], end_after(j, copies));
            if (blocks > rooms[i].free_blocks) return i;
        }
        return -1;
    };
    DiskRoom room;
    while (room.copies < wanted && short_file(room.copies + 1) == -1) ++room.copies;
    if (room.copies == wanted) return room;
    const int file = short_file(room.copies + 1);
    std::uint64_t blocks = 0;
    for (int j = 0; j < 3; ++j)
        if (rooms[j].known && rooms[j].file_system == rooms[file].file_system)
            blocks += platform::blocks_to_grow(rooms[j], end_after(j, wanted));
    room.short_by = (blocks - rooms[file].free_blocks) * rooms[file].block_size;
    room.where = full_host_path(paths[file].text);
    return room;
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

// Reads the job and the board and shows what they hold; nothing of the
// verdict yet.
int show_job(const char* job_file_name, const CheckOptions& options, Board& board, int& conference,
             Warnings& warn, const Display& display, JobReport& report) {
    JobSpec& job = report.job;
    RecipientTable& recipients = report.recipients;
    report.skip_posted = options.skip_posted;
    read_job(job_file_name, job, recipients, SummaryWords::filtered,  // prints the job summary
             options.utf8 ? JobFileMark::dropped : JobFileMark::read_as_text, options.program->charset());
    conference = job.conference;
    for (int i = 0; i < recipients.count; ++i) {
        RecipientAccount account;
        account.listed = recipients.names[i];
        account.outcome = RecipientOutcome::would_not_post;
        report.accounts.push_back(account);
    }
    TextStore text(TextOptions{options.utf8, options.program});
    const JobTexts texts = read_job_texts(job_file_name, job, options.utf8);
    warn_about_job_file_mark(texts, options.utf8, warn);
    text.store_job_texts(job, recipients);
    auto message = std::make_unique<MessageText>();
    text.build_stored_message_text(job.message_file, *message);
    const std::uint32_t block_size = show_message(*message);
    show_subject(job, display);
    warn_about_job(job, texts, *message, options.utf8, warn);
    if (recipients.count == 0) warn(no_recipients);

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

// What running the job would do, and the check's exit code.
int tell_verdict(const JobReport& report, const ProgramContext& program, const Board& board) {
    const JobSpec& job = report.job;
    const int count = report.recipients.count;
    const RecipientCounts& counts = report.counts;
    if (count == 0) {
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
        const DiskRoom& disk = *report.disk;
        const int to_post = count - counts.skipped;
        if (disk.copies == 0)
            std::printf("\nkestr would stop at the first recipient: the disk is full\n");
        else
            std::printf("\nkestr would post %d of %s, then stop: the disk is full\n", static_cast<int>(disk.copies),
                        counted(to_post, "copy", "copies").c_str());
        const std::string remedy = "Free at least " + counted(disk.short_by, "byte", "bytes") +
                                   " more on the file system that holds " + disk.where +
                                   ", so that it takes every copy; then run the job again.";
        program.report_line(remedy.c_str());
        return exit_problem;
    }
    if (report.room.refusal) {
        char message[Failure::text_size];
        format_failure(*report.room.refusal, message, sizeof message);
        if (report.room.copies == 0)
            std::printf("\nkestr would stop at the first recipient: %s\n", message);
        else
            std::printf("\nkestr would post %d of %s, then stop: %s\n", static_cast<int>(report.room.copies),
                        counted(count, "copy", "copies").c_str(), message);
        const std::string remedy = remedy_for(*report.room.refusal, job.conference, board);
        if (!remedy.empty()) program.report_line(remedy.c_str());
        return exit_problem;
    }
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
            static_cast<int>(job.conference));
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
    Display display{options.program->charset(), nullptr};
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
    if (std::strlen(job_file_name) > 81) {
        options.program->report("the job file name is longer than 81 characters");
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

namespace {

// The user files missing or out of step with each other, then the
// recipients the user base does not hold, each with the user names close to
// it. Read-only: a board the load would fail on, or whose MCONF.DAT is still
// to be created, is left to the run to report; but a failure that came of a
// wait given up (a file or record held past the minute) ends the run here,
// which would only wait a second minute for the same file.
void warn_about_users(const std::vector<std::string>& names, const WaitNoticeSink& wait_notices, Warnings& warn) {
    Board board(BoardAccess::read_only);
    board.place.access.set_wait_notices(wait_notices);
    try {
        board.system.read_sysdat2();
        board.system.take_bbs_dir();
        board.load_user_base();
        warn_about_user_base(board.users, warn);
        CloseNames close_names(board.users);
        for (const std::string& name : names) {
            if (board.users.find_user(crc32_text(name)) != -1) continue;
            std::string told = warn.show_stored(name) + " is not in the user base: the copy is posted, no count raised";
            std::string closest;
            for (const std::string& near : close_names.closest(name))
                closest += (closest.empty() ? "" : ", ") + warn.show_stored(near);
            if (!closest.empty()) told += "; closest user names: " + closest;
            warn(told);
        }
    } catch (const Failure&) {
        if (board.place.access.retries_given_up() > 0) throw;
    }
    board.close_board_files();
}

void warn_about_texts(const PostingPlan& plan, Warnings& warn) {
    const JobTexts texts = read_job_texts(plan.job_file_name, plan.job, plan.utf8);
    warn_about_job_file_mark(texts, plan.utf8, warn);
    auto message = std::make_unique<MessageText>();
    plan.text.build_stored_message_text(plan.job.message_file, *message);
    warn_about_job(plan.job, texts, *message, plan.utf8, warn);
}

}  // namespace

// A failure met here is left to the run, which meets it in its own order
// and reports it: the warnings end where it struck. One that came of a wait
// given up is the run's failure at once.
int warn_before_posting(const PostingPlan& plan, const ProgramContext& program, std::vector<std::string>* told) {
    // As the check shows them; the reporter filters each line.
    Display display{program.charset(), nullptr};
    if (plan.utf8) display.converter = std::make_unique<Cp437Converter>();
    Warnings warn(
        program, WarningsTo::reporter, [&](std::string_view stored) { return display(stored); },
        [](std::string_view raw) { return std::string(raw); });
    warn.keep_in(told);
    try {
        warn_about_texts(plan, warn);
    } catch (const Failure&) {
    }
    if (plan.recipients.count == 0) {
        warn(no_recipients);
        return warn.count();
    }
    std::vector<std::string> names;
    for (int i = 0; i < plan.recipients.count; ++i) {
        char entry[recipient_name_size];
        std::memcpy(entry, plan.recipients.names[i], sizeof entry);
        normalise_recipient(entry);
        names.push_back(as_header_to_name(entry).stored);
    }
    if (!plan.skip_posted) warn_about_repeats(names, warn);
    warn_about_users(names, program.wait_notices(), warn);
    return warn.count();
}

}  // namespace corvale
