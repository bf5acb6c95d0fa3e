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
        const char* message;
        const char* advice_starts;
    };
    const Case cases[] = {
        {"Record locked by another node for over a minute: USERS.SUP",
         "Another node holds USERS.SUP's record locked; nothing was lost, and once it lets go the run can be "
         "repeated for the names not yet posted."},
        {"Not enough memory!", "Free memory and run the job again"},
        {"\nError opening --\n", "The job file names no names file: its second word is missing."},
        {"\nError opening -NAMES.TXT-\n", "The names file named in the job is opened as named, relative to "},
        {"\nError reading -NAMES.TXT-: more than 81 names, nothing was posted\n",
         "Split the names file into files of at most 81 names"},
        {"\nERROR Reading JOB.CFG: the word A-VERY-LONG-FILE-NAME is longer than 19 characters\n",
         "File names in a job hold at most 19 characters"},
        {"Disk read error: USERS.IDX", "USERS.IDX holds fewer entries than USERS.DAT has users"},
        {"Too many users in USERS.DAT: 10923, at most 10922", "Purge the user base"},
        {"Main directory in SYSDAT2.DAT is longer than 80 characters", "Shorten the main directory in SYSDAT2.DAT"},
        {"Invalid conference number!\n", "The job asks for conference 9; this board has no conferences"},
        {"Conference TXT file is full: no text can be stored past 2147483647 bytes", "The conference is full"},
        {"MCONF.DAT: the conference's last message number is 2147483647 and takes no more", "The conference is full"},
        {"USERS.SUP holds 3 records of 20 bytes for the 5 users of USERS.DAT", "USERS.SUP lacks records"},
    };
    const Board board;
    for (const Case& c : cases) {
        const std::string advice = remedy_for(c.message, 9, board);
        EXPECT_EQ(advice.rfind(c.advice_starts, 0), 0u) << c.message << "\n" << advice;
    }
    EXPECT_EQ(remedy_for("Something no table knows", 1, board), "");
}

}  // namespace
}  // namespace corvale
