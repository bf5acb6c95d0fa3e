// SPDX-License-Identifier: MIT
#include "run/posting_run.h"

#include <cstring>
#include <new>

#include "bbsdata/board.h"
#include "bbsdata/failure.h"
#include "cli/exit_codes.h"
#include "cli/program_context.h"
#include "cli/run_report.h"
#include "coding/crc32.h"
#include "platform/board_file_system.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/signals.h"
#include "run/remedies.h"
#include "run/run_messages.h"
#include "run/stop_report.h"

namespace corvale {

namespace {

void print_banner(platform::StandardOutput& output) {
    output.clear_screen();
    output.print(messages::banner);
    output.print(messages::reading_files);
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
void tell_of_network_share(const ProgramContext& program, const char* bbs_dir) {
    const platform::BoardFileSystem shared = platform::board_file_system(bbs_dir);
    if (shared.caches == platform::ClientCaches::local) return;
    const bool safe = shared.caches == platform::ClientCaches::safe;
    program.report(safe ? messages::network_caches_safe : messages::network_caches_unknown, bbs_dir,
                   shared.type.c_str());
}

// The board files of one copy, read afresh for every recipient so that what
// other nodes changed in between is seen.
void prepare_board(Board& board, const JobSpec& job, bool first_copy, const ProgramContext& program) {
    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    board.load_user_base();
    if (first_copy && !board.locks_work()) program.report(messages::no_region_locks, board.place.bbs_dir);
    if (first_copy) tell_of_network_share(program, board.place.bbs_dir);
    if (job.conference < 1 || job.conference > board.users.conference_count)
        throw Failure(FailureKind::invalid_conference).with_text(job.conference_word);
}

bool post_to_board(Board& board, const JobSpec& job, const char* recipient, WorkBuffers& buffers,
                   PostingProgress& progress, JobCopies& job_copies) {
    if (!job_copies.copies)
        job_copies.copies = PostedCopies::for_job(board, job.subject, buffers.message->text, buffers.message->length);
    return post_message(board, recipient, buffers.message->text, buffers.message->length, job.conference, job.subject,
                        buffers.packed_buffer.get(), buffers.coder_work_area.get(), &progress, &*job_copies.copies,
                        job_copies.skip_held) == PostingOutcome::posted;
}

int run_job(TextStore& text, const RunOptions& settings, Board& board, RunProgress& progress,
            const BeforeFirstCopy& before_first_copy) {
    platform::StandardOutput& output = text.program().output();
    if (!settings.quiet) print_banner(output);
    // The first look at the local time reads the time zone's file: done
    // now, not in the first copy's conference lock.
    platform::local_now();
    if (settings.job_file == nullptr) {
        output.print(messages::usage);
        return exit_success;
    }
    char job_file_name[job_file_name_size];
    take_job_file_name(settings.job_file, job_file_name);

    JobSpec job;
    RecipientTable recipients;
    read_job(job_file_name, job, recipients, settings.quiet ? SummaryWords::none : SummaryWords::exact,
             settings.text.utf8 ? JobFileMark::dropped : JobFileMark::read_as_text, TerminalCharset::ascii, &output);
    progress.watch_job(job, recipients);
    text.store_job_texts(job, recipients);
    progress.watch_stored_names(recipients);
    const bool utf8 = settings.text.utf8;
    const PostingPlan plan{job_file_name, job, recipients, text, utf8, settings.skip_posted};
    if (before_first_copy && !before_first_copy(plan)) {
        if (settings.report != nullptr) settings.report->outcome = RunOutcome::refused;
        return exit_problem;
    }
    if (recipients.count == 0) {
        if (settings.report != nullptr) settings.report->outcome = RunOutcome::nothing_to_post;
        return exit_success;
    }
    // One set of work buffers serves every copy, so that the heap does not
    // grow and shrink again for each.
    WorkBuffers buffers = obtain_work_buffers();
    JobCopies job_copies;
    job_copies.skip_held = settings.skip_posted;
    // A stop signal ends the run between copies; one that comes while a
    // copy is written waits for its end.
    for (int i = 0; i < recipients.count; ++i) {
        PostingProgress& copy = progress.copy_begins(i);
        platform::stop_if_requested();
        const CopyResult result =
            send_copy(board, job, recipients.names[i], text, buffers, i == 0, copy, job_copies, settings.quiet);
        if (result.posted)
            progress.copy_posted(result.in_user_base);
        else
            progress.copy_skipped(result.in_user_base);
    }
    platform::stop_if_requested();
    return exit_success;
}

// What the run knew when it ended, for its account.
void fill_report(RunReport& report, const RunProgress& progress, const Board& board, bool utf8) {
    progress.fill_report(report);
    report.listed_is_utf8 = utf8;
    if (progress.job_read()) report.conference = progress.conference();
    if (board.place.bbs_dir[0] != '\0') report.main_directory = board.place.bbs_dir;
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

CopyResult send_copy(Board& board, const JobSpec& job, char* recipient, TextStore& text, WorkBuffers& buffers,
                     bool first_copy, PostingProgress& progress, JobCopies& job_copies, bool quiet) {
    normalise_recipient(recipient);
    prepare_board(board, job, first_copy, text.program());
    text.build_stored_message_text(job.message_file, *buffers.message);
    CopyResult result;
    result.in_user_base = board.users.find_user(crc32_text(PostedCopies::stored_recipient(recipient))) != -1;
    result.posted = post_to_board(board, job, recipient, buffers, progress, job_copies);
    board.close_board_files();
    if (result.posted && !quiet) text.program().output().printf(messages::message_sent, recipient);
    return result;
}

// Memory that runs out anywhere, in a table's allocation or deep in a path's
// resolution, ends the run with the one message for it. A failure unwinds
// the run, letting go of every lock and file on its way, to here, where what
// is known of the run tells the person where it stopped.
// A stop signal ends it with exit code 128 plus the signal's number, after
// the report of where it stopped; so does one that cut short a wait inside
// the copy in hand.
int run_posting(const RunOptions& settings, const BeforeFirstCopy& before_first_copy) {
    platform::catch_stop_signals();
    Board board;
    board.place.access.set_wait_notices(settings.text.program->wait_notices());
    RunProgress progress(*settings.text.program);
    TextStore text(settings.text);
    if (settings.commands) progress.watch_commands(*settings.commands);
    RunReport* report = settings.report;
    int exit_code = exit_problem;
    try {
        exit_code = run_job(text, settings, board, progress, before_first_copy);
    } catch (const Failure& failure) {
        if (failure.cause != FailureCause::stopped_by_signal) {
            progress.report_stop(failure, board);
            if (report != nullptr) {
                report->outcome = RunOutcome::stopped;
                report->take_failure(failure, failure_dos_path(failure, progress.conference(), board).value_or(""));
            }
        } else {
            const int signal_number = platform::stop_signal();
            progress.report_signal_stop(signal_number, &failure);
            exit_code = 128 + signal_number;
            if (report != nullptr) {
                report->outcome = RunOutcome::signal;
                report->signal_number = signal_number;
            }
        }
    } catch (const platform::StopRequested& stop) {
        progress.report_signal_stop(stop.signal_number);
        exit_code = 128 + stop.signal_number;
        if (report != nullptr) {
            report->outcome = RunOutcome::signal;
            report->signal_number = stop.signal_number;
        }
    } catch (const std::bad_alloc&) {
        const Failure failure(FailureKind::not_enough_memory);
        progress.report_stop(failure, board);
        if (report != nullptr) {
            report->outcome = RunOutcome::stopped;
            report->take_failure(failure, {});
        }
    }
    if (report != nullptr) {
        // A run stopped in its first copy still tells whom the user base
        // holds, when it got as far as loading it.
        if (board.users.user_count > 0 && progress.job_read()) progress.look_up_users(board.users);
        fill_report(*report, progress, board, settings.text.utf8);
    }
    return exit_code;
}

}  // namespace corvale
