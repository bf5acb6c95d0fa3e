// SPDX-License-Identifier: MIT
// What a run tells a person when it stops: the failure's message on
// standard output as the board's program prints it, then on standard error
// the failure in words (its message, the host path, the system's reason),
// the line that says what to do and, once posting had begun, where the run
// stopped: the copies posted, the one in hand, the names left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbsdata/failure.h"
#include "bbsdata/posting.h"
#include "run/job.h"

namespace corvale {

class Board;

// The run's progress, as the report of a stopped run needs it.
class RunProgress {
public:
    explicit RunProgress(const char* program) : program_(program) {}

    // After the job is read: its conference and the recipients as the names
    // file gives them (copied now, before the run changes any entry).
    void watch_job(const JobSpec& job, const RecipientTable& recipients);
    // The copy for recipient index (from 0) is in hand; posting fills in
    // how far it got.
    PostingProgress& copy_begins(int index);
    // That copy is posted.
    void copy_posted();
    // That recipient holds the message already (its number in the
    // progress): said on standard error, and no copy is posted.
    void copy_skipped();

    int conference() const { return conference_; }

    // The command that finishes the job: the run's own, with --skip-posted.
    void watch_command(const char* job_file, bool utf8);

    // The end of a run that a stop signal ended: on standard error, the
    // signal, where the run stopped and how to finish the job. cut_wait is
    // the failure of a wait inside the copy in hand that the signal cut
    // short, when there was one: the report names what was left.
    void report_signal_stop(int signal_number, const Failure* cut_wait = nullptr) const;

    // Prints the failure's message, what to do about it and, once posting
    // began, where the run stopped.
    void report_stop(const Failure& failure, const Board& board) const;

private:
    void say(const std::string& line) const;
    std::string posted_list() const;
    void report_where_stopped() const;
    bool every_copy_posted() const;

    const char* program_;
    int conference_ = 0;
    std::vector<std::string> names_;             // as the names file gives them, normalised
    std::vector<std::int32_t> message_numbers_;  // of the copies posted, in order
    std::string rerun_command_;
    int in_hand_ = -1;
    PostingProgress in_hand_progress_;
};

}  // namespace corvale
