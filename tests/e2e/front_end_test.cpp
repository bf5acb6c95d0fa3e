// SPDX-License-Identifier: MIT
// The real kestr, run in a scratch board directory: what it prints, byte for
// byte, and how it ends. Standard output is a pipe here, so no screen-clearing
// bytes appear.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

// Every expected output in this file starts with this text, even for a run that fails or gets no
// argument, so one changed byte here fails all the tests at once.
const std::string banner = "\n\tCorvale 1.0               From Tessaline\n\n\n\tReading files.....\n";
// Expected after the banner when kestr gets no argument, a run that still ends with exit code 0.
// The spelling and the absence of a final newline both count, because the comparison is exact.
const std::string usage =
    "\n Error opening Cfg file!\n Corvale must be used in the following mannor"
    "\n\n KESTR KESTR.CFG\n\n All files must be in your main TriBBS directory";

// The file names and subject appear as the job spells them, while the conference is the number
// kestr made of its word: a job saying "+7" is expected to show 7, and "12x" to show 12. That is
// why conference is an int here and the rest are strings.
std::string summary(const std::string& message, const std::string& names, int conference, const std::string& subject) {
    return "\n Message: " + message + "\n List of Names: " + names +
           "\n Conference number: " + std::to_string(conference) + "\n Subject: " + subject + "\n";
}

// The text begins as well as ends with a newline, so two copies in a row have an empty line
// between them. The name passed in must already be capitalized as kestr reports it: "jOHN sMITH"
// in the names file needs "John Smith" here.
std::string sent(const std::string& name) { return "\nMessage Send to " + name + "\n"; }

