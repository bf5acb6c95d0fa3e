// SPDX-License-Identifier: MIT
// kestr-check, the real binary, in fixture board directories: what it tells
// about a job, when it ends with 1, and that it changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"
#include "tools/board_snapshot.h"

namespace corvale::testing {
namespace {

// Runs the check as a child process on small boards built in temporary directories and compares
// its exit code, standard output and standard error with literal texts. A typical test makes a
// Board, may spoil one of its files, then calls check(). Where both programs must refuse the same
// thing, kestr runs afterwards in the same directory, so it meets the state the check judged. The
// test of already posted messages goes the other way round and posts first. Many expected figures,
// such as user numbers and record sizes, follow from two_conference_board().
const std::string check_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

// The expected texts hang on these values. Users are numbered in list order from 1, so the sender
// is user 1, John Smith user 2 and Jane Doe user 3. Two conferences and two file areas make a
// USERS.SUP record 24 bytes, 72 for the three users. A change to either count or to the user list
// changes the figures in the supplement tests.
BoardSpec two_conference_board() {
    BoardSpec spec;
    spec.main_dir = ".";
    spec.sender_name = "Martha Quill";
    spec.alias_index_flag = 1;
    spec.conferences = {FixtureConference{5, 1}, FixtureConference{0, 2}};
    spec.file_area_count = 2;
    spec.users = {{"Martha Quill", "Sysop", 0, {}}, {"John Smith", "Smitty Jones", 0, {}}, {"Jane Doe", "", 0, {}}};
    return spec;
}

// A board directory with a job ready to run, living as long as the object. The defaults, one known
// recipient and conference 2, make a job that passes the check, so a test that passes other
// arguments or spoils a file afterwards has only its own change to blame for a refusal.
struct Board {
    TempDir dir;
    explicit Board(const std::string& conference = "2", const std::vector<std::string>& names = {"john smith"},
                   const std::string& message = "Hello\r\n\r\nBye\r\n") {
        build_board(dir.path(), two_conference_board());
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", conference, "Meeting");
        write_names(dir.file("NAMES.TXT"), names);
        write_text(dir.file("MSG.TXT"), message);
    }
    // The board directory is the child's working directory, which is why JOB.CFG and the files it
    // names are given without a path.
    ProcessResult check() const { return run_process(check_tool, {"JOB.CFG"}, {dir.path(), {}}); }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first letter of each word upper case, the rest lower case.
void capitalize(std::string& name) {
    // Letters past a word's start are left as they are, so the result matches the check's
    // normalised spelling only for names written in lower case, as the recipients of the table
    // that uses it are.
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] >= 'a' && name[i] <= 'z' && (i == 0 || name[i - 1] == ' '))
            name[i] = static_cast<char>(name[i] - 32);
}

TEST(KestrCheck, ShowsTheJobTheMessageTheConferenceAndEachRecipient) {
    // The odd capitals show the normalising, the second name is John Smith's alias, and the third
    // is unknown, which alone turns the exit code to 1.
    Board board("2", {"jOHN sMITH", "smitty jONES", "nobody here"});
    const ProcessResult result = board.check();
    EXPECT_EQ(result.exit_code, 1) << result.standard_error;
    const std::string& out = result.standard_output;
    EXPECT_TRUE(
        holds(out, "\n Message: MSG.TXT\n List of Names: NAMES.TXT\n Conference number: 2\n Subject: Meeting\n"))
        << out;
    // The file has 14 bytes but 12 are told, since line ends are not counted as CR LF. A line of
    // text counts one byte more than its characters, as "Hi" counts 3 further down: Hello gives 6
    // and Bye 4, which leaves 2 for the empty line.
    EXPECT_TRUE(holds(out, "Message text: 3 lines, 12 bytes; stored plain (packing does not shorten it)\n")) << out;
    EXPECT_TRUE(holds(out, "Sender: Martha Quill (user 1)\n")) << out;
    EXPECT_TRUE(holds(out, "Conference 2: exists (the board has 2)\n")) << out;
    // The names fill a column of 30 and two spaces follow, so John Smith, 10 characters, has 22
    // spaces before its user number.
    EXPECT_TRUE(holds(out, "Recipients: 3\n")) << out;
    // Normalised as the run does, and looked up by name, then by alias.
    EXPECT_TRUE(holds(out, "  John Smith                      user 2\n")) << out;
    EXPECT_TRUE(holds(out, "  Smitty Jones                    user 2\n")) << out;
    EXPECT_TRUE(holds(out, "  Nobody Here                     NOT IN THE USER BASE\n")) << out;
    EXPECT_TRUE(holds(out, "1 of 3 recipients is not in the user base")) << out;
}

TEST(KestrCheck, EndsWithZeroWhenTheJobWouldRunCleanly) {
    std::string long_text;
    // 200 lines of 199 equal letters would pack well, but their 39800 letters alone exceed the
    // 36863 bytes that board readers unpack, so size and not poor packing is what makes this text
    // stored plain.
    for (int i = 0; i < 200; ++i) long_text += std::string(199, 'a' + i % 26) + "\r\n";
    // Keyed by the form the check must tell, with the message text that brings it about as the
    // value.
    const std::map<std::string, std::string> messages = {
        {"stored packed in", std::string(40, 'x') + "\r\n"},
        {"stored plain (board readers unpack no more than 36863 bytes)", long_text}};
    for (const auto& [form, text] : messages) {
        Board board("1", {"john smith", "Jane Doe"}, text);
        const ProcessResult result = board.check();
        EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
        EXPECT_TRUE(holds(result.standard_output, form)) << result.standard_output;
        EXPECT_TRUE(holds(result.standard_output, "kestr would post 2 copies.\n"));
    }
}

TEST(KestrCheck, EndsWithOneWhenTheJobWouldFail) {
    struct Case {
        const char* label;
        std::string conference;
        bool remove_message;
        std::string told;  // on standard output or standard error
    };
    // The first three cases fail by the conference word alone. The last uses a valid conference,
    // so that the missing message file is the only thing wrong.
    const Case cases[] = {
        {"ConferenceAboveTheBoards", "3", false, "Conference 3: NOT ON THIS BOARD (the board has 2)"},
        {"ConferenceZero", "0", false, "Conference 0: NOT ON THIS BOARD"},
        {"ConferenceNoNumber", "x", false, "Conference \"x\" (read as 0): NOT ON THIS BOARD"},
        {"MessageFileMissing", "1", true, "kestr-check: Unable to open: MSG.TXT: "},
    };
    for (const Case& c : cases) {
        Board board(c.conference);
        // Removed only after the Board has written it, so the job file still names it.
        if (c.remove_message) std::filesystem::remove(board.dir.file("MSG.TXT"));
        const ProcessResult result = board.check();
        EXPECT_EQ(result.exit_code, 1) << c.label;
        // Both streams are searched because a bad conference is told in the listing while a file
        // that cannot be opened is told as an error.
        EXPECT_TRUE(holds(result.standard_output + result.standard_error, c.told))
            << c.label << result.standard_output << result.standard_error;
    }
}

// A conference word that is no number, or more than one, is quoted as the
// job file gives it, with what it is read as, by the check and the run.
TEST(KestrCheck, ConferenceWordThatIsNoPlainNumberIsQuotedAsWritten) {
    // Each word reads as a number outside 1 to 2 (0, 12, 3, 0, -1, 3), so all end in the same
    // refusal and only the way the conference is named differs. A word is quoted when it is not
    // the plain spelling of the number read: +3 is quoted though its value is 3, and 99999 because
    // it is read as 0, while -1 and 3 stand bare.
    const struct {
        const char* word;
        const char* named;
    } cases[] = {
        {"general", "\"general\" (read as 0)"},
        {"12x", "\"12x\" (read as 12)"},
        {"+3", "\"+3\" (read as 3)"},
        {"99999", "\"99999\" (read as 0)"},
        {"-1", "-1"},
        {"3", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Board board(c.word);
        const ProcessResult check = board.check();
        EXPECT_TRUE(holds(check.standard_output,
                          "Conference " + std::string(c.named) + ": NOT ON THIS BOARD (the board has 2)\n"))
            << check.standard_output;
        const ProcessResult run = run_process(KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {}});
        EXPECT_EQ(run.exit_code, 1);
        // The board program's own text keeps the number.
        EXPECT_TRUE(holds(run.standard_output, "Invalid conference number!\n")) << run.standard_output;
        EXPECT_TRUE(holds(run.standard_error, "kestr: The job asks for conference " + std::string(c.named) +
                                                  "; this board has conferences 1 to 2 (MCONF.DAT)"))
            << run.standard_error;
    }
}

// The user column starts where it does for an ASCII name, whatever bytes the
// names take on a UTF-8 terminal.
TEST(KestrCheck, AlignsTheRecipientsByTheColumnsTheyTake) {
    // The first name takes 13 bytes but 11 columns, as its two accented letters are two bytes each
    // in UTF-8. Padding to 30 columns therefore needs 19 spaces; counting bytes would give 17 and
    // shift the user column.
    Board board("1", {"Jos\xC3\xA9 M\xC3\xBCller", "john smith"});
    // LC_ALL overrides the other locale variables, so the child gets a UTF-8 locale whatever the
    // tests themselves run under.
    const ProcessResult check =
        run_process(check_tool, {"--utf8", "JOB.CFG"}, {board.dir.path(), {{"LC_ALL", "C.UTF-8"}}});
    EXPECT_TRUE(holds(check.standard_output,
                      "\n  Jos\xC3\xA9 M\xC3\xBCller" + std::string(19, ' ') + "  NOT IN THE USER BASE\n"))
        << check.standard_output;
    EXPECT_TRUE(holds(check.standard_output, "\n  John Smith" + std::string(20, ' ') + "  user 2\n"))
        << check.standard_output;
}

// Conference 1's file of this extension, sparse, of size bytes.
void sized(const std::string& dir, const char* extension, std::uintmax_t size) {
    // Emptied first, because resize_file keeps the bytes a file already has. Growing it from
    // nothing makes every byte read as zero, and thus every header record a zero one.
    write_file(conference_path(dir, 1, extension), {});
    std::filesystem::resize_file(conference_path(dir, 1, extension), size);
}

// Whenever the check says a job would post, the run does: what the posting
// refuses before anything is written, the check refuses too, in its words.
TEST(KestrCheck, RefusesWhatThePostingWouldRefuse) {
    // Each case spoils conference 1 or the files all conferences share, and carries the words that
    // both programs must use for the refusal.
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas in the table can capture nothing and get the
        // board directory as their argument.
        void (*spoil)(const std::string& dir);
        std::string message;
    };
    // The sizes sit right at the limits: 32767 headers is the count at which no more are taken,
    // and 1 shifted left by 31 is 2147483648, one byte past the last offset that can be stored.
    const Case cases[] = {
        {"HeaderFileFull",
         [](const std::string& d) {
             // The empty text file is too short for these zero headers as well, but the message
             // wanted here is the one about the count.
             sized(d, "PTR", std::uintmax_t{32767} * layout::header_size);
             sized(d, "TXT", 0);
         },
         "Conference PTR file holds 32767 messages and takes no more"},
        {"TextFileFull", [](const std::string& d) { sized(d, "TXT", std::uintmax_t{1} << 31); },
         "Conference TXT file is full: no text can be stored past 2147483647 bytes"},
        // A header whose block begins at 0: its 4-byte prefix at least must be there.
        {"TextFileEmptyUnderAHeader",
         [](const std::string& d) {
             // 239 bytes are one whole header record, which is why the next case, with the same
             // size, is told as 1 header.
             sized(d, "PTR", 239);
             sized(d, "TXT", 0);
         },
         "Conference TXT file is shorter than its messages: the last message's text ends at 4, the file holds 0 "
         "bytes"},
        {"TextFileMissingUnderAHeader",
         [](const std::string& d) {
             sized(d, "PTR", 239);
             // The header file stays, and that makes the difference between a lost text file and a
             // conference that has had no messages yet.
             std::filesystem::remove(conference_path(d, 1, "TXT"));
         },
         "Conference TXT file is missing: 1 header points at texts in it"},
        {"MessageNumbersUsedUp",
         [](const std::string& d) {
             std::vector<std::uint8_t> mconf = read_file(mwork_path(d, "MCONF.DAT"));
             // The number is stored low byte first, so FF FF FF 7F is 2147483647, the largest
             // signed 32-bit value; one more copy would need a number beyond it.
             for (int b = 0; b < 4; ++b) mconf[layout::last_message_number_at + b] = b == 3 ? 0x7F : 0xFF;
             write_file(mwork_path(d, "MCONF.DAT"), mconf);
         },
         "MCONF.DAT: the conference's last message number is 2147483647 and takes no more"},
        // Headers 41 and 42 under a counter of 40: the next copy would be a second 41.
        {"CounterBehindItsHeaders",
         [](const std::string& d) {
             // Builds the board again over the one the Board made. The job, names and message
             // files written by the constructor are still the ones used.
             BoardSpec spec = two_conference_board();
             spec.conferences[0].last_message_number = 40;
             spec.conferences[0].messages = {FixtureMessage{41}, FixtureMessage{42}};
             build_board(d, spec);
         },
         "MCONF.DAT: the conference's last message number 40 is below its last message's number 42"},
        {"SupplementFileShort",
         [](const std::string& d) { std::filesystem::resize_file(mwork_path(d, "USERS.SUP"), 24); },
         "USERS.SUP holds 1 records of 24 bytes for the 3 users of USERS.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh board for each case, with the job in conference 1 because the spoilers work on
        // that conference's files.
        Board board("1");
        c.spoil(board.dir.path());
        const ProcessResult check = board.check();
        EXPECT_EQ(check.exit_code, 1);
        // Here either stream will do, whereas the run below must tell the message on its standard
        // output.
        EXPECT_TRUE(holds(check.standard_output + check.standard_error, c.message))
            << check.standard_output << check.standard_error;
        const std::string text_file = conference_path(board.dir.path(), 1, "TXT");
        const std::string header_file = conference_path(board.dir.path(), 1, "PTR");
        // Beside headers a lost text file is not created anew.
        const bool lost =
            !file_exists(text_file) && file_exists(header_file) && std::filesystem::file_size(header_file) > 0;
        const ProcessResult run = run_process(KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {}});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(holds(run.standard_output, c.message)) << run.standard_output;
        // Asserts something only where the text file was lost; in the other cases it may exist
        // already and prove nothing. The flag is taken before the run, since afterwards a file the
        // run had created would hide the loss.
        EXPECT_TRUE(!lost || !file_exists(text_file)) << "a lost text file was created anew";
    }
}

