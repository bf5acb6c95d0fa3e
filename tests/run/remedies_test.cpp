// SPDX-License-Identifier: MIT
// The line that says what to do, for the failures the end-to-end tests do
// not bring about (a lock held a minute, no memory, board limits).
#include <gtest/gtest.h>

#include <string>

#include "bbsdata/board.h"
#include "run/remedies.h"

namespace corvale {
namespace {

TEST(Remedies, EachFailureGetsItsOwnAdvice) {
    struct Case {
        Failure failure;
        const char* advice_starts;
    };
    const Case cases[] = {
        {Failure(FailureKind::record_locked, BoardFileId::users_sup),
         "Another node holds USERS.SUP's record locked; nothing was lost, and once it lets go the run can be "
         "repeated for the names not yet posted."},
        {Failure(FailureKind::not_enough_memory), "Free memory and run the job again"},
        {Failure(FailureKind::names_file_unopenable), "The job file names no names file: its second word is missing."},
        {Failure(FailureKind::names_file_unopenable).with_text("NAMES.TXT"),
         "The names file named in the job is opened as named, relative to "},
        {Failure(FailureKind::too_many_recipients).with_text("NAMES.TXT").with_numbers(81),
         "Split the names file into files of at most 81 names"},
        {Failure(FailureKind::job_word_too_long).with_text("JOB.CFG").with_detail("A-VERY-LONG-FILE-NAME").with_numbers(19),
         "File names in a job hold at most 19 characters"},
        {Failure(FailureKind::disk_read_error, BoardFileId::users_idx),
         "USERS.IDX holds fewer entries than USERS.DAT has users"},
        {Failure(FailureKind::too_many_users).with_numbers(10923, 10922), "Purge the user base"},
        {Failure(FailureKind::main_dir_too_long).with_numbers(80), "Shorten the main directory in SYSDAT2.DAT"},
        {Failure(FailureKind::invalid_conference), "The job asks for conference 9; this board has no conferences"},
        {Failure(FailureKind::text_file_full, BoardFileId::conference_txt), "The conference is full"},
        {Failure(FailureKind::message_numbers_used_up), "The conference is full"},
        {Failure(FailureKind::supplement_too_short).with_numbers(3, 20, 5), "USERS.SUP lacks records"},
    };
    const Board board;
    for (const Case& c : cases) {
        const std::string advice = remedy_for(c.failure, 9, board);
        char message[Failure::text_size];
        EXPECT_EQ(advice.rfind(c.advice_starts, 0), 0u) << format_failure(c.failure, message, sizeof message) << "\n"
                                                         << advice;
    }
}

// Every kind prints the board program's own text, its numbers in place.
TEST(FailureText, EachKindPrintsTheBoardsMessage) {
    struct Case {
        Failure failure;
        const char* text;
    };
    const Case cases[] = {
        {Failure(FailureKind::job_file_name_too_long).with_text("J").with_numbers(81),
         "\nERROR The job file name is longer than 81 characters: J\n"},
        {Failure(FailureKind::job_file_unopenable).with_text("JOB.CFG"), "ERROR Opening JOB.CFG"},
        {Failure(FailureKind::names_file_unopenable).with_text("N.TXT"), "\nError opening -N.TXT-\n"},
        {Failure(FailureKind::message_file_unopenable).with_text("MSG.TXT"), "Unable to open: MSG.TXT\n"},
        {Failure(FailureKind::unable_to_open, BoardFileId::conference_txt), "Unable to open: Conference TXT file"},
        {Failure(FailureKind::disk_write_error, BoardFileId::sysdat1), "Disk write error: SYSDAT1.DAT"},
        {Failure(FailureKind::header_file_full).with_numbers(32767),
         "Conference PTR file holds 32767 messages and takes no more"},
        {Failure(FailureKind::supplement_too_short).with_numbers(3, 20, 5),
         "USERS.SUP holds 3 records of 20 bytes for the 5 users of USERS.DAT"},
        {Failure(FailureKind::utf8_unavailable), ""},
    };
    for (const Case& c : cases) {
        char message[Failure::text_size];
        EXPECT_STREQ(format_failure(c.failure, message, sizeof message), c.text);
    }
}

}  // namespace
}  // namespace corvale
