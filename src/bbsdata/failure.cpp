// SPDX-License-Identifier: MIT
#include "bbsdata/failure.h"

#include <cstdio>
#include <cstring>

namespace corvale {
namespace {

// Carries the details of a failure from the place that finds it to the text a user reads. The
// setters return the failure itself, so one can be built and thrown in a single expression, and
// texts are cut to fit their fixed fields, NUL included. format_failure later chooses the sentence
// by kind and fills in the numbers, the texts or the name of the board file. What each number
// means depends on the kind alone, so whoever sets them and the matching case must agree on their
// order.
void copy_cut(char* field, std::size_t size, std::string_view value) {
    const std::size_t length = value.size() < size ? value.size() : size - 1;
    std::memcpy(field, value.data(), length);
    field[length] = '\0';
}

}  // namespace

// The three conference files get a general name, because the id does not say which conference is
// meant. The switch has no default label, so a compiler that warns of unhandled enumerators can
// point out a new id that has no name here.
const char* board_file_name(BoardFileId file) {
    switch (file) {
        case BoardFileId::none:
            return "";
        case BoardFileId::sysdat1:
            return "SYSDAT1.DAT";
        case BoardFileId::sysdat2:
            return "SYSDAT2.DAT";
        case BoardFileId::node:
            return "NODE.DAT";
        case BoardFileId::doors:
            return "DOORS.TMP";
        case BoardFileId::mconf:
            return "MCONF.DAT";
        case BoardFileId::farea:
            return "FAREA.DAT";
        case BoardFileId::users_dat:
            return "USERS.DAT";
        case BoardFileId::users_sup:
            return "USERS.SUP";
        case BoardFileId::users_idx:
            return "USERS.IDX";
        case BoardFileId::alias_idx:
            return "ALIAS.IDX";
        case BoardFileId::conference_ptr:
            return "Conference PTR file";
        case BoardFileId::conference_idx:
            return "Conference IDX file";
        case BoardFileId::conference_txt:
            return "Conference TXT file";
    }
    return "";
}

// The strings repeat the enumerators' spelling by hand, so a renamed kind needs its string changed
// too. They are literals and live as long as the program, which lets a caller keep the pointer.
const char* failure_kind_name(FailureKind kind) {
    switch (kind) {
        case FailureKind::job_file_name_too_long:
            return "job_file_name_too_long";
        case FailureKind::job_file_unopenable:
            return "job_file_unopenable";
        case FailureKind::job_word_too_long:
            return "job_word_too_long";
        case FailureKind::names_file_unopenable:
            return "names_file_unopenable";
        case FailureKind::too_many_recipients:
            return "too_many_recipients";
        case FailureKind::invalid_conference:
            return "invalid_conference";
        case FailureKind::message_file_unopenable:
            return "message_file_unopenable";
        case FailureKind::utf8_unavailable:
            return "utf8_unavailable";
        case FailureKind::unable_to_open:
            return "unable_to_open";
        case FailureKind::disk_read_error:
            return "disk_read_error";
        case FailureKind::disk_write_error:
            return "disk_write_error";
        case FailureKind::record_locked:
            return "record_locked";
        case FailureKind::not_enough_memory:
            return "not_enough_memory";
        case FailureKind::path_too_long:
            return "path_too_long";
        case FailureKind::main_dir_too_long:
            return "main_dir_too_long";
        case FailureKind::too_many_users:
            return "too_many_users";
        case FailureKind::too_many_conferences:
            return "too_many_conferences";
        case FailureKind::supplement_too_long:
            return "supplement_too_long";
        case FailureKind::supplement_too_short:
            return "supplement_too_short";
        case FailureKind::supplement_not_whole:
            return "supplement_not_whole";
        case FailureKind::header_file_full:
            return "header_file_full";
        case FailureKind::text_file_full:
            return "text_file_full";
        case FailureKind::text_file_shorter:
            return "text_file_shorter";
        case FailureKind::counter_behind_headers:
            return "counter_behind_headers";
        case FailureKind::text_file_missing:
            return "text_file_missing";
        case FailureKind::message_numbers_used_up:
            return "message_numbers_used_up";
    }
    return "";
}

// The characters are copied, so the caller's string may be gone by the time the failure is caught,
// as the local string in format_board_path is.
Failure& Failure::with_text(std::string_view value) {
    copy_cut(text, sizeof text, value);
    return *this;
}

// A second text for messages that need two: for job_word_too_long, text is the file being read and
// detail is the word.
Failure& Failure::with_detail(std::string_view value) {
    copy_cut(detail, sizeof detail, value);
    return *this;
}

// format_failure does not print this path, nor the system error or the cause; they reach only code
// that reads these fields itself.
Failure& Failure::with_dos_path(std::string_view value) {
    copy_cut(dos_path, sizeof dos_path, value);
    return *this;
}

// All three numbers are replaced at every call, including those the caller leaves to their
// defaults, so two calls do not add up.
Failure& Failure::with_numbers(long first, long second, long third) {
    numbers[0] = first;
    numbers[1] = second;
    numbers[2] = third;
    return *this;
}

// Takes an errno value, such as the ENOENT that refuse_missing_text_file gives.
Failure& Failure::because(int error) {
    system_error = error;
    return *this;
}

Failure& Failure::with_cause(FailureCause why) {
    cause = why;
    return *this;
}

// Every message a failure prints, as the board's program prints it. The
// limits a message states come with the failure, from the constants that
// set them.
char* format_failure(const Failure& f, char* out, std::size_t out_size) {
    // Looked up for every kind, but printed only when an open, a read or a write failed or a
    // record stayed locked.
    const char* file = board_file_name(f.file);
    const long* n = f.numbers;
    int written = 0;
    switch (f.kind) {
        case FailureKind::job_file_name_too_long:
            // Line breaks belong to the single message: this one has them at both ends, the next
            // has none. A caller that prints several must not count on either.
            written = std::snprintf(out, out_size, "\nERROR The job file name is longer than %ld characters: %s\n",
                                    n[0], f.text);
            break;
        case FailureKind::job_file_unopenable:
            written = std::snprintf(out, out_size, "ERROR Opening %s", f.text);
            break;
        case FailureKind::job_word_too_long:
            // Two texts and a number: the job file, the word in it, and the longest word allowed.
            written = std::snprintf(out, out_size, "\nERROR Reading %s: the word %s is longer than %ld characters\n",
                                    f.text, f.detail, n[0]);
            break;
        case FailureKind::names_file_unopenable:
            written = std::snprintf(out, out_size, "\nError opening -%s-\n", f.text);
            break;
        case FailureKind::too_many_recipients:
            // The number is the limit that was passed, not how many names the file holds.
            written = std::snprintf(out, out_size, "\nError reading -%s-: more than %ld names, nothing was posted\n",
                                    f.text, n[0]);
            break;
        case FailureKind::invalid_conference:
            written = std::snprintf(out, out_size, "Invalid conference number!\n");
            break;
        case FailureKind::message_file_unopenable:
            written = std::snprintf(out, out_size, "Unable to open: %s\n", f.text);
            break;
        case FailureKind::utf8_unavailable:
            written = std::snprintf(out, out_size, "%s", "");
            break;
        case FailureKind::unable_to_open:
            written = std::snprintf(out, out_size, "Unable to open: %s", file);
            break;
        case FailureKind::disk_read_error:
            written = std::snprintf(out, out_size, "Disk read error: %s", file);
            break;
        case FailureKind::disk_write_error:
            written = std::snprintf(out, out_size, "Disk write error: %s", file);
            break;
        case FailureKind::record_locked:
            // The minute is part of the sentence and not a number of the failure, so a change to
            // how long a lock is waited for must be made here as well.
            written = std::snprintf(out, out_size, "Record locked by another node for over a minute: %s", file);
            break;
        case FailureKind::not_enough_memory:
            written = std::snprintf(out, out_size, "Not enough memory!");
            break;
        case FailureKind::path_too_long:
            // format_board_path passes board_path_size - 1, which is 81: the characters a path may
            // have without its NUL. A very long path is itself cut to the failure's text field.
            written = std::snprintf(out, out_size, "Path longer than %ld characters: %s", n[0], f.text);
            break;
        case FailureKind::main_dir_too_long:
            written = std::snprintf(out, out_size, "Main directory in SYSDAT2.DAT is longer than %ld characters", n[0]);
            break;
        case FailureKind::too_many_users:
            // The count found comes first and the limit second, as for conferences and for
            // supplement records that are too long.
            written = std::snprintf(out, out_size, "Too many users in USERS.DAT: %ld, at most %ld", n[0], n[1]);
            break;
        case FailureKind::too_many_conferences:
            written = std::snprintf(out, out_size, "Too many conferences in MCONF.DAT: %ld, at most %ld", n[0], n[1]);
            break;
        case FailureKind::supplement_too_long:
            written = std::snprintf(out, out_size, "User supplement records of %ld bytes are longer than %ld bytes",
                                    n[0], n[1]);
            break;
        case FailureKind::supplement_too_short:
            // The one message that uses all three numbers, in the order records, bytes per record,
            // users.
            written =
                std::snprintf(out, out_size, "USERS.SUP holds %ld records of %ld bytes for the %ld users of USERS.DAT",
                              n[0], n[1], n[2]);
            break;
        case FailureKind::supplement_not_whole:
            // For example, 1000 bytes with records of 300 are three records and 100 bytes over.
            written = std::snprintf(out, out_size,
                                    "USERS.SUP holds %ld bytes, which is no whole number of its %ld-byte records", n[0],
                                    n[1]);
            break;
        case FailureKind::header_file_full:
            // conference_room passes the limit most_headers here, not the count it found in the
            // file.
            written = std::snprintf(out, out_size, "Conference PTR file holds %ld messages and takes no more", n[0]);
            break;
        case FailureKind::text_file_full:
            // The number from conference_room is INT32_MAX, the highest offset that the signed
            // 32-bit text_offset of a header can hold.
            written =
                std::snprintf(out, out_size, "Conference TXT file is full: no text can be stored past %ld bytes", n[0]);
            break;
        case FailureKind::text_file_shorter:
            // The end of the last text comes first and the file's length second, as
            // disagreement_refusal passes them; swapped, the sentence would contradict itself.
            written = std::snprintf(out, out_size,
                                    "Conference TXT file is shorter than its messages: the last message's text ends at "
                                    "%ld, the file holds %ld bytes",
                                    n[0], n[1]);
            break;
        case FailureKind::counter_behind_headers:
            // The counter from MCONF.DAT comes first, then the number in the last header. A
            // counter of 40 beside a last header numbered 45 reads as 40 below 45.
            written = std::snprintf(out, out_size,
                                    "MCONF.DAT: the conference's last message number %ld is below its last message's "
                                    "number %ld",
                                    n[0], n[1]);
            break;
        case FailureKind::text_file_missing:
            // The noun and its verb change together: 1 gives "1 header points", 5 gives "5 headers
            // point". refuse_missing_text_file returns early at 0 headers, so it does not send
            // that count here.
            written = std::snprintf(out, out_size, "Conference TXT file is missing: %ld %s at texts in it", n[0],
                                    n[0] == 1 ? "header points" : "headers point");
            break;
        case FailureKind::message_numbers_used_up:
            written = std::snprintf(out, out_size,
                                    "MCONF.DAT: the conference's last message number is %ld and takes no more", n[0]);
            break;
    }
    // A message too long for out is no error: snprintf cuts it, ends it with a NUL and returns the
    // full length. Only a negative result leaves the contents in doubt, and they are then replaced
    // by an empty text. With an out_size of 0 there is no byte to write to.
    if (written < 0 && out_size > 0) out[0] = '\0';
    return out;
}

}  // namespace corvale
