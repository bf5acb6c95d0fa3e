// SPDX-License-Identifier: MIT
// No byte of a job, a names file, a message or a stored header steers the
// terminal: everything the programs print of them goes through the display
// filter, but kestr's standard output, which is the board program's text
// byte for byte. Small fixtures of what a mutation run found.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

const std::string tools = CORVALE_TOOLS_DIR;
const std::vector<std::pair<std::string, std::string>> utf8_terminal = {{"LC_ALL", "C.UTF-8"}};

// The bytes that would steer a terminal: ESC, a C1 CSI raw and in UTF-8, a
// right-to-left override, a byte that is no UTF-8.
const std::string escape = "\x1B[2J";
const std::string csi =
    "\x9B"
    "31m";
const std::string utf8_csi =
    "\xC2\x9B"
    "31m";
const std::string override = "\xE2\x80\xAE";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void expect_no_steering_bytes(const std::string& text) {
    for (const std::string& bytes : {std::string("\x1B"), std::string("\x9B"), override, std::string("\xFF")})
        EXPECT_FALSE(holds(text, bytes)) << text;
}

struct Board {
    TempDir dir;
    explicit Board(const std::string& subject, const std::vector<std::string>& names, const std::string& message) {
        BoardSpec spec;
        spec.conferences.resize(1);
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
        build_board(dir.path(), spec);
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", subject);
        write_names(dir.file("NAMES.TXT"), names);
        write_text(dir.file("MSG.TXT"), message);
    }
};

// The job's subject and the names file's names as kestr-check shows them.
TEST(TerminalSafety, KestrCheckFiltersTheJobAndTheNames) {
    const Board board("Meet" + escape + "ing" + override, {"john smith", "mal" + escape + "lory x" + csi}, "Hello\r\n");
    const ProcessResult result = run_process(tools + "/kestr-check", {"JOB.CFG"}, {board.dir.path(), utf8_terminal});
    expect_no_steering_bytes(result.standard_output + result.standard_error);
    EXPECT_TRUE(holds(result.standard_output, " Subject: Meet^[[2Jing\\u202E\n")) << result.standard_output;
    EXPECT_TRUE(holds(result.standard_output, "^[[2J")) << result.standard_output;
    EXPECT_TRUE(holds(result.standard_output, "\\x9B31m")) << result.standard_output;
}

// A line feed inside a stored subject shows as ^J on the message's own
// listing line, and makes no listing line of its own.
TEST(TerminalSafety, KestrReadShowsALineFeedInAFieldAsControl) {
    TempDir dir;
    BoardSpec spec;
    FixtureConference conference{5, 1};
    conference.messages = {
        {5, "Sysop" + escape, "All", "Hi\n     9  01/01/99 00:00  From: Sysop", "01/02/99 10:00", {"Body"}}};
    spec.conferences = {conference};
    build_board(dir.path(), spec);
    const ProcessResult result = run_process(tools + "/kestr-read", {dir.path(), "1"}, {"", utf8_terminal});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    expect_no_steering_bytes(result.standard_output);
    EXPECT_TRUE(
        holds(result.standard_output, "From: Sysop^[[2J  To: All  Subject: Hi^J     9  01/01/99 00:00  From: Sysop"))
        << result.standard_output;
    EXPECT_EQ(std::count(result.standard_output.begin(), result.standard_output.end(), '\n'), 2)
        << result.standard_output;
}

// kestr --utf8 reports what it could not store with the bytes filtered;
// its standard output keeps the job's bytes as the board program prints
// them.
TEST(TerminalSafety, KestrFiltersItsLossReportsAndKeepsItsStandardOutput) {
    const Board board("Meet" + escape, {"john smith"}, "a" + utf8_csi + " b" + override + " c\xFF\r\n");
    const ProcessResult result = run_process(KESTR_PATH, {"--utf8", "JOB.CFG"}, {board.dir.path(), utf8_terminal});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    expect_no_steering_bytes(result.standard_error);
    EXPECT_TRUE(holds(result.standard_error, "U+009B \"\\xC2\\x9B\" has no code page 437 form"))
        << result.standard_error;
    EXPECT_TRUE(holds(result.standard_error, "U+202E \"\\u202E\" has no code page 437 form")) << result.standard_error;
    EXPECT_TRUE(holds(result.standard_error, "the byte \\xFF, which is not UTF-8,")) << result.standard_error;
    EXPECT_TRUE(holds(result.standard_output, "\n Subject: Meet" + escape + "\n")) << result.standard_output;
}

// A stopped run's names left for a rerun are filtered like every other line
// of its standard error. The disk fails at the second copy's first write.
TEST(TerminalSafety, KestrFiltersTheNamesOfAStoppedRun) {
    const Board board("Meeting", {"john smith", "eve" + escape + " x" + override}, "Hello\r\n");
    const ProcessResult result = run_process(
        KESTR_PATH, {"JOB.CFG"}, {board.dir.path(), {{"LC_ALL", "C.UTF-8"}, {"CORVALE_TEST_FAIL_FROM_WRITE", "8"}}});
    EXPECT_EQ(result.exit_code, 1);
    expect_no_steering_bytes(result.standard_error);
    EXPECT_TRUE(holds(result.standard_error, "\nkestr: not posted: Eve^[[2j X\\u202E\n")) << result.standard_error;
}

}  // namespace
}  // namespace corvale::testing
