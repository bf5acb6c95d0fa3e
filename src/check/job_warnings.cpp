// SPDX-License-Identifier: MIT
#include "check/job_warnings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "bbsdata/board.h"
#include "bbsdata/conference_records.h"
#include "bbsdata/failure.h"
#include "bbsdata/posting.h"
#include "bbsdata/user_base.h"
#include "check/close_names.h"
#include "cli/cp437.h"
#include "cli/display_filter.h"
#include "cli/program_context.h"
#include "coding/crc32.h"
#include "platform/text_input.h"
#include "run/posting_run.h"
#include "run/stored_text.h"

namespace corvale {
namespace {

bool begins_with_mark(const std::string& text) { return std::string_view(text).starts_with(utf8_byte_order_mark); }

// The message file's lines as the message text reads them: pieces of at
// most 255 bytes, each line end ending one.
struct PieceCount {
    std::size_t pieces = 0;
    std::size_t stored_bytes = 0;  // each piece's length (an empty one is a space) and one
    std::size_t long_lines = 0;    // file lines stored as several
};

// Cuts the text by length and line end alone. A line of 300 characters and its line end gives
// pieces of 255 and 45 bytes, so stored_bytes grows by 256 + 46 = 302.
PieceCount count_pieces(std::string_view text) {
    PieceCount count;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = 0;
        bool line_end = false;
        while (at + length < text.size() && length < max_message_line_length) {
            // The line end is counted in length so that the next piece starts after it; stored
            // takes it off again.
            if (text[at + length++] == '\n') {
                line_end = true;
                break;
            }
        }
        const std::size_t stored = length - (line_end ? 1 : 0);
        // A line of exactly 255 bytes stops just short of its line end and is not counted as long.
        // That line end then forms an empty piece of its own, stored as a space.
        if (!line_end && at + length < text.size() && text[at + length] != '\n') ++count.long_lines;
        count.stored_bytes += (stored == 0 ? 1 : stored) + 1;
        ++count.pieces;
        at += length;
    }
    return count;
}

// Each stored line ends in a zero byte, so counting those within the length gives the lines.
std::size_t lines_of(const MessageText& message) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < message.length; ++i) lines += message.text[i] == '\0';
    return lines;
}

// Words per line of the names file, and where the pairing goes wrong.
int warn_about_pairing(const JobSpec& job, const std::string& names, Warnings& warn) {
    int warnings = 0;
    std::size_t words = 0;
    std::size_t line = 1;
    std::size_t on_line = 0;
    std::string line_text;
    std::string last_word;
    std::string word;
    auto end_word = [&] {
        if (word.empty()) return;
        ++words;
        ++on_line;
        last_word = word;
        word.clear();
    };
    auto end_line = [&] {
        end_word();
        if (on_line % 2 == 1 && on_line > 1 && warnings < 3) {
            warn(warn.show_raw(job.names_file) + " line " + std::to_string(line) + " holds " +
                 counted(on_line, "word", "words") + " (" + warn.show_raw(line_text) +
                 "): names are taken two words at a time, so "
                 "the names after it pair up shifted");
            ++warnings;
        }
        ++line;
        on_line = 0;
        line_text.clear();
    };
    for (char c : names) {
        if (c == '\n') {
            end_line();
            continue;
        }
        if (platform::is_white_space(static_cast<unsigned char>(c)))
            end_word();
        else
            word += c;
        if (!(line_text.empty() && c == ' ')) line_text += c;
    }
    end_line();
    if (words % 2 == 1) {
        warn(warn.show_raw(job.names_file) + " ends with a lone word, " + warn.show_raw(last_word) +
             ", which has no partner and is dropped");
        ++warnings;
    }
    return warnings;
}

