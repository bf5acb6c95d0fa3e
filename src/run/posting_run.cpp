// SPDX-License-Identifier: MIT
#include "run/posting_run.h"

#include <cstring>
#include <new>

#include "bbsdata/board.h"
#include "bbsdata/failure.h"
#include "cli/exit_codes.h"
#include "cli/report.h"
#include "platform/board_file_system.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run/run_messages.h"
#include "run/stop_report.h"

namespace corvale {

namespace {

void print_banner() {
    platform::clear_screen();
    platform::console_print(messages::banner);
    platform::console_print(messages::reading_files);
}

// The job file name as the run keeps it; a longer name is refused.
void take_job_file_name(const char* argument, char* name) {
    if (std::strlen(argument) >= job_file_name_size)
        throw Failure(FailureKind::job_file_name_too_long).with_text(argument).with_numbers(job_file_name_size - 1);
    std::strcpy(name, argument);
}

// A board on a network or FUSE file system is an ordinary set-up: the run
// only says whether the clients' caches are known to be safe for several
// machines.
void tell_of_network_share(const char* bbs_dir) {
    const platform::BoardFileSystem shared = platform::board_file_system(bbs_dir);
    if (shared.caches == platform::ClientCaches::local) return;
    const bool safe = shared.caches == platform::ClientCaches::safe;
    report("kestr", safe ? messages::network_caches_safe : messages::network_caches_unknown, bbs_dir,
           shared.type.c_str());
}

// The board files of one copy, read afresh for every recipient so that what
// other nodes changed in between is seen.
void prepare_board(Board& board, const JobSpec& job, bool first_copy) {
    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    board.load_user_base();
    if (first_copy && !board.locks_work())
        report("kestr", messages::no_region_locks, board.place.bbs_dir);
    if (first_copy) tell_of_network_share(board.place.bbs_dir);
    if (job.conference < 1 || job.conference > board.users.conference_count)
        throw Failure(FailureKind::invalid_conference);
}

void post_to_board(Board& board, const JobSpec& job, const char* recipient, WorkBuffers& buffers,
                   PostingProgress& progress) {
    post_message(board, recipient, buffers.message->text, buffers.message->length, job.conference, job.subject,
                 buffers.packed_buffer.get(), buffers.coder_work_area.get(), &progress);
}

int run_job(int argc, const char* const* argv, TextStore& text, bool utf8, Board& board, RunProgress& progress,
            bool skip_posted, const BeforeFirstCopy& before_first_copy) {
    print_banner();
    // The first look at the local time reads the time zone's file: done
    // now, not in the first copy's conference lock.
    platform::local_now();
    if (argc < 2) {
        platform::console_print(messages::usage);
        return exit_success;
    }
    char job_file_name[job_file_name_size];
    take_job_file_name(argv[1], job_file_name);

    JobSpec job;
    RecipientTable recipients;
    read_job(job_file_name, job, recipients);
    progress.watch_job(job, recipients);
    text.store_job_texts(job, recipients);
    if (before_first_copy && !before_first_copy(PostingPlan{job_file_name, job, recipients, text, utf8, skip_posted}))
        return exit_problem;
    if (recipients.count == 0) return exit_success;
    // One set of work buffers serves every copy, so that the heap does not
    // grow and shrink again for each.
    WorkBuffers buffers = obtain_work_buffers();
    SkipPosted skip;
    // A stop signal ends the run between copies; one that comes while a
    // copy is written waits for its end.
    for (int i = 0; i < recipients.count; ++i) {
        PostingProgress& copy = progress.copy_begins(i);
        platform::stop_if_requested();
        if (send_copy(board, job, recipients.names[i], text, buffers, i == 0, copy, skip_posted ? &skip : nullptr))
            progress.copy_posted();
        else
            progress.copy_skipped();
    }
    platform::stop_if_requested();
    return exit_success;
}

}  // namespace

WorkBuffers obtain_work_buffers() {
    WorkBuffers buffers;
    buffers.message.reset(new (std::nothrow) MessageText);
    buffers.packed_buffer.reset(new (std::nothrow) unsigned char[packed_buffer_size]);
    buffers.coder_work_area.reset(new (std::nothrow) unsigned char[work_buffer_size]);
    if (!buffers.message || !buffers.packed_buffer || !buffers.coder_work_area)
        throw Failure(FailureKind::not_enough_memory);
    return buffers;
}

bool send_copy(Board& board, const JobSpec& job, char* recipient, TextStore& text, WorkBuffers& buffers,
               bool first_copy, PostingProgress& progress, SkipPosted* skip) {
    normalise_recipient(recipient);
    prepare_board(board, job, first_copy);
    text.build_stored_message_text(job.message_file, *buffers.message);
    const std::string stored = PostedCopies::stored_recipient(recipient);
    if (skip != nullptr) {
        if (!skip->copies)
            skip->copies = PostedCopies::of_job(board, job.conference, job.subject, buffers.message->text,
                                                buffers.message->length);
        const std::int32_t held = skip->copies->copy_for(stored);
        if (held != -1) {
            board.close_board_files();
            progress.message_number = held;
            return false;
        }
    }
    post_to_board(board, job, recipient, buffers, progress);
    board.close_board_files();
    if (skip != nullptr) skip->copies->add_copy(stored, progress.message_number);
    platform::console_printf(messages::message_sent, recipient);
    return true;
}

// Memory that runs out anywhere, in a table's allocation or deep in a path's
// resolution, ends the run with the one message for it. A failure unwinds
// the run, letting go of every lock and file on its way, to here, where what
// is known of the run tells the person where it stopped.
// A stop signal ends it with exit code 128 plus the signal's number, after
// the report of where it stopped; so does one that cut short a wait inside
// the copy in hand.
int run_posting(int argc, const char* const* argv, const TextOptions& options, bool skip_posted,
                const BeforeFirstCopy& before_first_copy) {
    platform::catch_stop_signals();
    Board board;
    RunProgress progress(options.program);
    TextStore text(options);
    if (argc >= 2) progress.watch_command(argv[1], options.utf8);
    try {
        return run_job(argc, argv, text, options.utf8, board, progress, skip_posted, before_first_copy);
    } catch (const Failure& failure) {
        if (failure.cause != FailureCause::stopped_by_signal) {
            progress.report_stop(failure, board);
            return exit_problem;
        }
        progress.report_signal_stop(platform::stop_signal(), &failure);
        return 128 + platform::stop_signal();
    } catch (const platform::StopRequested& stop) {
        progress.report_signal_stop(stop.signal_number);
        return 128 + stop.signal_number;
    } catch (const std::bad_alloc&) {
        progress.report_stop(Failure(FailureKind::not_enough_memory), board);
    }
    return exit_problem;
}

}  // namespace corvale
