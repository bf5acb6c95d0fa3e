// SPDX-License-Identifier: MIT
// The job file and the recipient list it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/display_filter.h"
#include "platform/console.h"

namespace corvale {

inline constexpr std::size_t file_name_size = 20;  // at most 19 characters
inline constexpr std::size_t subject_size = 81;    // at most 80 characters
inline constexpr std::size_t max_recipients = 81;
inline constexpr std::size_t recipient_name_size = 100;  // at most 99 characters
inline constexpr std::size_t names_word_width = 81;      // a names-file word

struct JobSpec {
    char message_file[file_name_size] = {};
    char names_file[file_name_size] = {};
    // 0 when the job gives none, or gives one beyond the signed 16-bit range,
    // so that the conference check refuses it.
    std::int16_t conference = 0;
    char subject[subject_size] = {};
    // The third word as the job file gives it, for the messages that name
    // the conference.
    char conference_word[file_name_size] = {};
};

struct RecipientTable {
    char names[max_recipients][recipient_name_size] = {};
    std::int16_t count = 0;
};

// How the job summary shows the job's words: kestr prints them byte for
// byte, as the board program does; the dry run through the display filter;
// kestr --quiet prints no summary.
enum class SummaryWords { exact, filtered, none };

// What becomes of a UTF-8 byte-order mark that the job file begins with:
// without --utf8 its bytes begin the first word, as the board program reads
// them; with --utf8 it is dropped, as a mark of the names and message files is.
enum class JobFileMark { read_as_text, dropped };

// Reads the job file, prints the job summary and reads the names file it
// names. Ends the run through the fatal reporter when either file cannot be
// opened, when a job word does not fit its field, or when the names file
// lists more recipients than the table holds.
// Filtered summary words are shown in the character set given. The summary
// goes to summary_output, the program's standard output; without one none
// is printed.
void read_job(const char* job_file_name, JobSpec& job, RecipientTable& recipients,
              SummaryWords words = SummaryWords::exact, JobFileMark mark = JobFileMark::read_as_text,
              TerminalCharset shown_in = TerminalCharset::ascii, platform::StandardOutput* summary_output = nullptr);

// Fills the table with one entry per pair of words of the names file.
void read_recipients(const char* names_file_name, RecipientTable& recipients);

// The conference number a job-file word gives: an optional sign and the
// leading digits; 0 without digits or beyond the signed 16-bit range.
std::int16_t parse_conference(const char* word);

// The conference as a message names it: the number when the job file's word
// is that number written plainly, else the word quoted with what it is read
// as ("general" (read as 0)).
std::string conference_as_written(std::string_view word, int conference);

// Removes leading and trailing space characters (20h only) in place.
void strip_spaces(char* text);

// Upper-cases the first letter of each space-separated word and lower-cases
// the rest, ASCII letters only. Returns text.
char* capitalize_words(char* text);

// A recipient entry as the run posts to it: spaces stripped, words
// capitalized, in place.
void normalise_recipient(char* entry);

}  // namespace corvale