int warn_about_utf8(const JobSpec& job, const JobTexts& texts, Warnings& warn) {
    int warnings = 0;
    auto check = [&](const std::string& what, const std::string& text, bool with_line) {
        const std::size_t line = first_utf8_line(text);
        if (line == 0) return;
        warn(warn.show_raw(what) +
             (with_line ? " holds UTF-8 (line " + std::to_string(line) + ")" : std::string(" holds UTF-8")) +
             ": it is stored byte for byte, which board readers show as other characters; kestr --utf8 stores it "
             "in code page 437");
        ++warnings;
    };
    check(job.message_file, texts.message, true);
    check("the subject", job.subject, false);
    check(job.names_file, texts.names, true);
    return warnings;
}

std::string mark_warning(const std::string& file, const char* effect) {
    return file + " begins with a byte-order mark (EF BB BF): " + effect;
}

// The message and names files' marks; the job file's is told apart, before
// the message file is opened, since the name it spoils is that file's.
int warn_about_marks(const JobSpec& job, const JobTexts& texts, bool utf8, Warnings& warn) {
    if (utf8) return 0;  // --utf8 drops the marks
    int warnings = 0;
    auto check = [&](const std::string& file, const std::string& text, const char* effect) {
        if (!begins_with_mark(text)) return;
        warn(mark_warning(warn.show_raw(file), effect));
        ++warnings;
    };
    check(job.message_file, texts.message,
          "its three bytes are stored as text; save the file without it or use "
          "--utf8, which drops it");
    check(job.names_file, texts.names,
          "it is part of the first name, which is then not found; save the file "
          "without it or use --utf8, which drops it");
    return warnings;
}

int warn_about_length(const JobSpec& job, const std::string& text, const MessageText& stored, Warnings& warn) {
    const PieceCount all = count_pieces(text);
    const std::size_t kept_lines = lines_of(stored);
    int warnings = 0;
    if (all.pieces > kept_lines) {
        warn(counted(all.pieces - kept_lines, "line", "lines") + " (" +
             counted(all.stored_bytes - stored.length, "byte", "bytes") + ") of " + warn.show_raw(job.message_file) +
             " will be left out: kestr stores at most 200 lines and 39999 bytes");
        ++warnings;
    }
    if (all.long_lines > 0) {
        warn(counted(all.long_lines, "line", "lines") + " of " + warn.show_raw(job.message_file) +
             (all.long_lines == 1 ? " is" : " are") + " longer than 255 bytes and will be stored as several lines");
        ++warnings;
    }
    return warnings;
}

}  // namespace

Warnings::Warnings(const ProgramContext& program, WarningsTo to, Show show_stored, Show show_raw)
    : program_(program), to_(to), show_stored_(std::move(show_stored)), show_raw_(std::move(show_raw)) {}

void Warnings::operator()(const std::string& text) {
    ++count_;
    if (told_ != nullptr) told_->push_back(program_.shown(text));
    if (to_ == WarningsTo::standard_output)
        std::printf("warning: %s\n", program_.shown(text).c_str());
    else
        program_.report_line(("warning: " + text).c_str());
}

std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

int warn_about_job_file_mark(const JobTexts& texts, bool utf8, Warnings& warn) {
    if (utf8 || !begins_with_mark(texts.job_start)) return 0;  // --utf8 drops it
    warn(mark_warning("the job file",
                      "its first word, the message file's name, begins with it, so that file is not "
                      "found; save the job file without it or use --utf8, which drops it"));
    return 1;
}

int warn_about_job(const JobSpec& job, const JobTexts& texts, const MessageText& stored, bool utf8, Warnings& warn) {
    int warnings = 0;
    if (!utf8) warnings += warn_about_utf8(job, texts, warn);
    warnings += warn_about_marks(job, texts, utf8, warn);
    if (job.subject[0] == '\0') {
        warn("the subject is empty");
        ++warnings;
    }
    warnings += warn_about_length(job, texts.message, stored, warn);
    warnings += warn_about_pairing(job, texts.names, warn);
    return warnings;
}

