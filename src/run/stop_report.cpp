// SPDX-License-Identifier: MIT
#include "run/stop_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/display_filter.h"
#include "cli/failure_line.h"
#include "cli/report.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run/remedies.h"

namespace corvale {
namespace {

std::string normalised(const char* entry) {
    char name[recipient_name_size];
    std::snprintf(name, sizeof name, "%s", entry);
    normalise_recipient(name);
    return name;
}

// A word as the shell takes it back: quoted unless it is plain.
std::string shell_word(const std::string& word) {
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789._/:+-=,@%") == std::string::npos;
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// What a stop signal left undone by cutting short the copy's wait for a
// file: its counters from that file on, in the order a copy raises them.
std::string wait_left(const Failure& cut_wait) {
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

void RunProgress::watch_command(const char* job_file, bool utf8) {
    rerun_command_ = std::string(program_) + (utf8 ? " --utf8" : "") + " --skip-posted " +
                     (job_file[0] == '-' ? "-- " : "") + shell_word(job_file);
}

void RunProgress::watch_job(const JobSpec& job, const RecipientTable& recipients) {
    conference_ = job.conference;
    names_.clear();
    for (int i = 0; i < recipients.count; ++i) names_.push_back(normalised(recipients.names[i]));
}

PostingProgress& RunProgress::copy_begins(int index) {
    in_hand_ = index;
    in_hand_progress_ = {};
    return in_hand_progress_;
}

void RunProgress::copy_posted() {
    message_numbers_.push_back(in_hand_progress_.message_number);
    in_hand_progress_ = {};
}

void RunProgress::copy_skipped() {
    say(names_[static_cast<std::size_t>(in_hand_)] + " already holds this message (message " +
        std::to_string(in_hand_progress_.message_number) + "): skipped");
    copy_posted();
}

void RunProgress::say(const std::string& line) const { report_line(program_, line.c_str()); }

std::string RunProgress::posted_list() const {
    std::string list;
    for (std::size_t i = 0; i < message_numbers_.size(); ++i) {
        if (i > 0) list += ", ";
        list += names_[i] + " (message " + std::to_string(message_numbers_[i]) + ")";
    }
    return list;
}

void RunProgress::report_where_stopped() const {
    const int total = static_cast<int>(names_.size());
    const int posted = static_cast<int>(message_numbers_.size());
    say("the run stopped at recipient " + std::to_string(in_hand_ + 1) + " of " + std::to_string(total) + "; " +
        std::to_string(posted) + (posted == 1 ? " copy was" : " copies were") + " posted before it" +
        (posted > 0 ? ": " + posted_list() : std::string()));
    int first_not_posted = in_hand_;
    const std::string& in_hand = names_[static_cast<std::size_t>(in_hand_)];
    if (in_hand_progress_.header_written) {
        say(in_hand + " in hand: posted as message " + std::to_string(in_hand_progress_.message_number) +
            ", not all of its counters raised");
        ++first_not_posted;
    } else if (in_hand_progress_.text_written) {
        say(in_hand +
            " in hand: not posted (a text block it wrote may stay behind unreferenced; kestr-check on the "
            "rerun marks it if its copy is there)");
    } else {
        say(in_hand + " in hand: not posted");
    }
    if (first_not_posted >= total) {
        say("every recipient has a copy: nothing to rerun");
        return;
    }
    const int left = total - first_not_posted;
    if (!rerun_command_.empty())
        say("to finish the job, run the same command again with --skip-posted: " + rerun_command_);
    say(std::to_string(left) + (left == 1 ? " name" : " names") +
        " not yet posted, to be saved as the names file of a rerun:");
    for (int i = first_not_posted; i < total; ++i)
        std::fprintf(stderr, "%s\n", shown_text(names_[static_cast<std::size_t>(i)]).c_str());
}

bool RunProgress::every_copy_posted() const {
    return !names_.empty() && message_numbers_.size() == names_.size();
}

void RunProgress::report_signal_stop(int signal_number, const Failure* cut_wait) const {
    const std::string stopped = std::string("stopped by ") + platform::signal_name(signal_number);
    if (cut_wait != nullptr && in_hand_ >= 0) {
        say(stopped + " " + wait_left(*cut_wait));
        report_where_stopped();
        return;
    }
    if (every_copy_posted()) {
        say(stopped + " after the last copy: every recipient has a copy, nothing to rerun");
        return;
    }
    const bool posting_began = !message_numbers_.empty() || in_hand_progress_.started;
    if (!posting_began || in_hand_ < 0) {
        say(stopped + " before posting began: nothing was posted");
        return;
    }
    say(stopped);
    report_where_stopped();
}

void RunProgress::report_stop(const Failure& failure, const Board& board) const {
    char message[Failure::text_size];
    format_failure(failure, message, sizeof message);
    const std::size_t length = std::strlen(message);
    platform::console_write(message, length);  // standard output, as the board's program prints it
    // Most messages end without a line break; on a terminal the lines below
    // start on their own line.
    if (length > 0 && message[length - 1] != '\n') std::fputc('\n', stderr);
    say(failure_line(failure, failure_dos_path(failure, conference_, board)));
    const std::string remedy = remedy_for(failure, conference_, board);
    if (!remedy.empty()) say(remedy);
    const bool posting_began = !message_numbers_.empty() || in_hand_progress_.started;
    if (posting_began && in_hand_ >= 0) report_where_stopped();
}

}  // namespace corvale
