// SPDX-License-Identifier: MIT
// What a run tells a person when it stops: the failure's message on
// standard output as the board's program prints it, then on standard error
// the failure in words (its message, the host path, the system's reason),
// the line that says what to do and, once posting had begun, where the run
// stopped: one line for each name, "posted: NAME (message N)" or "not
// posted: NAME", and the command that finishes the job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bbsdata/failure.h"
#include "bbsdata/posting.h"
#include "cli/program_context.h"
#include "run/job.h"

namespace corvale {

class Board;
class RunReport;
class UserBase;

// The commands a stopped run gives back: the one that ran, and the same
// with --skip-posted, each as a shell takes it.
struct RunCommands {
    std::string plain;
    std::string skip_posted;
};

// The run's progress, as the report of a stopped run and the account of
// --report need it.
class RunProgress {
public:
    explicit RunProgress(const ProgramContext& program) : program_(program) {}

    // After the job is read: its conference and the recipients as the names
    // file gives them (copied now, before the run changes any entry).
    void watch_job(const JobSpec& job, const RecipientTable& recipients);
    // Once the job's texts are stored: the names as the headers will hold
    // them.
    void watch_stored_names(const RecipientTable& recipients);
    // The copy for recipient index (from 0) is in hand; posting fills in
    // how far it got.
    PostingProgress& copy_begins(int index);
    // That copy is posted.
    void copy_posted(bool in_user_base);
    // That recipient holds the message already (its number in the
    // progress): said on standard error, and no copy is posted.
    void copy_skipped(bool in_user_base);

    // Whether the user base holds each recipient, as far as it says; the
    // names posted keep what their own copy found.
    void look_up_users(const UserBase& users);

    int conference() const { return conference_; }
    bool job_read() const { return job_read_; }

    // The commands that finish the job; without them the report gives none.
    void watch_commands(const RunCommands& commands) { commands_ = commands; }

    // The end of a run that a stop signal ended: on standard error, the
    // signal, where the run stopped and how to finish the job. cut_wait is
    // the failure of a wait inside the copy in hand that the signal cut
    // short, when there was one: the report names what was left.
    void report_signal_stop(int signal_number, const Failure* cut_wait = nullptr) const;

    // Prints the failure's message, what to do about it and, once posting
    // began, where the run stopped.
    void report_stop(const Failure& failure, const Board& board) const;

    // Each recipient's outcome, for the account of the run.
    void fill_report(RunReport& report) const;

private:
    void say(const std::string& line) const;
    std::string listed_name(std::size_t index) const;
    void report_where_stopped(bool after_failure) const;
    bool every_copy_posted() const;
    bool posting_began() const;
    // Whether the copy in hand got as far as its header.
    bool in_hand_posted() const;
    std::size_t first_not_posted() const;

    const ProgramContext& program_;
    int conference_ = 0;
    bool job_read_ = false;
    std::vector<std::string> listed_;  // as the names file gives them
    std::vector<std::string> names_;   // the same, normalised
    std::vector<std::string> stored_;  // as the headers hold them
    // Of the recipients handled, in order: the message number of each copy,
    // whether it was posted before, and whether the user base holds them.
    std::vector<std::int32_t> message_numbers_;
    std::vector<bool> held_before_;
    std::vector<bool> in_user_base_;
    std::vector<std::optional<bool>> looked_up_;  // per recipient, once the user base was loaded
    std::optional<RunCommands> commands_;
    int in_hand_ = -1;
    PostingProgress in_hand_progress_;
};

}  // namespace corvale
