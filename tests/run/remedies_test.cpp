// SPDX-License-Identifier: MIT
// The line that says what to do, for the failures the end-to-end tests do
// not bring about (a lock held a minute, no memory, board limits).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <optional>
#include <string>

#include "bbsdata/board.h"
#include "run/remedies.h"

namespace corvale {
namespace {

// Builds Failure values by hand and checks the three things a user learns from them: the advice
// from remedy_for, the DOS path from failure_dos_path and the message from format_failure. No file
// is opened and no run is started; the board is a plain Board object, left empty or given only a
// main directory. Most tests walk a table of failures, and the advice is compared by its start,
// its end or a phrase within it, while messages are compared whole.
TEST(Remedies, EachFailureGetsItsOwnAdvice) {
    struct Case {
        Failure failure;
        const char* advice_starts;
    };
    // One kind can call for different advice depending on what was added to the failure. Without a
    // text, names_file_unopenable means the job lacks its second word; with one, the advice is
    // about that file. A plain record_locked and one with hold_budget_spent also differ, the
    // latter giving the 20 s wait. Numbers are carried into the wording: 81 becomes "at most 81
    // names", and the 42 of counter_behind_headers becomes "at least 42".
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
        {Failure(FailureKind::job_word_too_long)
             .with_text("JOB.CFG")
             .with_detail("A-VERY-LONG-FILE-NAME")
             .with_numbers(19),
         "File names in a job hold at most 19 characters"},
        {Failure(FailureKind::disk_read_error, BoardFileId::users_idx).with_cause(FailureCause::file_too_short),
         "USERS.IDX holds fewer entries than USERS.DAT has users"},
        // The remedy follows the cause and the errno, not the file alone.
        {Failure(FailureKind::disk_read_error, BoardFileId::users_idx).because(EIO), "Check the disk"},
        {Failure(FailureKind::disk_read_error, BoardFileId::alias_idx).with_cause(FailureCause::file_too_short),
         "ALIAS.IDX holds fewer entries than USERS.DAT has users"},
        {Failure(FailureKind::disk_read_error, BoardFileId::sysdat1).with_cause(FailureCause::file_too_short),
         "SYSDAT1.DAT is shorter than its 256-byte record: restore it from a backup."},
        {Failure(FailureKind::disk_read_error, BoardFileId::sysdat2).with_cause(FailureCause::file_too_short),
         "SYSDAT2.DAT is shorter than its 256-byte record"},
        // A short read of a file the board keeps no fixed count for is the disk's.
        {Failure(FailureKind::disk_read_error, BoardFileId::users_dat).with_cause(FailureCause::file_too_short),
         "Check the disk (free space, errors) and USERS.DAT's permissions"},
        {Failure(FailureKind::disk_write_error, BoardFileId::sysdat1).because(ENOSPC),
         "Check the disk (free space, errors) and SYSDAT1.DAT's permissions"},
        {Failure(FailureKind::disk_write_error, BoardFileId::conference_txt)
             .because(EAGAIN)
             .with_cause(FailureCause::hold_budget_spent),
         "Another node kept the Conference TXT file's end locked for 20 s while this run held the records it was "
         "changing, and this run let go of them rather than keep that node waiting: once it lets go, finish the "
         "job as the lines below say."},
        {Failure(FailureKind::record_locked, BoardFileId::users_dat).with_cause(FailureCause::hold_budget_spent),
         "Another node kept USERS.DAT's record locked for 20 s"},
        {Failure(FailureKind::record_locked, BoardFileId::conference_idx).with_cause(FailureCause::hold_budget_spent),
         "Another node kept the Conference IDX file's record locked for 20 s"},
        {Failure(FailureKind::unable_to_open, BoardFileId::sysdat2).because(EACCES),
         "SYSDAT2.DAT in the working directory"},
        {Failure(FailureKind::job_file_unopenable).with_text("JOB.CFG").because(EISDIR),
         "The job file JOB.CFG: it is no regular file"},
        {Failure(FailureKind::too_many_users).with_numbers(10923, 10922), "Purge the user base"},
        {Failure(FailureKind::main_dir_too_long).with_numbers(80), "Shorten the main directory in SYSDAT2.DAT"},
        {Failure(FailureKind::invalid_conference), "The job asks for conference 9; this board has no conferences"},
        {Failure(FailureKind::text_file_full, BoardFileId::conference_txt), "The conference is full"},
        {Failure(FailureKind::message_numbers_used_up), "The conference is full"},
        {Failure(FailureKind::supplement_too_short).with_numbers(3, 20, 5), "USERS.SUP lacks records"},
        {Failure(FailureKind::supplement_not_whole).with_numbers(432, 30),
         "FAREA.DAT's or MCONF.DAT's record count no longer matches USERS.SUP's layout: 0 conferences (MCONF.DAT) x "
         "10 bytes + 0 file areas (FAREA.DAT) x 2 make records of 0 bytes, and USERS.SUP's length is no multiple of "
         "that. Run the board program's own user-base repair"},
        {Failure(FailureKind::counter_behind_headers, BoardFileId::mconf).with_numbers(40, 42),
         "MCONF.DAT's last message number for conference 9 is behind the messages in it, so the next copy would "
         "take a number a message holds already: repair the message base with the board's maintenance program (or "
         "set the number to at least 42), then run the job again; nothing was written."},
        {Failure(FailureKind::message_file_unopenable).with_text("\xEF\xBB\xBFMSG.TXT").because(ENOENT),
         "The message file's name, the job file's first word, starts with a byte-order mark (EF BB BF)"},
    };
    // The board stays empty on purpose, and some expected texts depend on it: it "has no
    // conferences", and the supplement's record size comes out as 0 x 10 + 0 x 2 = 0 bytes.
    // Filling it in would change those rows.
    const Board board;
    for (const Case& c : cases) {
        // The 9 is the conference number that turns up in the advice, as in "The job asks for
        // conference 9".
        const std::string advice = remedy_for(c.failure, 9, board);
        char message[Failure::text_size];
        // A reverse search from position 0 can match only at the very start, so 0 means the advice
        // begins with the expected text and anything else is a failure. The formatted message is
        // added to the report to tell which row failed.
        EXPECT_EQ(advice.rfind(c.advice_starts, 0), 0u) << format_failure(c.failure, message, sizeof message) << "\n"
                                                        << advice;
    }
}

// The path a failure names: the one the run formed, the board's for its
// file, none for a failure about no board file (the job's own files), and
// empty while the board's main directory is not known.
TEST(Remedies, TheFailuresPathIsTheBoardsNoneOrNotYetKnown) {
    // The order of the checks matters: the first two need the main directory still empty, the last
    // two need it set.
    Board board;
    const Failure message_file = Failure(FailureKind::message_file_unopenable).with_text("MSG.TXT");
    EXPECT_EQ(failure_dos_path(message_file, 9, board), std::nullopt);
    // The result is an empty string and not nullopt: the failure does concern a board file, but
    // its path cannot be formed yet. A caller must keep the two apart.
    EXPECT_EQ(failure_dos_path(Failure(FailureKind::unable_to_open, BoardFileId::conference_txt), 0, board),
              std::optional<std::string>(""));
    std::snprintf(board.place.bbs_dir, sizeof board.place.bbs_dir, "C:\\TRIBBS");
    // Conference 9 is padded to four digits, giving M0009, and the file id supplies the TXT
    // extension under MWORK.
    EXPECT_EQ(failure_dos_path(Failure(FailureKind::unable_to_open, BoardFileId::conference_txt), 9, board),
              std::optional<std::string>("C:\\TRIBBS\\MWORK\\M0009.TXT"));
    // A path stored in the failure wins over the one the board would give, here D:\ELSE over
    // C:\TRIBBS.
    EXPECT_EQ(failure_dos_path(
                  Failure(FailureKind::unable_to_open, BoardFileId::users_dat).with_dos_path("D:\\ELSE\\USERS.DAT"), 9,
                  board),
              std::optional<std::string>("D:\\ELSE\\USERS.DAT"));
}

// A text file lost under its headers: a backup brings it back; without one
// the files that point into it are moved aside, all three when it is there
// but cut.
TEST(Remedies, LostConferenceTextCoversTheSysopWithABackupAndWithout) {
    // The cause must open the advice, while moved_aside may stand anywhere in it. The two lists
    // cannot be mistaken for each other: after M0009.PTR the first goes on with "and", the second
    // with a comma.
    const struct {
        Failure failure;
        const char* cause;
        const char* moved_aside;
    } cases[] = {
        {Failure(FailureKind::text_file_missing, BoardFileId::conference_txt).with_numbers(6),
         "The conference's text file is missing beside its headers, and kestr does not create it anew.",
         "move C:\\TRIBBS\\MWORK\\M0009.PTR and C:\\TRIBBS\\MWORK\\M0009.IDX aside"},
        {Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(40, 0),
         "The conference's text file has lost text that its headers point at.",
         "move C:\\TRIBBS\\MWORK\\M0009.PTR, C:\\TRIBBS\\MWORK\\M0009.IDX and C:\\TRIBBS\\MWORK\\M0009.TXT aside"},
    };
    Board board;
    // The advice prints full paths, so the main directory has to be set before remedy_for is
    // called.
    std::snprintf(board.place.bbs_dir, sizeof board.place.bbs_dir, "C:\\TRIBBS");
    for (const auto& c : cases) {
        const std::string advice = remedy_for(c.failure, 9, board);
        EXPECT_EQ(advice.rfind(c.cause, 0), 0u) << advice;
        // This phrase and the one about starting afresh are expected in both rows, whether the
        // text file is missing or only cut.
        EXPECT_NE(advice.find("With a backup, restore C:\\TRIBBS\\MWORK\\M0009.TXT from it"), std::string::npos)
            << advice;
        EXPECT_NE(advice.find(c.moved_aside), std::string::npos) << advice;
        EXPECT_NE(advice.find("the next posting starts the conference afresh"), std::string::npos) << advice;
    }
}

// An open refused for a reason that stays says what to change, by the
// system's reason; a missing file says to check that it exists.
TEST(Remedies, AnOpenRefusedSaysWhatToChangeByTheReason) {
    struct Case {
        int error;
        const char* advice_ends;
    };
    // EACCES and EPERM share one remedy. EAGAIN is the row where nothing needs changing: the file
    // is held by another, and running the job again later is enough.
    const Case cases[] = {
        {ENOENT, ": check that it exists and that this user may read and write it."},
        {EACCES, ": give this user read and write access to it and search access to its directories."},
        {EPERM, ": give this user read and write access to it and search access to its directories."},
        {ELOOP, ": a symbolic link on it leads round in a loop; point the link at the board's file."},
        {ENAMETOOLONG, ": the host path is longer than the system takes; move the board to a shorter path."},
        {EROFS, ": its file system is mounted read-only; mount it for writing."},
        {EAGAIN, "once it lets go, run the job again."},
    };
    const Board board;
    for (const Case& c : cases) {
        // Kind, file and path are the same in each row, so only the errno can account for the
        // different endings.
        const Failure failure =
            Failure(FailureKind::unable_to_open, BoardFileId::sysdat1).with_dos_path("/").because(c.error);
        const std::string advice = remedy_for(failure, 1, board);
        const std::string ends = c.advice_ends;
        // Without this check, advice shorter than the expected ending would make the subtraction
        // below wrap around, and substr would throw instead of reporting a mismatch.
        ASSERT_GE(advice.size(), ends.size()) << advice;
        EXPECT_EQ(advice.substr(advice.size() - ends.size()), ends) << advice;
    }
}

// Every kind prints the board program's own text, its numbers in place.
TEST(FailureText, EachKindPrintsTheBoardsMessage) {
    struct Case {
        Failure failure;
        const char* text;
    };
    // Line feeds belong to the expected text and differ by kind: some messages start or end with
    // one, others have none. Numbers are printed in the order of the wording, not of the
    // arguments: with_numbers(3, 20, 5) gives 3 records, 20 bytes and 5 users. In the row with 432
    // and 30, 14 records take 420 bytes and 12 are left over. For utf8_unavailable the message is
    // empty.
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
        {Failure(FailureKind::supplement_not_whole).with_numbers(432, 30),
         "USERS.SUP holds 432 bytes, which is no whole number of its 30-byte records"},
        {Failure(FailureKind::utf8_unavailable), ""},
    };
    for (const Case& c : cases) {
        char message[Failure::text_size];
        // The whole text is compared here, so a changed space or line feed fails the test, unlike
        // the advice checks above.
        EXPECT_STREQ(format_failure(c.failure, message, sizeof message), c.text);
    }
}

}  // namespace
}  // namespace corvale