// USERS.SUP's records are sized by MCONF.DAT's and FAREA.DAT's counts; when
// one of them changed, both programs refuse the board before anything is
// written, naming the two figures, with the same remedy.
TEST(KestrCheck, RefusesAUserSupplementOutOfStepWithItsCountsAsThePostingDoes) {
    struct Case {
        const char* label;
        void (*spoil)(const std::string& dir);
        std::string message;
    };
    // USERS.SUP keeps its 72 bytes while the record size worked out from the counts changes: 20
    // bytes with no file area, 22 with one, 34 with a third conference. 72 bytes still hold 3
    // whole records of 20 or 22, enough for the 3 users, but with 12 or 6 bytes over, so the
    // remainder is what is told. Of 34 bytes they hold only 2, so the shortfall against the users
    // is told instead.
    const Case cases[] = {
        {"FileAreasEmptied", [](const std::string& d) { std::filesystem::resize_file(mwork_path(d, "FAREA.DAT"), 0); },
         "USERS.SUP holds 72 bytes, which is no whole number of its 20-byte records"},
        {"FileAreasMissing", [](const std::string& d) { std::filesystem::remove(mwork_path(d, "FAREA.DAT")); },
         "USERS.SUP holds 72 bytes, which is no whole number of its 20-byte records"},
        {"FileAreasCut",
         [](const std::string& d) {
             std::filesystem::resize_file(mwork_path(d, "FAREA.DAT"), layout::file_area_record_size);
         },
         "USERS.SUP holds 72 bytes, which is no whole number of its 22-byte records"},
        {"ConferenceAdded",
         [](const std::string& d) {
             // Growing the file by one record of zeros is enough, as the count comes from the
             // file's size.
             std::filesystem::resize_file(mwork_path(d, "MCONF.DAT"), 3 * layout::conference_record_size);
         },
         "USERS.SUP holds 2 records of 34 bytes for the 3 users of USERS.DAT"},
    };
    const std::string remedy = "FAREA.DAT's or MCONF.DAT's record count no longer matches USERS.SUP's layout";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Board board("1");
        c.spoil(board.dir.path());
        // Taken after the spoiling and compared only after the check and both runs, so a write by
        // any of the three shows up.
        const auto before = snapshot(board.dir.path());
        const ProcessResult check = board.check();
        EXPECT_EQ(check.exit_code, 1);
        EXPECT_TRUE(holds(check.standard_error, "kestr-check: " + c.message + "\n")) << check.standard_error;
        EXPECT_TRUE(holds(check.standard_error, remedy)) << check.standard_error;
        // The element type of the list is deduced from the first entry, which is why only that one
        // spells it out.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"JOB.CFG"}, {"--strict", "JOB.CFG"}}) {
            const ProcessResult run = run_process(KESTR_PATH, arguments, {board.dir.path(), {}});
            EXPECT_EQ(run.exit_code, 1);
            // The message must be the very end of the output, without even a newline after it: the
            // run prints nothing more once it has refused.
            EXPECT_TRUE(run.standard_output.ends_with(c.message)) << run.standard_output;
            EXPECT_TRUE(holds(run.standard_error, remedy)) << run.standard_error;
        }
        EXPECT_EQ(snapshot(board.dir.path()), before);
    }
}

