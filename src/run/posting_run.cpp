#include "run/posting_run.h"

#include <cstring>
#include <new>

#include "bbsdata/board_messages.h"
#include "bbsdata/posting.h"
#include "bbsdata/system_files.h"
#include "bbsdata/user_base.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "run/board_facts.h"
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
        fatal(messages::job_file_name_too_long, argument);
    std::strcpy(name, argument);
}

// The board files of one copy, read afresh for every recipient so that what
// other nodes changed in between is seen.
void prepare_board(const JobSpec& job) {
    read_sysdat2();
    take_bbs_dir();
    use_board_permissions_for_new_files();
    load_user_base();
    if (job.conference < 1 || job.conference > conference_count) fatal("%s", messages::invalid_conference);
}

void post_to_board(const JobSpec& job, const char* recipient, WorkBuffers& buffers) {
    post_message(recipient, buffers.message->text, buffers.message->length, job.conference, job.subject,
                 buffers.packed_buffer.get(), buffers.coder_work_area.get());
}

void normalise_recipient(char* recipient) {
    strip_spaces(recipient);
    capitalize_words(recipient);
}

}  // namespace

WorkBuffers obtain_work_buffers() {
    WorkBuffers buffers;
    buffers.message.reset(new (std::nothrow) MessageText);
    buffers.packed_buffer.reset(new (std::nothrow) unsigned char[packed_buffer_size]);
    buffers.coder_work_area.reset(new (std::nothrow) unsigned char[work_buffer_size]);
    if (!buffers.message || !buffers.packed_buffer || !buffers.coder_work_area)
        fatal("%s", board_messages::not_enough_memory);
    return buffers;
}

void send_copy(const JobSpec& job, char* recipient, const TextOptions& text) {
    normalise_recipient(recipient);
    prepare_board(job);
    {
        WorkBuffers buffers = obtain_work_buffers();
        build_stored_message_text(text, job.message_file, *buffers.message);
        note_posting_begins();
        post_to_board(job, recipient, buffers);
        close_board_files();
    }
    platform::console_printf(messages::message_sent, recipient);
}

int run_posting(int argc, const char* const* argv, const TextOptions& text) {
    print_banner();
    if (argc < 2) {
        platform::console_print(messages::usage);
        return 0;
    }
    char job_file_name[job_file_name_size];
    take_job_file_name(argv[1], job_file_name);

    JobSpec job;
    RecipientTable recipients;
    read_job(job_file_name, job, recipients);
    watch_job(job, recipients);
    store_job_texts(text, job, recipients);
    for (int i = 0; i < recipients.count; ++i) {
        note_copy_begins(i);
        send_copy(job, recipients.names[i], text);
        note_copy_posted(posted_message_number());
    }
    return 0;
}

}  // namespace corvale
