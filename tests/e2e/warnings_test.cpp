// SPDX-License-Identifier: MIT
// kestr warns before its first copy of what kestr-check warns of, on
// standard error, its standard output unchanged; with --strict both programs
// refuse a job that draws a warning, with exit code 1 and nothing written.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
};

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
    }
    ProcessResult run(const std::string& program, const std::vector<std::string>& arguments) const {
        return run_process(program, arguments, {dir.path(), {}});
    }
};

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Warnings, KestrWarnsOnStandardErrorAndPostsAsBefore) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JobBoard board(c);
        const ProcessResult result = board.run(KESTR_PATH, {"JOB.CFG"});
        EXPECT_EQ(result.exit_code, 0) << result.standard_error;
        EXPECT_EQ(result.standard_error, c.warning);
        EXPECT_FALSE(holds(result.standard_output, "warning")) << result.standard_output;
        EXPECT_EQ(holds(result.standard_output, "Message Send to "), !c.names.empty());
    }
}

TEST(Warnings, ComeBeforeTheFirstCopy) {
    JobBoard board(cases[1]);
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
        const auto before = snapshot(board.dir.path());

        const ProcessResult plain_check = board.run(check_tool, {"JOB.CFG"});
        EXPECT_EQ(plain_check.exit_code, c.check_exit) << plain_check.standard_output;
        const ProcessResult check = board.run(check_tool, {"--strict", "JOB.CFG"});
        EXPECT_EQ(check.exit_code, warned ? 1 : 0) << check.standard_output;
        EXPECT_EQ(snapshot(board.dir.path()), before);

        const ProcessResult dry = board.run(KESTR_PATH, {"--dry-run", "--strict", "JOB.CFG"});
        EXPECT_EQ(dry.exit_code, check.exit_code);
        EXPECT_EQ(dry.standard_output, check.standard_output);

        const ProcessResult run = board.run(KESTR_PATH, {"--strict", "JOB.CFG"});
        EXPECT_EQ(run.exit_code, warned ? 1 : 0) << run.standard_error;
        if (!warned) continue;
        EXPECT_EQ(run.standard_error, c.warning + "kestr: --strict: " + std::to_string(c.warnings) +
                                          (c.warnings == 1 ? " warning" : " warnings") + ", so nothing was posted\n");
        EXPECT_FALSE(holds(run.standard_output, "Message Send to ")) << run.standard_output;
        EXPECT_EQ(snapshot(board.dir.path()), before);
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