TEST(KestrCheck, ReportsMissingJobAndBoardFilesWithoutCreatingThem) {
    Board board;
    // Without this file the board cannot be read, and the check must report it and not make an
    // empty one in its place.
    std::filesystem::remove(mwork_path(board.dir.path(), "MCONF.DAT"));
    const ProcessResult missing_conferences = board.check();
    EXPECT_EQ(missing_conferences.exit_code, 1);
    EXPECT_TRUE(holds(missing_conferences.standard_error, "kestr-check: MCONF.DAT is missing: .\\MWORK\\MCONF.DAT"))
        << missing_conferences.standard_error;
    EXPECT_FALSE(file_exists(mwork_path(board.dir.path(), "MCONF.DAT")));

    // The board still lacks MCONF.DAT here, yet the job file is what is reported.
    const ProcessResult no_job = run_process(check_tool, {"NOJOB.CFG"}, {board.dir.path(), {}});
    EXPECT_EQ(no_job.exit_code, 1);
    // Searching backwards from position 0 can match only at the start, so rfind equal to 0 is a
    // test for a prefix. The path is made canonical because the temporary directory may be reached
    // through a symbolic link.
    EXPECT_EQ(no_job.standard_error.rfind(
                  "kestr-check: ERROR Opening NOJOB.CFG: " +
                      path_as_named(std::filesystem::canonical(board.dir.path()).string() + "/NOJOB.CFG") +
                      ": No such file or directory\nkestr-check: The job file is opened",
                  0),
              0u)
        << no_job.standard_error;
}

