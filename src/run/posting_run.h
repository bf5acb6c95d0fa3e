// SPDX-License-Identifier: MIT
// The posting run: banner, job, then one copy per recipient.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "bbsdata/posted_copies.h"
#include "bbsdata/posting.h"
#include "run/job.h"
#include "run/message_text.h"
#include "run/stop_report.h"
#include "run/stored_text.h"

namespace corvale {

class Board;
class RunReport;

inline constexpr std::size_t job_file_name_size = 82;  // at most 81 characters
inline constexpr std::size_t work_buffer_size = 40000;

// The three buffers a copy works in; one set serves every copy of a run.
struct WorkBuffers {
    std::unique_ptr<MessageText> message;
    std::unique_ptr<unsigned char[]> packed_buffer;
    std::unique_ptr<unsigned char[]> coder_work_area;
};

// Obtains the three buffers; ends the run with "Not enough memory!" when the
// heap cannot give them.
WorkBuffers obtain_work_buffers();

// The copies of the job's message in its conference, as the posting sees
// them inside the conference's lock: made known at the first recipient,
// once the board is, and asked by every copy whether an index entry it had
// to rebuild belonged to a copy of this job. With skip_held (kestr
// --skip-posted) the search is brought up to date there before each copy,
// and a recipient who holds one gets none.
struct JobCopies {
    std::optional<PostedCopies> copies;
    bool skip_held = false;
};

// What became of one recipient's copy.
struct CopyResult {
    bool posted = false;        // false: it held the message already
    bool in_user_base = false;  // the user base holds the recipient
};

// Everything one recipient gets, from normalising its entry (in place) to
// the line that reports the copy sent (none when quiet).
// The first copy of a run also tells on standard error when the board takes
// no region locks. progress follows the posting's steps. A recipient who
// holds the message already, when job_copies skips them, gets none: not
// posted, with progress.message_number the copy held.
CopyResult send_copy(Board& board, const JobSpec& job, char* recipient, TextStore& text, WorkBuffers& buffers,
                     bool first_copy, PostingProgress& progress, JobCopies& job_copies, bool quiet = false);

// What the run has read when its first copy is about to be posted.
struct PostingPlan {
    const char* job_file_name;
    const JobSpec& job;
    const RecipientTable& recipients;  // as the names file gives them, not yet normalised
    TextStore& text;
    bool utf8;
    bool skip_posted;  // a name listed again then gets no second copy
};

// Called once the job is read, before the first copy (also when there is
// none); false ends the run there with exit code 1, nothing written. kestr
// gives its warnings here. A Failure it throws ends the run as the run's own.
using BeforeFirstCopy = std::function<bool(const PostingPlan&)>;

// How kestr's command line asks the run to go.
struct RunOptions {
    // The job file as given; none: the banner and the board's own usage
    // text. text.program is the program that runs it, and reports.
    const char* job_file = nullptr;
    TextOptions text{};
    bool skip_posted = false;  // recipients who hold the job's message already are skipped
    bool quiet = false;        // no banner, job summary or "Message Send to" lines
    // The commands a stopped run gives back; none when not known.
    std::optional<RunCommands> commands;
    // Filled in with the run's account when it ends; none: no account.
    RunReport* report = nullptr;
};

// The whole run; returns its exit code. A failure ends it with the report
// of where it stopped and exit code 1.
int run_posting(const RunOptions& options, const BeforeFirstCopy& before_first_copy = {});

}  // namespace corvale
