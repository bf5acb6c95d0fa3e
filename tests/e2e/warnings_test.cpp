// SPDX-License-Identifier: MIT
// kestr warns before its first copy of what kestr-check warns of, on
// standard error, its standard output unchanged; with --strict both programs
// refuse a job that draws a warning, with exit code 1 and nothing written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"
#include "tools/board_snapshot.h"

namespace corvale::testing {
namespace {

const std::string check_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

struct Case {
    const char* label;
    std::vector<std::string> names;
    std::string message;
    std::string warning;  // kestr's standard error, "" for none
    int check_exit;       // kestr-check's without --strict
    int warnings = 1;
    const char* removed = nullptr;                    // an MWORK file taken away, which no run creates
    void (*spoil)(const std::string& dir) = nullptr;  // any other change to the board
};

const std::string not_found =
    "kestr: warning: John Smith is not in the user base: the copy is posted, no count raised\n";

// Each line is 6 bytes with its CR LF, so 201 lines make 1206 bytes: the 200-line limit is reached
// long before the one on bytes, and a single line is left out.
std::string many_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line\r\n";
    return text;
}

const Case cases[] = {
    {"Clean", {"john smith", "jane doe"}, "Hi\r\n", "", 0},
    {"UnknownRecipient",
     {"jon smith"},
     "Hi\r\n",
     "kestr: warning: Jon Smith is not in the user base: the copy is posted, no count raised; closest user names: "
     "John Smith\n",
     1},
    {"ListedTwice",
     {"john smith", "JOHN SMITH"},
     "Hi\r\n",
     "kestr: warning: John Smith is listed 2 times: kestr posts a copy for each\n",
     0},
    {"ShiftedPairing",
     {"jane ann doe", "john smith"},
     "Hi\r\n",
     "kestr: warning: NAMES.TXT line 1 holds 3 words (jane ann doe): names are taken two words at a time, so the "
     "names after it pair up shifted\n"
     "kestr: warning: NAMES.TXT ends with a lone word, smith, which has no partner and is dropped\n"
     "kestr: warning: Jane Ann is not in the user base: the copy is posted, no count raised\n"
     "kestr: warning: Doe John is not in the user base: the copy is posted, no count raised\n",
     1,
     4},
    {"Utf8WithoutTheOption",
     {"john smith"},
     "Caf\xC3\xA9\r\n",
     "kestr: warning: MSG.TXT holds UTF-8 (line 1): it is stored byte for byte, which board readers show as other "
     "characters; kestr --utf8 stores it in code page 437\n",
     0},
    {"LinesLeftOut",
     {"john smith"},
     many_lines(201),
     "kestr: warning: 1 line (5 bytes) of MSG.TXT will be left out: kestr stores at most 200 lines and 39999 bytes\n",
     0},
    {"EmptyNamesFile", {}, "Hi\r\n", "kestr: warning: no recipients: nothing to post\n", 0},
    {"EscapeInAName",
     {"jo\x1bhn smith"},
     "Hi\r\n",
     "kestr: warning: Jo^[hn Smith is not in the user base: the copy is posted, no count raised; closest user "
     "names: John Smith\n",
     1},
    // The user files, missing beside a board that has users, or out of step.
    {"UsersDatMissing",
     {"john smith"},
     "Hi\r\n",
     "kestr: warning: USERS.DAT is missing, but USERS.IDX lists 3 users and USERS.SUP holds 3 records: no user is "
     "found and no user's counter raised, and kestr does not create it; restore it from a backup\n" +
         not_found,
     1,
     2,
     "USERS.DAT"},
    {"UsersSupMissing",
     {"john smith"},
     "Hi\r\n",
     "kestr: warning: USERS.SUP is missing beside the 3 users of USERS.DAT: no recipient's count is raised, and "
     "kestr does not create it; restore it from a backup or run the board program's own user-base repair\n",
     0,
     1,
     "USERS.SUP"},
    {"UsersIdxMissing",
     {"john smith"},
     "Hi\r\n",
     "kestr: warning: USERS.IDX is missing beside the 3 users of USERS.DAT: no user is found by name, so their "
     "counters are not raised, and kestr does not create it; rebuild the board's user indexes with its maintenance "
     "program\n" +
         not_found,
     1,
     2,
     "USERS.IDX"},
    {"FileAreasMissing",
     {"john smith"},
     "Hi\r\n",
     "kestr: warning: FAREA.DAT is missing beside the 3 users of USERS.DAT: USERS.SUP's records are taken to hold no "
     "file areas, and kestr does not create it; restore it from a backup\n",
     0,
     1,
     "FAREA.DAT"},
    // A record more than there are users: the layout may be wrong, though
    // the length fits it.
    {"SupplementRecordsBeyondTheUsers",
     {"john smith"},
     "Hi\r\n",
     "kestr: warning: USERS.SUP holds 4 records of 10 bytes for the 3 users of USERS.DAT: FAREA.DAT's or MCONF.DAT's "
     "record count may no longer match USERS.SUP's layout, and then each recipient's count would be raised inside "
     "another user's record; check the user base with the board program's own user-base repair\n",
     0,
     1,
     nullptr,
     [](const std::string& dir) {
         std::vector<std::uint8_t> sup = read_file(mwork_path(dir, "USERS.SUP"));
         sup.resize(sup.size() + 10);
         write_file(mwork_path(dir, "USERS.SUP"), sup);
     }},
};

struct JobBoard {
    TempDir dir;
    explicit JobBoard(const Case& c) {
        BoardSpec spec;
        spec.main_dir = ".";
        spec.conferences = {FixtureConference{3, 1}};
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}};
        build_board(dir.path(), spec);
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
        write_names(dir.file("NAMES.TXT"), c.names);
        write_text(dir.file("MSG.TXT"), c.message);
        if (c.removed != nullptr) std::filesystem::remove(mwork_path(dir.path(), c.removed));
        if (c.spoil != nullptr) c.spoil(dir.path());
    }
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        return run_process(program, arguments, {dir.path(), {}});
    }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A job whose names are all in the user base, to be run as its job file says.