// A job file name the run keeps (81 characters) is checked; one longer is
// refused before anything is opened.
TEST(KestrCheck, RefusesAJobFileNameLongerThanTheRunKeeps) {
    Board board;
    for (const std::size_t length : {std::size_t{81}, std::size_t{82}}) {
        // The extension counts toward the limit: 77 letters and .CFG make 81. The file is a copy
        // of the good job, so its name is the only difference between passing and failing.
        const std::string name = std::string(length - 4, 'J') + ".CFG";
        std::filesystem::copy_file(board.dir.file("JOB.CFG"), board.dir.file(name));
        const ProcessResult result = run_process(check_tool, {name}, {board.dir.path(), {}});
        if (length == 81) {
            EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        } else {
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.standard_error, "kestr-check: the job file name is longer than 81 characters\n");
            // Nothing of the usual listing may appear before the refusal.
            EXPECT_EQ(result.standard_output, "");
        }
    }
}

TEST(KestrCheck, ChangesAndCreatesNothing) {
    // One known and one unknown recipient take the check through both kinds of lookup, in a
    // conference for which a first posting would have to create the message files.
    Board board("2", {"john smith", "nobody here"});
    const auto before = snapshot(board.dir.path());
    board.check();
    EXPECT_EQ(snapshot(board.dir.path()), before);
}

