// SPDX-License-Identifier: MIT
#include "run/job.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "bbsdata/failure.h"
#include "cli/display_filter.h"
#include "platform/console.h"
#include "platform/text_input.h"
#include "run/message_text.h"
#include "run/run_messages.h"

namespace corvale {

namespace {

using platform::TextInput;

// A job word is read into this much room so that a refused word can be
// named in the message; a word longer still is named by its start.
constexpr std::size_t job_word_scratch_width = 255;

// Reads the next word of the job file into field (file_name_size bytes).
// A missing word leaves the field empty; a word that does not fit is refused.
void read_job_word(TextInput& input, const char* job_file_name, char* field) {
    char word[job_word_scratch_width + 1] = {};
    if (input.read_word(word, job_word_scratch_width) < 0) {
        field[0] = '\0';
        return;
    }
    if (std::strlen(word) >= file_name_size || input.word_continues())
        throw Failure(FailureKind::job_word_too_long)
            .with_text(job_file_name)
            .with_detail(word)
            .with_numbers(file_name_size - 1);
    std::strcpy(field, word);
}

void read_subject(TextInput& input, char* subject) {
    subject[0] = '\0';
    input.skip_space();
    if (input.read_line(subject, static_cast<int>(subject_size)) == nullptr) subject[0] = '\0';
    chop_newline(subject);
}

// Reads one names-file word of at most names_word_width characters; the rest
// of a longer word is skipped so that the pairing of later words holds.
bool read_names_word(TextInput& input, char* word) {
    if (input.read_word(word, names_word_width) < 0) return false;
    if (input.word_continues()) input.skip_word();
    return true;
}

// first, one space, second, cut to what an entry holds.
void store_entry(char* entry, const char* first, const char* second) {
    std::size_t used = 0;
    auto append = [&](const char* text) {
        while (*text != '\0' && used + 1 < recipient_name_size) entry[used++] = *text++;
    };
    append(first);
    append(" ");
    append(second);
    entry[used] = '\0';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::int16_t parse_conference(const char* word) {
    while (platform::is_white_space(static_cast<unsigned char>(*word))) ++word;
    bool negative = false;
    if (*word == '+' || *word == '-') negative = *word++ == '-';
    // Beyond this magnitude the value is out of range whatever follows.
    constexpr long limit = -long{INT16_MIN};
    long magnitude = 0;
    for (; is_digit(*word); ++word) {
        magnitude = magnitude * 10 + (*word - '0');
        if (magnitude > limit) return 0;
    }
    const long value = negative ? -magnitude : magnitude;
    if (value > INT16_MAX || value < INT16_MIN) return 0;
    return static_cast<std::int16_t>(value);
}

std::string conference_as_written(std::string_view word, int conference) {
    const std::string number = std::to_string(conference);
    if (word == number) return number;
    // Built by appending, which GCC 12 leaves alone at -O3 (no false
    // -Wrestrict alarm).
    std::string quoted = "\"";
    return quoted.append(word).append("\" (read as ").append(number).append(")");
}

namespace {

void print_job_summary(const JobSpec& job, SummaryWords words, TerminalCharset shown_in,
                       platform::StandardOutput& output) {
    if (words == SummaryWords::exact) {
        output.printf(messages::job_summary, job.message_file, job.names_file, static_cast<int>(job.conference),
                      job.subject);
    } else if (words == SummaryWords::filtered) {
        output.printf(messages::job_summary, shown_text(job.message_file, shown_in).c_str(),
                      shown_text(job.names_file, shown_in).c_str(), static_cast<int>(job.conference),
                      shown_text(job.subject, shown_in).c_str());
    }
}

}  // namespace

void read_job(const char* job_file_name, JobSpec& job, RecipientTable& recipients, SummaryWords words, JobFileMark mark,
              TerminalCharset shown_in, platform::StandardOutput* summary_output) {
    platform::IoResult<std::unique_ptr<TextInput>> opened = TextInput::open(job_file_name);
    if (!opened) throw Failure(FailureKind::job_file_unopenable).with_text(job_file_name).because(opened.error().error);
    std::unique_ptr<TextInput> input = std::move(opened).value();
    if (mark == JobFileMark::dropped) input->skip_byte_order_mark();

    read_job_word(*input, job_file_name, job.message_file);
    read_job_word(*input, job_file_name, job.names_file);
    read_job_word(*input, job_file_name, job.conference_word);
    job.conference = parse_conference(job.conference_word);
    read_subject(*input, job.subject);
    // A read that failed is no end of the file: the job would be cut short.
    if (input->failed()) throw Failure(FailureKind::job_file_unopenable).with_text(job_file_name);
    input.reset();

    if (summary_output != nullptr) print_job_summary(job, words, shown_in, *summary_output);
    read_recipients(job.names_file, recipients);
}

void read_recipients(const char* names_file_name, RecipientTable& recipients) {
    recipients.count = 0;
    platform::IoResult<std::unique_ptr<TextInput>> opened = TextInput::open(names_file_name);
    if (!opened)
        throw Failure(FailureKind::names_file_unopenable).with_text(names_file_name).because(opened.error().error);
    std::unique_ptr<TextInput> input = std::move(opened).value();

    char first[names_word_width + 1];
    char second[names_word_width + 1];
    while (read_names_word(*input, first) && read_names_word(*input, second)) {
        if (static_cast<std::size_t>(recipients.count) == max_recipients)
            throw Failure(FailureKind::too_many_recipients).with_text(names_file_name).with_numbers(max_recipients);
        store_entry(recipients.names[recipients.count], first, second);
        ++recipients.count;
    }
    // Names read before a failed read are not the list: none is posted.
    if (input->failed()) throw Failure(FailureKind::names_file_unopenable).with_text(names_file_name);
}

void strip_spaces(char* text) {
    std::size_t leading = 0;
    while (text[leading] == ' ') ++leading;
    if (leading > 0) std::memmove(text, text + leading, std::strlen(text + leading) + 1);
    std::size_t length = std::strlen(text);
    while (length > 1 && text[length - 1] == ' ') text[--length] = '\0';
}

void normalise_recipient(char* entry) {
    strip_spaces(entry);
    capitalize_words(entry);
}

char* capitalize_words(char* text) {
    bool inside_word = false;
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == ' ') {
            inside_word = false;
        } else if (!inside_word) {
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
            inside_word = true;
        } else if (*c >= 'A' && *c <= 'Z') {
            *c = static_cast<char>(*c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace corvale
