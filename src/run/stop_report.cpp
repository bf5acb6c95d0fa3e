// SPDX-License-Identifier: MIT
#include "run/stop_report.h"

#include <cstdio>
#include <cstring>

#include "bbsdata/posted_copies.h"
#include "bbsdata/user_base.h"
#include "cli/display_filter.h"
#include "cli/failure_line.h"
#include "cli/program_context.h"
#include "cli/run_report.h"
#include "coding/crc32.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run/remedies.h"

namespace corvale {
namespace {

// Keeps track of how far a posting run has come and turns that into the lines a stopped run prints
// and the account it saves. The run feeds it in order: the job's names, the names as stored, then
// for each recipient copy_begins followed by copy_posted or copy_skipped. Finished copies gather
// in vectors whose index is the recipient's index, while the one copy under way lives in
// in_hand_progress_, which posting fills through a reference. The report functions are const and
// join the two: the vectors, then the copy in hand if its header was written, then the names left.
std::string normalised(const char* entry) {
    char name[recipient_name_size];
    std::snprintf(name, sizeof name, "%s", entry);
    normalise_recipient(name);
    return name;
}

// "1 copy", "2 names".
std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// A name's room on a line of the report: with its prefix and message
// number, no line passes 200 characters.
constexpr std::size_t longest_name_shown = 150;

// What a stop signal left undone by cutting short the copy's wait for a
// file: its counters from that file on, in the order a copy raises them.
std::string wait_left(const Failure& cut_wait) {
    // A copy raises its counters file by file, so the file waited for tells which remain: stopping
    // at users_dat leaves that file's counter and those of the two later ones, stopping at sysdat1
    // leaves the message total alone. A file outside these three gets the sentence without a list
    // of counters.
    const std::string waited_for =
        std::string("in the wait for ") + board_file_name(cut_wait.file) + ", which was left";
    switch (cut_wait.file) {
        case BoardFileId::users_dat:
            return waited_for +
                   ": the sender's messages posted, the recipient's messages waiting in the conference and the "
                   "system's message total were not raised";
        case BoardFileId::users_sup:
            return waited_for +
                   ": the recipient's messages waiting in the conference and the system's message total were not "
                   "raised";
        case BoardFileId::sysdat1:
            return waited_for + ": the system's message total was not raised";
        default:
            return waited_for;
    }
}

}  // namespace

void RunProgress::watch_job(const JobSpec& job, const RecipientTable& recipients) {
    conference_ = job.conference;
    job_read_ = true;
    listed_.clear();
    names_.clear();
    for (int i = 0; i < recipients.count; ++i) {
        listed_.emplace_back(recipients.names[i]);
        names_.push_back(normalised(recipients.names[i]));
    }
    // Until watch_stored_names runs, the normalised names stand in, so stored_ has an entry for
    // each recipient and fill_report can index it.
    stored_ = names_;
}

void RunProgress::watch_stored_names(const RecipientTable& recipients) {
    stored_.clear();
    for (int i = 0; i < recipients.count; ++i)
        stored_.push_back(PostedCopies::stored_recipient(normalised(recipients.names[i]).c_str()));
}

void RunProgress::look_up_users(const UserBase& users) {
    // Looks up the stored form of each name, so the stored names must be set first. Before this
    // call looked_up_ is empty, which fill_report takes as nothing known.
    looked_up_.assign(stored_.size(), std::nullopt);
    for (std::size_t i = 0; i < stored_.size(); ++i) looked_up_[i] = users.find_user(crc32_text(stored_[i])) != -1;
}

// The reference stays bound to the member, and the next copy_begins, copy_posted or copy_skipped
// resets what it shows.
PostingProgress& RunProgress::copy_begins(int index) {
    in_hand_ = index;
    in_hand_progress_ = {};
    return in_hand_progress_;
}

void RunProgress::copy_posted(bool in_user_base) {
    // The three vectors grow together, one entry for each recipient handled, so copies must be
    // finished in table order without gaps. The number is taken before the reset below; without
    // that reset the copy would count twice, once here and once as the copy in hand.
    message_numbers_.push_back(in_hand_progress_.message_number);
    held_before_.push_back(false);
    in_user_base_.push_back(in_user_base);
    in_hand_progress_ = {};
}

void RunProgress::copy_skipped(bool in_user_base) {
    // Said before copy_posted, which clears the message number this line needs. The entry it adds
    // is then turned into one held before.
    say(names_[static_cast<std::size_t>(in_hand_)] + " already holds this message (message " +
        std::to_string(in_hand_progress_.message_number) + "): skipped");
    copy_posted(in_user_base);
    held_before_.back() = true;
}

void RunProgress::say(const std::string& line) const { program_.report_line(line.c_str()); }

// As the terminal shows it, cut where it would pass its room.
std::string RunProgress::listed_name(std::size_t index) const {
    std::string shown = program_.shown(names_[index]);
    if (shown.size() <= longest_name_shown) return shown;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no character
    // is split. If a character fills bytes 149 to 151, byte 150 is a continuation, the cut moves
    // to 149 and the whole character goes.
    std::size_t cut = longest_name_shown;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    return shown.substr(0, cut) + "...";
}

bool RunProgress::posting_began() const { return !message_numbers_.empty() || in_hand_progress_.started; }

// The header decides whether a copy counts as posted, even if its index entry or counters are
// still to come.
bool RunProgress::in_hand_posted() const { return in_hand_ >= 0 && in_hand_progress_.header_written; }

std::size_t RunProgress::first_not_posted() const {
    // Needs a copy in hand, since -1 would turn into a huge index. With index 2 in hand this gives
    // 3 once its header is written, and 2 before that.
    return static_cast<std::size_t>(in_hand_) + (in_hand_posted() ? 1 : 0);
}

// Callers make sure that in_hand_ is not negative.
void RunProgress::report_where_stopped(bool after_failure) const {
    const std::size_t total = names_.size();
    const std::size_t in_hand = static_cast<std::size_t>(in_hand_);
    const std::string stopped_at =
        "the run stopped at recipient " + std::to_string(in_hand + 1) + " of " + std::to_string(total);
    const std::string stray_block =
        "the copy in hand may have left a text block behind unreferenced; kestr-check on the rerun marks it if "
        "its copy is there";
    // With no copy on the board there is nothing to skip, so the plain command is given.
    if (message_numbers_.empty() && !in_hand_posted()) {
        say(stopped_at + " with nothing posted" +
            (commands_ ? "; to post the job, run the same command again: " + commands_->plain : std::string()));
        if (in_hand_progress_.text_written) say(stray_block);
        return;
    }
    // Example: of 5 names, one was posted, one was held before, and the third is in hand with its
    // header written. That gives 2 posted, 1 already posted and 5 - 3 = 2 names not posted.
    std::size_t posted = in_hand_posted() ? 1 : 0;
    std::size_t held_before = 0;
    for (bool before : held_before_) ++(before ? held_before : posted);
    const std::size_t left = total - first_not_posted();
    say(stopped_at + ": " + counted(posted, "copy", "copies") + " posted, " +
        (held_before > 0 ? std::to_string(held_before) + " already posted, " : std::string()) +
        counted(left, "name", "names") + " not posted");
    for (std::size_t i = 0; i < message_numbers_.size(); ++i)
        say(std::string(held_before_[i] ? "already posted: " : "posted: ") + listed_name(i) + " (message " +
            std::to_string(message_numbers_[i]) + ")");
    const std::string number = std::to_string(in_hand_progress_.message_number);
    // A copy whose index entry is missing is completed, counters and all, by
    // the rerun; one cut among its counters stays short.
    const bool index_left = in_hand_posted() && !in_hand_progress_.index_written;
    if (in_hand_posted()) {
        say("posted: " + listed_name(in_hand) + " (message " + number + ")");
        say(listed_name(in_hand) + "'s copy, message " + number +
            (index_left ? ", is posted, but its index entry and counters are not yet written"
                        : ", is posted, but not all of its counters were raised"));
    }
    for (std::size_t i = first_not_posted(); i < total; ++i) say("not posted: " + listed_name(i));
    if (!in_hand_posted() && in_hand_progress_.text_written) say(stray_block);
    // No name is left here, yet a rerun is still needed to write the last copy's index entry and
    // counters, so this comes before the general case of nothing left.
    if (left == 0 && index_left && commands_) {
        say("to complete message " + number +
            ", run the same command again with --skip-posted: " + commands_->skip_posted);
        return;
    }
    // After a failure its remedy has said what to do: nothing here says
    // otherwise.
    if (left == 0) {
        say(after_failure ? "every recipient has a copy" : "every recipient has a copy: nothing to rerun");
        return;
    }
    if (commands_) say("to finish the job, run the same command again with --skip-posted: " + commands_->skip_posted);
}

// The test for names keeps a run that has read no job from passing as complete, as 0 would equal
// 0.
bool RunProgress::every_copy_posted() const { return !names_.empty() && message_numbers_.size() == names_.size(); }

void RunProgress::report_signal_stop(int signal_number, const Failure* cut_wait) const {
    const std::string stopped = std::string("stopped by ") + platform::signal_name(signal_number);
    // A cut wait comes first because its copy may already have its header; the line on the
    // counters left must precede the list of names.
    if (cut_wait != nullptr && in_hand_ >= 0) {
        say(stopped + " " + wait_left(*cut_wait));
        report_where_stopped(false);
        return;
    }
    if (every_copy_posted()) {
        say(stopped + " after the last copy: every recipient has a copy, nothing to rerun");
        return;
    }
    if (!posting_began() || in_hand_ < 0) {
        say(stopped + " before posting began: nothing was posted");
        return;
    }
    say(stopped);
    report_where_stopped(false);
}

void RunProgress::report_stop(const Failure& failure, const Board& board) const {
    // The message is formatted once and its last character decides whether the terminal needs a
    // line break before the lines on standard error.
    char message[Failure::text_size];
    format_failure(failure, message, sizeof message);
    const std::size_t length = std::strlen(message);
    program_.output().write(message, length);  // standard output, as the board's program prints it
    // Most messages end without a line break; on a terminal the lines below
    // start on their own line.
    if (length > 0 && message[length - 1] != '\n') platform::console_error_printf("\n");
    // A failure about no board file and one whose path is not yet known both become an empty path
    // here.
    say(failure_line(failure, failure_dos_path(failure, conference_, board).value_or("")));
    const std::string remedy = remedy_for(failure, conference_, board);
    if (!remedy.empty()) say(remedy);
    if (posting_began() && in_hand_ >= 0) report_where_stopped(true);
}

void RunProgress::fill_report(RunReport& report) const {
    report.recipients.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        RecipientAccount recipient;
        recipient.listed = listed_[i];
        recipient.stored = stored_[i];
        // The early look-up is only a first answer; for a finished copy the value found while
        // posting replaces it below.
        if (i < looked_up_.size()) recipient.in_user_base = looked_up_[i];
        if (i < message_numbers_.size()) {
            recipient.outcome = held_before_[i] ? RecipientOutcome::already_posted : RecipientOutcome::posted;
            recipient.message_number = message_numbers_[i];
            recipient.in_user_base = in_user_base_[i];
        } else if (static_cast<int>(i) == in_hand_ && in_hand_posted()) {
            // The copy in hand is not in the vectors yet, but with its header written it counts as
            // posted, as in the printed report. Recipients beyond it keep the default outcome.
            recipient.outcome = RecipientOutcome::posted;
            recipient.message_number = in_hand_progress_.message_number;
        }
        report.recipients.push_back(recipient);
    }
}

}  // namespace corvale