TEST(KestrCheck, BadUsageEndsWithTwoAndHelpWithZero) {
    // No job, an unknown option, and an option after the job file. These end with 2, which keeps a
    // wrong call apart from the 1 of a job that would fail. No board is set up for any of them.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"--bogus"}, {"JOB.CFG", "--utf8"}}) {
        const ProcessResult result = run_process(check_tool, arguments);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.standard_error.rfind("kestr-check: ", 0), 0u);
    }
    const ProcessResult help = run_process(check_tool, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.standard_output.rfind(
                  "Usage: kestr-check [--utf8] [--strict] [--skip-posted] [--report FILE] [-C DIR] [--] JOBFILE\n", 0),
              0u);
}

// After a run, a check of the same job marks who holds its message: same
// sender, recipient, subject and text (unpacked from the board).
TEST(KestrCheck, MarksRecipientsWhoAlreadyHoldTheJobsMessage) {
    // Long runs of one letter, so the copies are stored packed and the comparison has to unpack
    // them to find the text equal.
    const std::string packable = std::string(60, 'x') + "\r\n" + std::string(60, 'x') + "\r\n";
    Board board("2", {"john smith", "Jane Doe"}, packable);
    // Everything below depends on the two copies being on the board, so the test stops here if
    // they are not. Conference 2 starts without messages, which makes them numbers 1 and 2.
    ASSERT_EQ(run_process(KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {}}).exit_code, 0);
    // The sender is added as a third recipient: known to the board but holding no copy, so her
    // line must end right after the user number.
    write_names(board.dir.file("NAMES.TXT"), {"john smith", "Jane Doe", "martha quill"});

    const ProcessResult rerun = board.check();
    // All three recipients are known; the copies already held are enough to end the check with 1.
    EXPECT_EQ(rerun.exit_code, 1);
    EXPECT_TRUE(holds(rerun.standard_output, "  John Smith                      user 2  already posted (message 1)\n"))
        << rerun.standard_output;
    EXPECT_TRUE(holds(rerun.standard_output, "  Jane Doe                        user 3  already posted (message 2)\n"));
    EXPECT_TRUE(holds(rerun.standard_output, "  Martha Quill                    user 1\n"));
    EXPECT_TRUE(holds(rerun.standard_output, "2 of 3 recipients already hold this message in conference 2"));

    // Another text, or another subject, is another message.
    for (const auto& [message, subject] :
         {std::pair<std::string, std::string>{packable + "PS\r\n", "Meeting"}, {packable, "Meeting moved"}}) {
        // One thing changes at a time: first the text grows by a line under the same subject, then
        // the first text returns under another subject. The check posts nothing, so the second
        // round starts from the same messages as the first.
        write_text(board.dir.file("MSG.TXT"), message);
        write_job(board.dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "2", subject);
        const ProcessResult other = board.check();
        EXPECT_EQ(other.exit_code, 0) << other.standard_output;
        EXPECT_FALSE(holds(other.standard_output, "already posted")) << other.standard_output;
    }
}

