#include "run/stop_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/fatal.h"
#include "run/board_facts.h"
#include "run/remedies.h"

namespace corvale {
namespace {

struct Progress {
    const char* program = "kestr";
    int conference = 0;
    std::vector<std::string> names;          // as the names file gives them, normalised
    std::vector<std::int32_t> message_numbers;  // of the copies posted, in order
    int in_hand = -1;
    bool posting_began = false;  // by any copy
    bool in_hand_posting = false;
};

Progress progress;

std::string normalised(const char* entry) {
    char name[recipient_name_size];
    std::snprintf(name, sizeof name, "%s", entry);
    strip_spaces(name);
    capitalize_words(name);
    return name;
}

// The counters' files: a copy that stopped in one of them had its header
// written already (posting raises the counters after the header).
bool names_a_counter_file(std::string_view message) {
    for (const char* file : {"USERS.DAT", "USERS.SUP", "SYSDAT1.DAT"}) {
        const std::size_t at = message.rfind(file);
        if (at != std::string_view::npos && at + std::strlen(file) == message.size()) return true;
    }
    return false;
}

void say(const std::string& line) { std::fprintf(stderr, "%s: %s\n", progress.program, line.c_str()); }

std::string posted_list() {
    std::string list;
    for (std::size_t i = 0; i < progress.message_numbers.size(); ++i) {
        if (i > 0) list += ", ";
        list += progress.names[i] + " (message " + std::to_string(progress.message_numbers[i]) + ")";
    }
    return list;
}

// Where the run stopped, once posting had begun.
void report_where_stopped(std::string_view message) {
    const int total = static_cast<int>(progress.names.size());
    const int posted = static_cast<int>(progress.message_numbers.size());
    say("the run stopped at recipient " + std::to_string(progress.in_hand + 1) + " of " + std::to_string(total) +
        "; " + std::to_string(posted) + (posted == 1 ? " copy was" : " copies were") + " posted before it" +
        (posted > 0 ? ": " + posted_list() : std::string()));
    int first_not_posted = progress.in_hand;
    const std::string& in_hand = progress.names[static_cast<std::size_t>(progress.in_hand)];
    if (progress.in_hand_posting && names_a_counter_file(message)) {
        say(in_hand + " in hand: posted as message " + std::to_string(posted_message_number()) +
            ", not all of its counters raised");
        ++first_not_posted;
    } else if (progress.in_hand_posting) {
        say(in_hand + " in hand: not posted (a text block it wrote may stay behind unreferenced; kestr-check on the "
                      "rerun marks it if its copy is there)");
    } else {
        say(in_hand + " in hand: not posted");
    }
    if (first_not_posted >= total) {
        say("every recipient has a copy: nothing to rerun");
        return;
    }
    const int left = total - first_not_posted;
    say(std::to_string(left) + (left == 1 ? " name" : " names") +
        " not yet posted, to be saved as the names file of a rerun:");
    for (int i = first_not_posted; i < total; ++i)
        std::fprintf(stderr, "%s\n", progress.names[static_cast<std::size_t>(i)].c_str());
}

bool reporting = false;

void report_stop(const char* format, ...) {
    static char message[1024];  // static: a report needs no memory even when none is left
    va_list values;
    va_start(values, format);
    if (std::vsnprintf(message, sizeof message, format, values) < 0) message[0] = '\0';
    va_end(values);
    if (reporting) platform::exit_process(1);  // a failure while reporting one
    reporting = true;
    const std::size_t length = std::strlen(message);
    platform::console_write(message, length);  // standard output, as the board's program prints it
    // Most messages end without a line break; on a terminal the lines below
    // start on their own line.
    if (length > 0 && message[length - 1] != '\n') std::fputc('\n', stderr);
    const std::string remedy = remedy_for(message, progress.conference);
    if (!remedy.empty()) say(remedy);
    if (progress.posting_began && progress.in_hand >= 0) report_where_stopped(message);
    platform::exit_process(1);
}

}  // namespace

void install_stop_reporter(const char* program) {
    progress.program = program;
    fatal_hook = report_stop;
}

void watch_job(const JobSpec& job, const RecipientTable& recipients) {
    progress.conference = job.conference;
    progress.names.clear();
    for (int i = 0; i < recipients.count; ++i) progress.names.push_back(normalised(recipients.names[i]));
}

void note_copy_begins(int index) {
    progress.in_hand = index;
    progress.in_hand_posting = false;
}

void note_posting_begins() {
    progress.posting_began = true;
    progress.in_hand_posting = true;
}

void note_copy_posted(std::int32_t message_number) {
    progress.message_numbers.push_back(message_number);
    progress.in_hand_posting = false;
}

}  // namespace corvale