// One run of kestr: the files it finds, its arguments, and the complete standard output and exit
// code it must give.
struct RunCase {
    const char* label;
    std::vector<std::string> arguments;
    // For the three files, nullopt means the file does not exist, while "" means it exists and is
    // empty. The difference matters most for the names file: an empty one ends the run cleanly
    // after the summary, a missing one is an error with exit code 1.
    std::optional<std::string> job_file;      // written as JOB.CFG
    std::optional<std::string> names_file;    // written as NAMES.TXT
    std::optional<std::string> message_file;  // written as MSG.TXT
    std::string output;
    int exit_code;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
// Without it a failing case would be printed as a dump of the struct's bytes instead of its label.
void PrintTo(const RunCase& c, std::ostream* out) { *out << c.label; }

// A board that every posting case fits: twelve conferences and the users the
// names files list, so that the cases hold whether or not the run posts.
BoardSpec board_for_posting() {
    BoardSpec spec;
    // Twelve, because job_12 posts into conference 12; with fewer, its cases that have recipients
    // would name a conference the board lacks.
    spec.conferences.resize(12);
    for (FixtureConference& conference : spec.conferences) conference.write_message_files = true;
    // kestr warns on standard error about a recipient missing from the user base, and the test
    // wants standard error empty when the exit code is 0. A new name in a successful case must
    // therefore be added here too.
    for (const char* name : {"Sysop", "John Smith", "Jane Doe"}) spec.users.push_back({name, "", 0, {}});
    return spec;
}

class FrontEndTest : public ::testing::TestWithParam<RunCase> {};

// Each case gets its own directory and a freshly built board, so copies posted by one case cannot
// affect another.
TEST_P(FrontEndTest, PrintsExactlyThisAndEndsSo) {
    const RunCase& c = GetParam();
    TempDir dir;
    build_board(dir.path(), board_for_posting());
    // These tests ask whether the optional holds a value, not whether the text is empty, so ""
    // still creates a file.
    if (c.job_file) write_text(dir.file("JOB.CFG"), *c.job_file);
    if (c.names_file) write_text(dir.file("NAMES.TXT"), *c.names_file);
    if (c.message_file) write_text(dir.file("MSG.TXT"), *c.message_file);

    const ProcessResult result = run_process(KESTR_PATH, c.arguments, {dir.path(), {}});
    // The whole output is compared, not searched, so an extra line or a missing newline fails the
    // case as surely as a wrong word.
    EXPECT_EQ(result.standard_output, c.output);
    EXPECT_EQ(result.exit_code, c.exit_code);
    // A failure adds what to do on standard error (its words are tested with the remedies).
    EXPECT_EQ(result.standard_error.empty(), c.exit_code == 0) << result.standard_error;
}

const std::string job_12 = "MSG.TXT\r\nNAMES.TXT\r\n12\r\nBoard meeting\r\n";
// Two different letters show which part is kept: the first 80 characters are the 50 a's and 30 of
// the b's.
const std::string subject_100 = std::string(50, 'a') + std::string(50, 'b');
// One character over the limit of 81; the error is expected to repeat all 82.
const std::string long_job_name = std::string(82, 'J');

// Cases with an empty names file check only how the job is read, since the run stops after the
// summary. That is how conference 0, from "x" or 65543, can end with exit code 0 although the
// board starts at conference 1. Failures found while reading the job, such as a 21-character word
// against the limit of 19, come before any summary. The labels become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Runs, FrontEndTest,
    ::testing::Values(
        RunCase{"NoArgument", {}, job_12, "", "Hi\r\n", banner + usage, 0},
        RunCase{"FourLineJob",
                {"JOB.CFG"},
                job_12,
                "",
                "Hi\r\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting"),
                0},
        RunCase{"OneLineJob",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT 12 Board meeting\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting"),
                0},
        RunCase{"BlankLinesBeforeTheSubject",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT 12\r\n\r\n\r\n    Board meeting\r\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting"),
                0},
        RunCase{"SubjectOf100Characters",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT 12\r\n" + subject_100 + "\r\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, subject_100.substr(0, 80)),
                0},
        RunCase{"ConferencePlusSeven",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT +7 s\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 7, "s"),
                0},
        RunCase{"ConferenceTwelveX",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT 12x s\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "s"),
                0},
        RunCase{"ConferenceX",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT x s\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 0, "s"),
                0},
        // 65543 would wrap to 7 in sixteen bits; it is shown and kept as 0.
        RunCase{"ConferenceBeyondSixteenBits",
                {"JOB.CFG"},
                "MSG.TXT NAMES.TXT 65543 s\n",
                "",
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 0, "s"),
                0},
        RunCase{"NamesFilePairings",
                {"JOB.CFG"},
                job_12,
                "john smith\r\njane doe",
                "Hi\r\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting") + sent("John Smith") + sent("Jane Doe"),
                0},
        RunCase{"NamesOnOneLineWithALoneWord",
                {"JOB.CFG"},
                job_12,
                "john smith jane doe mary\n",
                "Hi\r\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting") + sent("John Smith") + sent("Jane Doe"),
                0},
        RunCase{"MixedCaseNameReportedCapitalized",
                {"JOB.CFG", "IGNORED.CFG"},
                job_12,
                "jOHN sMITH\n",
                "Hi\r\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting") + sent("John Smith"),
                0},
        RunCase{"MissingMessageFile",
                {"JOB.CFG"},
                "msg.txt NAMES.TXT 12 s\n",
                "john smith\n",
                std::nullopt,
                banner + summary("msg.txt", "NAMES.TXT", 12, "s") + "Unable to open: MSG.TXT\n",
                1},
        RunCase{"MissingMessageFileWithPercentSign",
                {"JOB.CFG"},
                "A%SB NAMES.TXT 12 s\n",
                "john smith\n",
                std::nullopt,
                banner + summary("A%SB", "NAMES.TXT", 12, "s") + "Unable to open: A%SB\n",
                1},
        RunCase{"MissingJobFile", {"NOJOB.CFG"}, std::nullopt, "", "Hi\n", banner + "ERROR Opening NOJOB.CFG", 1},
        RunCase{"MissingNamesFile",
                {"JOB.CFG"},
                job_12,
                std::nullopt,
                "Hi\n",
                banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting") + "\nError opening -NAMES.TXT-\n",
                1},
        RunCase{"JobWordTooLong",
                {"JOB.CFG"},
                "MESSAGE-FILE-NAME.TXT NAMES.TXT 12 s\n",
                "john smith\n",
                "Hi\n",
                banner + "\nERROR Reading JOB.CFG: the word MESSAGE-FILE-NAME.TXT is longer "
                         "than 19 characters\n",
                1},
        RunCase{"JobFileNameTooLong",
                {long_job_name},
                std::nullopt,
                std::nullopt,
                std::nullopt,
                banner + "\nERROR The job file name is longer than 81 characters: " + long_job_name + "\n",
                1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FrontEnd, RefusesMoreThan81RecipientsBeforeSendingAny) {
    TempDir dir;
    build_board(dir.path(), board_for_posting());
    write_text(dir.file("JOB.CFG"), job_12);
    write_text(dir.file("MSG.TXT"), "Hi\r\n");
    std::string names;
    // 82 pairs make one recipient too many. The same person repeated counts each time, so
    // duplicates are not merged before the limit is applied.
    for (int i = 0; i < 82; ++i) names += "john smith\r\n";
    write_text(dir.file("NAMES.TXT"), names);

    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}});
    // No "Message Send to" line is expected, not even for the first 81 names: the list is counted
    // in full before the first copy.
    EXPECT_EQ(result.standard_output, banner + summary("MSG.TXT", "NAMES.TXT", 12, "Board meeting") +
                                          "\nError reading -NAMES.TXT-: more than 81 names, nothing was posted\n");
    EXPECT_EQ(result.exit_code, 1);
}

// With nobody to post to, no board file is opened: a directory without a
// board and a conference no board has still end cleanly, and nothing appears.
TEST(FrontEnd, EmptyRecipientListOpensNoBoardFile) {
    // build_board is left out on purpose, so an attempt to open a board file would fail and change
    // the output or the exit code.
    TempDir dir;
    write_text(dir.file("JOB.CFG"), "MSG.TXT NAMES.TXT 0 Nothing to send\n");
    // The file has to exist, as a missing one is an error, but it holds only blanks, a tab and
    // line ends. This covers a list that is empty although its file is not.
    write_text(dir.file("NAMES.TXT"), " \r\n\t\r\n");

    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}});
    EXPECT_EQ(result.standard_output, banner + summary("MSG.TXT", "NAMES.TXT", 0, "Nothing to send"));
    EXPECT_EQ(result.exit_code, 0);
    // These two checks catch a run that creates board files while opening them, which the output
    // alone would not show.
    EXPECT_FALSE(file_exists(dir.file("SYSDAT2.DAT")));
    EXPECT_FALSE(file_exists(dir.file("MWORK")));
}

}  // namespace
}  // namespace corvale::testing