// What the check warns of, each shown by the job that brings it about; the
// exit code stays what the job itself gives.
TEST(KestrCheck, WarnsOfWhatWillNotBeStoredAsExpected) {
    // Three lines over the limit of 200. Each counts 5 bytes, its four letters and one for the
    // line end, which gives the 15 bytes told.
    std::string too_long;
    for (int i = 0; i < 203; ++i) too_long += "line\r\n";
    struct Case {
        const char* label;
        std::vector<std::string> names;
        std::string message;
        // Put in place of the Board's own subject. The long one has 39 letters S, an accented
        // letter and more: with --utf8 that letter is one byte in code page 437, so it is the 40th
        // byte and survives the cut, though it takes two bytes in the job file.
        std::string subject;
        std::vector<std::string> arguments;
        std::string told;
    };
    // Names are read as one stream of words. In ThreeWordLine the seven words pair up as mary ann,
    // smith john and smith jane, with doe left over.
    const Case cases[] = {
        {"LoneLastWord",
         {"john smith", "jane"},
         "Hi\r\n",
         "Meeting",
         {},
         "warning: NAMES.TXT ends with a lone word, jane, which has no partner and is dropped\n"},
        {"ThreeWordLine",
         {"mary ann smith", "john smith", "jane doe"},
         "Hi\r\n",
         "Meeting",
         {},
         "warning: NAMES.TXT line 1 holds 3 words (mary ann smith): names are taken two words at a time, so the "
         "names after it pair up shifted\n"},
        {"ListedTwice",
         {"john smith", "JOHN SMITH"},
         "Hi\r\n",
         "Meeting",
         {},
         "warning: John Smith is listed 2 times: kestr posts a copy for each\n"},
        {"LinesLeftOut",
         {"john smith"},
         too_long,
         "Meeting",
         {},
         "warning: 3 lines (15 bytes) of MSG.TXT will be left out: kestr stores at most 200 lines and 39999 bytes\n"},
        {"ByteOrderMark",
         {"john smith"},
         "\xEF\xBB\xBFHi\r\n",
         "Meeting",
         {},
         "warning: MSG.TXT begins with a byte-order mark (EF BB BF): its three bytes are stored as text"},
        {"EmptySubject", {"john smith"}, "Hi\r\n", "", {}, "warning: the subject is empty\n"},
        {"Utf8WithoutTheOption",
         {"john smith"},
         "Caf\xC3\xA9\r\n",
         "Meeting",
         {},
         "warning: MSG.TXT holds UTF-8 (line 1): it is stored byte for byte, which board readers show as other "
         "characters; kestr --utf8 stores it in code page 437\n"},
        {"ClosestUserName",
         {"jon smith"},
         "Hi\r\n",
         "Meeting",
         {},
         "  Jon Smith                       NOT IN THE USER BASE\n    closest user names: John Smith\n"},
        {"OneCopy",
         {"john smith"},
         "Hi\r\n",
         "Meeting",
         {},
         "Message text: 1 line, 3 bytes; stored plain (packing does not shorten it)\n"},
        {"OneCopyPosted", {"john smith"}, "Hi\r\n", "Meeting", {}, "\nkestr would post 1 copy.\n"},
        {"Utf8ShownAsStored",
         {"john smith"},
         "Caf\xC3\xA9\r\n",
         std::string(39, 'S') + "\xC3\xA9tail",
         {"--utf8"},
         "Subject is cut to 40 bytes in each header: " + std::string(39, 'S') + "\xC3\xA9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Board board("2", c.names, c.message);
        write_job(board.dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "2", c.subject);
        std::vector<std::string> arguments = c.arguments;
        // The options go first, since an option after the job file is bad usage.
        arguments.push_back("JOB.CFG");
        const ProcessResult result = run_process(check_tool, arguments, {board.dir.path(), {}});
        EXPECT_TRUE(holds(result.standard_output, c.told)) << result.standard_output;
        // True when some recipient is reported as unknown, which is what turns the exit code to 1
        // here, as for Jon Smith or the shifted pairs of ThreeWordLine. The other cases only warn
        // and must still end with 0.
        const bool found_all = holds(result.standard_output, "NOT IN THE USER BASE");
        EXPECT_EQ(result.exit_code, found_all ? 1 : 0);
    }
}

// The close user names of each unknown recipient: one edit away (a letter
// added, dropped, changed or two swapped, the case following the words), the
// two words swapped, and two edits away for a name of up to 12 bytes only.
TEST(KestrCheck, FindsTheCloseUserNamesOfAnUnknownRecipient) {
    struct Case {
        const char* recipient;
        const char* closest;  // "" for none
    };
    // The last three mark the limit on length: an le needs two added letters and is short enough,
    // while colombos needs two changes in a name of 20 bytes and gets no suggestion. With a single
    // change, the same long name is still found.
    const Case cases[] = {
        {"jon smith", "John Smith"},                       // a letter dropped
        {"jhon smith", "John Smith"},                      // two letters swapped
        {"smith john", "John Smith"},                      // the words swapped
        {"john smiths", "John Smith"},                     // a letter added at the end
        {"bobs tone", "Bob Stone"},                        // a space moved: the next letter's case follows
        {"ann lea", "Ann Lee"},                            // a letter changed
        {"an le", "Ann Lee"},                              // two edits, 5 bytes
        {"el browm", "Al Brown"},                          // two edits, 8 bytes
        {"christopher colombus", "Christopher Columbus"},  // one edit, 20 bytes
        {"christopher colombos", ""},                      // two edits, 20 bytes: not searched
    };
    TempDir dir;
    BoardSpec spec = two_conference_board();
    // Added to the three users of the usual board, so John Smith stays available for the first
    // four cases.
    for (const char* user : {"Bob Stone", "Ann Lee", "Al Brown", "Christopher Columbus"})
        spec.users.push_back({user, "", 0, {}});
    build_board(dir.path(), spec);
    std::vector<std::string> names;
    // All the recipients go into one job, so a single check answers every case.
    for (const Case& c : cases) names.push_back(c.recipient);
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
    write_names(dir.file("NAMES.TXT"), names);
    write_text(dir.file("MSG.TXT"), "Hi\r\n");
    const ProcessResult result = run_process(check_tool, {"JOB.CFG"}, {dir.path(), {}});
    const std::string& out = result.standard_output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recipient);
        std::string shown = c.recipient;
        capitalize(shown);
        // The indent before the name and the space after it tie the match to a recipient's own
        // line: a suggestion has one space before the name, and a longer name has a letter where
        // the space is wanted.
        const std::size_t line = out.find("  " + shown + " ");
        ASSERT_NE(line, std::string::npos) << out;
        const std::size_t next = out.find('\n', line) + 1;
        // The whole line below the recipient, without its newline. Comparing it in full also shows
        // that no second user name is suggested beside the expected one.
        const std::string after = out.substr(next, out.find('\n', next) - next);
        if (*c.closest == '\0')
            EXPECT_EQ(after.find("closest user names"), std::string::npos) << after;
        else
            EXPECT_EQ(after, std::string("    closest user names: ") + c.closest);
    }
}

}  // namespace
}  // namespace corvale::testing