namespace {

constexpr char not_created[] = "kestr does not create it";

std::string of_users(std::int32_t count) { return "the " + counted(count, "user", "users") + " of USERS.DAT"; }

// The user files missing beside the users that the other files show.
int warn_about_missing_user_files(const UserBase& users, Warnings& warn) {
    const MissingUserFiles& missing = users.missing;
    const std::int32_t supplements = missing.supplements ? 0 : users.supplement_records();
    int warnings = 0;
    auto told = [&](const std::string& text) {
        warn(text);
        ++warnings;
    };
    if (missing.users && (users.indexed_users_without_user_file > 0 || supplements > 0))
        told("USERS.DAT is missing, but USERS.IDX lists " +
             counted(users.indexed_users_without_user_file, "user", "users") + " and USERS.SUP holds " +
             counted(supplements, "record", "records") + ": no user is found and no user's counter raised, and " +
             not_created + "; restore it from a backup");
    if (users.user_count == 0) return warnings;
    if (missing.file_areas)
        told("FAREA.DAT is missing beside " + of_users(users.user_count) +
             ": USERS.SUP's records are taken to hold no file areas, and " + not_created +
             "; restore it from a backup");
    if (missing.supplements)
        told("USERS.SUP is missing beside " + of_users(users.user_count) + ": no recipient's count is raised, and " +
             not_created + "; restore it from a backup or run the board program's own user-base repair");
    if (missing.name_index)
        told("USERS.IDX is missing beside " + of_users(users.user_count) +
             ": no user is found by name, so their counters are not raised, and " + not_created +
             "; rebuild the board's user indexes with its maintenance program");
    if (missing.alias_index)
        told("ALIAS.IDX is missing beside " + of_users(users.user_count) + ": no user is found by alias, and " +
             not_created + "; rebuild the board's user indexes with its maintenance program");
    return warnings;
}

}  // namespace

int warn_about_user_base(const UserBase& users, Warnings& warn) {
    int warnings = warn_about_missing_user_files(users, warn);
    if (users.missing.users || users.missing.supplements) return warnings;
    const std::int32_t records = users.supplement_records();
    if (records <= users.user_count) return warnings;
    warn("USERS.SUP holds " + std::to_string(records) + " records of " + std::to_string(users.supplement_size) +
         " bytes for " + of_users(users.user_count) +
         ": FAREA.DAT's or MCONF.DAT's record count may no longer match USERS.SUP's layout, and then each "
         "recipient's count would be raised inside another user's record; check the user base with the board "
         "program's own user-base repair");
    return warnings + 1;
}

int warn_about_repeats(const std::vector<std::string>& stored_names, Warnings& warn) {
    std::map<std::string, std::size_t> seen;
    int warnings = 0;
    for (std::size_t i = 0; i < stored_names.size(); ++i) {
        if (++seen[stored_names[i]] != 2) continue;
        std::size_t times = 0;
        for (const std::string& name : stored_names) times += name == stored_names[i];
        warn(warn.show_stored(stored_names[i]) + " is listed " + std::to_string(times) +
             " times: kestr posts a copy for each");
        ++warnings;
    }
    return warnings;
}

std::string StoredTextDisplay::operator()(std::string_view stored) const {
    return shown_text(converter ? converter->to_utf8(stored) : std::string(stored), charset);
}

HeaderName as_header_to_name(const char* name) {
    MsgHeader header;
    header.set(MsgHeader::to_name, name);
    const std::string_view stored = header.get(MsgHeader::to_name);
    return {std::string(stored), crc32_text(stored)};
}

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
    StoredTextDisplay display{program.charset(), nullptr};
    if (plan.utf8) display.converter = std::make_unique<Cp437Converter>();
    Warnings warn(
        program, WarningsTo::reporter, [&](std::string_view stored) { return display(stored); },
        [](std::string_view raw) { return std::string(raw); });
    warn.keep_in(told);
    try {
        warn_about_texts(plan, warn);
    } catch (const Failure&) {}
    if (plan.recipients.count == 0) {
        warn(no_recipients_warning);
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