const Case& cases_of_names_only() { return cases[0]; }

TEST(Warnings, KestrWarnsOnStandardErrorAndPostsAsBefore) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JobBoard board(c);
        const ProcessResult result = board.run(KESTR_PATH, {"JOB.CFG"});
        EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        EXPECT_EQ(result.standard_error, c.warning);
        EXPECT_FALSE(holds(result.standard_output, "warning")) << result.standard_output;
        EXPECT_EQ(holds(result.standard_output, "Message Send to "), !c.names.empty());
        if (c.removed != nullptr) {
            EXPECT_FALSE(file_exists(mwork_path(board.dir.path(), c.removed)));
        }
    }
}

TEST(Warnings, ComeBeforeTheFirstCopy) {
    JobBoard board(cases[1]);
    // The last field, true, brings standard error into standard_output, so the places of the
    // warning and of the posting line can be compared in one text.
    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {}, true});
    const std::size_t warning = result.standard_output.find("kestr: warning: Jon Smith");
    ASSERT_NE(warning, std::string::npos) << result.standard_output;
    EXPECT_LT(warning, result.standard_output.find("Message Send to Jon Smith"));
}

// Every warning is a refusal under --strict, in both programs, before
// anything is written; a clean job runs as without it.
TEST(Warnings, StrictRefusesEveryWarningInBothPrograms) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const bool warned = !c.warning.empty();
        JobBoard board(c);
        // Taken before any program runs. The runs below share this board, which works because the
        // checks and the dry run must leave it as it was.
        const auto before = snapshot(board.dir.path());

        const ProcessResult plain_check = board.run(check_tool, {"JOB.CFG"});
        EXPECT_EQ(plain_check.exit_code, c.check_exit) << plain_check.standard_output;
        const ProcessResult check = board.run(check_tool, {"--strict", "JOB.CFG"});
        // A name listed twice shows the difference: plain kestr-check ends with 0, with --strict
        // it ends with 1.
        EXPECT_EQ(check.exit_code, warned ? 1 : 0) << check.standard_output;
        EXPECT_EQ(snapshot(board.dir.path()), before);

        // The dry run has to match kestr-check --strict in exit code and, byte for byte, in
        // standard output.
        const ProcessResult dry = board.run(KESTR_PATH, {"--dry-run", "--strict", "JOB.CFG"});
        EXPECT_EQ(dry.exit_code, check.exit_code);
        EXPECT_EQ(dry.standard_output, check.standard_output);

        // The real run comes last, because a clean job posts here and changes the board for
        // whatever would follow.
        const ProcessResult run = board.run(KESTR_PATH, {"--strict", "JOB.CFG"});
        EXPECT_EQ(run.exit_code, warned ? 1 : 0) << run.standard_error;
        // A clean job has now posted, so the refusal text and the unchanged snapshot are asked
        // only of the warned rows.
        if (!warned) continue;
        // The warnings come first, as without --strict, then the refusal with its count:
        // ShiftedPairing ends in "4 warnings, so nothing was posted".
        EXPECT_EQ(run.standard_error, c.warning + "kestr: --strict: " + std::to_string(c.warnings) +
                                          (c.warnings == 1 ? " warning" : " warnings") + ", so nothing was posted\n");
        EXPECT_FALSE(holds(run.standard_output, "Message Send to ")) << run.standard_output;
        EXPECT_EQ(snapshot(board.dir.path()), before);
    }
}

// A job file saved with a byte-order mark: --utf8 drops it; without it the
// mark begins the message file's name, and kestr says so before it opens
// that file, and refuses under --strict.
TEST(Warnings, JobFileByteOrderMarkIsDroppedUnderUtf8AndToldWithoutIt) {
    const std::string warning =
        "kestr: warning: the job file begins with a byte-order mark (EF BB BF): its first word, the message file's "
        "name, begins with it, so that file is not found; save the job file without it or use --utf8, which drops "
        "it\n";
    struct MarkCase {
        std::vector<std::string> options;
        int exit_code;
        std::string standard_error;  // its start
        bool posted;
    };
    const MarkCase cases[] = {
        {{}, 1, warning + "kestr: Unable to open: \\uFEFFMSG.TXT: ", false},
        {{"--strict"}, 1, warning + "kestr: --strict: 1 warning, so nothing was posted\n", false},
        {{"--utf8"}, 0, "", true},
        {{"--utf8", "--strict"}, 0, "", true},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        JobBoard board(cases_of_names_only());
        write_text(board.dir.file("JOB.CFG"), "\xEF\xBB\xBFMSG.TXT NAMES.TXT 1\r\nMeeting\r\n");
        std::vector<std::string> arguments = c.options;
        arguments.push_back("JOB.CFG");
        const ProcessResult check = board.run(check_tool, arguments);
        EXPECT_EQ(check.exit_code, c.exit_code) << check.standard_output;
        EXPECT_EQ(holds(check.standard_output, "warning: the job file begins with a byte-order mark"), !c.posted);

        const auto before = snapshot(board.dir.path());
        const ProcessResult result = run_process(KESTR_PATH, arguments, {board.dir.path(), {{"LC_ALL", "C.UTF-8"}}});
        EXPECT_EQ(result.exit_code, c.exit_code) << result.standard_error;
        EXPECT_EQ(result.standard_error.substr(0, c.standard_error.size()), c.standard_error);
        // The board program's text keeps the job's bytes.
        EXPECT_TRUE(holds(result.standard_output, c.posted ? " Message: MSG.TXT\n" : " Message: \xEF\xBB\xBFMSG.TXT\n"))
            << result.standard_output;
        EXPECT_EQ(holds(result.standard_output, "Message Send to John Smith"), c.posted);
        if (!c.posted) {
            EXPECT_EQ(snapshot(board.dir.path()), before);
        }
    }
}

// The warnings load the user base before the run does. A user file held
// against every open past the minute (here as a DOS node under DOSBox-X
// holds it deny-all: a write lock on the byte at 2^32) ends the run once
// the warnings' open has given up: one wait of 60 s, as its notice says, not
// a second one for the run's own open. Played out on the virtual clock.
TEST(Warnings, AFileTheyWaitedOutEndsTheRunAfterOneMinute) {
    JobBoard board(cases[0]);
    const int fd = ::open(mwork_path(board.dir.path(), "USERS.DAT").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock deny_all = {};
    deny_all.l_type = F_WRLCK;
    deny_all.l_whence = SEEK_SET;
    deny_all.l_start = off_t{1} << 32;
    deny_all.l_len = 1;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &deny_all), 0);
    const ProcessResult result =
        run_process(KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {{"CORVALE_TEST_INSTANT_WAITS", "1"}}});
    ::close(fd);

    EXPECT_EQ(result.exit_code, 1);
    const std::string message = "Unable to open: USERS.DAT";
    ASSERT_GE(result.standard_output.size(), message.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - message.size()), message);
    const std::string& error = result.standard_error;
    const std::string notice =
        "kestr: waiting for the open of .\\MWORK\\USERS.DAT, refused by another's sharing mode; gives up after 60 s\n";
    const std::size_t first = error.find(notice);
    ASSERT_NE(first, std::string::npos) << error;
    EXPECT_EQ(error.find("waiting for", first + notice.size()), std::string::npos) << "a second wait:\n" << error;
    EXPECT_NE(error.find("USERS.DAT ended after 60.0 s\n", first), std::string::npos) << error;
}

}  // namespace
}  // namespace corvale::testing
