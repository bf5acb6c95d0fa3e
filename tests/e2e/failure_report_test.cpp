// SPDX-License-Identifier: MIT
// What kestr adds on standard error when a run fails: the line that says
// what to do, and, once posting had begun, where the run stopped with the
// names left for a rerun. Standard output stays the board program's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

// Three conferences, conference 1 holding messages up to 17; three users.
BoardSpec board_spec(const std::string& main_dir = "") {
    BoardSpec spec;
    spec.main_dir = main_dir;
    spec.conferences.resize(3);
    spec.conferences[0].last_message_number = 17;
    spec.conferences[0].write_message_files = true;
    spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}};
    return spec;
}

struct FailureCase {
    const char* label;
    std::string main_dir;  // in SYSDAT2.DAT; "" = the board's host path
    std::string conference;
    std::function<void(const std::string& dir)> spoil;
    bool drive_c_is_parent;   // CORVALE_DRIVE_C set to the board's parent directory
    std::string drive_c;      // else this value, when not empty
    std::string output_ends;  // standard output's end: the failure's message
    std::string error;        // standard error; <board> and <parent> stand for the directories
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class FailureReport : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureReport, PrintsTheMessageThenWhatToDo) {
    const FailureCase& c = GetParam();
    TempDir parent;
    const std::string dir = parent.file("BOARD");
    build_board(dir, board_spec(c.main_dir));
    write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", c.conference, "Meeting");
    write_names(dir + "/NAMES.TXT", {"john smith"});
    write_text(dir + "/MSG.TXT", "Hello\r\n");
    if (c.spoil) c.spoil(dir);
    std::vector<std::pair<std::string, std::string>> environment;
    if (c.drive_c_is_parent) environment.emplace_back("CORVALE_DRIVE_C", parent.path());
    if (!c.drive_c.empty()) environment.emplace_back("CORVALE_DRIVE_C", c.drive_c);

    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir, environment});
    EXPECT_EQ(result.exit_code, 1);
    const std::string& out = result.standard_output;
    ASSERT_GE(out.size(), c.output_ends.size()) << out;
    EXPECT_EQ(out.substr(out.size() - c.output_ends.size()), c.output_ends);
    const std::string error = with_directory_as_named(c.error, "<board>", dir);
    EXPECT_EQ(result.standard_error, with_directory_as_named(error, "<parent>", parent.path()));
}

void remove_file(const std::string& path) { std::filesystem::remove(path); }

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureReport,
    ::testing::Values(
        FailureCase{"NoSysdat2", "", "1", [](const std::string& d) { remove_file(d + "/SYSDAT2.DAT"); }, false, "",
                    "Unable to open: SYSDAT2.DAT",
                    "\nkestr: Unable to open: SYSDAT2.DAT: <board>/SYSDAT2.DAT: No such file or directory\n"
                    "kestr: Run kestr in the board's main directory, where SYSDAT2.DAT is; it was looked for in "
                    "the working directory, <board>.\n"},
        FailureCase{"ConferenceBeyondTheBoards", "", "5", nullptr, false, "", "Invalid conference number!\n",
                    "kestr: Invalid conference number!\n"
                    "kestr: The job asks for conference 5; this board has conferences 1 to 3 (MCONF.DAT): "
                    "correct the job file's third word.\n"},
        FailureCase{"MissingMessageFile", "", "1", [](const std::string& d) { remove_file(d + "/MSG.TXT"); }, false, "",
                    "Unable to open: MSG.TXT\n",
                    "kestr: Unable to open: MSG.TXT: <board>/MSG.TXT: No such file or directory\n"
                    "kestr: The message file named in the job is opened as named, relative to the working "
                    "directory, <board> (the message shows its name in upper case): check the job's first word and "
                    "that the file is there.\n"},
        FailureCase{"UnmappedDrive", "C:\\NOWHERE", "1", nullptr, false, "", "Unable to open: SYSDAT1.DAT",
                    "\nkestr: Unable to open: SYSDAT1.DAT: No such file or directory\n"
                    "kestr: SYSDAT1.DAT is found from the main directory in SYSDAT2.DAT: C:\\NOWHERE\\SYSDAT1.DAT "
                    "leads to no host directory: set CORVALE_DRIVE_C to the host directory that stands for C:\\, "
                    "or run in the board's main directory under that tree.\n"},
        FailureCase{"DriveMappedAmiss", "C:\\BOARD", "1", nullptr, false, "/nonexistent-corvale",
                    "Unable to open: SYSDAT1.DAT",
                    "\nkestr: Unable to open: SYSDAT1.DAT: /nonexistent-corvale/BOARD/SYSDAT1.DAT: No such file or "
                    "directory\n"
                    "kestr: SYSDAT1.DAT is found from the main directory in SYSDAT2.DAT: C:\\BOARD\\SYSDAT1.DAT "
                    "leads to no host directory under CORVALE_DRIVE_C=/nonexistent-corvale: set it to the host "
                    "directory that stands for C:\\.\n"},
        FailureCase{
            "MappedDriveMissingFile", "C:\\BOARD", "1", [](const std::string& d) { remove_file(d + "/SYSDAT1.DAT"); },
            true, "", "Unable to open: SYSDAT1.DAT",
            "\nkestr: Unable to open: SYSDAT1.DAT: <board>/SYSDAT1.DAT: No such file or directory\n"
            "kestr: SYSDAT1.DAT is found from the main directory in SYSDAT2.DAT: C:\\BOARD\\SYSDAT1.DAT is "
            "the host path <board>/SYSDAT1.DAT (CORVALE_DRIVE_C=" +
                std::string("<parent>") + "): check that it exists and that this user may read and write it.\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A run stopped after posting began lists the copies posted, the one in
// hand, and the names left, ready as the names file of a rerun.
struct StopCase {
    const char* label;
    std::function<void(const std::string& dir)> spoil;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string output_ends;
    std::string error;  // after the user base's warning; <board> stands for the board directory
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

class StoppedRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(StoppedRun, SaysWhereItStoppedAndWhatIsLeft) {
    const StopCase& c = GetParam();
    TempDir dir;
    build_board(dir.path(), board_spec());
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
    write_names(dir.file("NAMES.TXT"), {"john smith", "JANE DOE", "mary major"});
    write_text(dir.file("MSG.TXT"), "Hello\r\n");
    c.spoil(dir.path());
    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), c.environment});
    EXPECT_EQ(result.exit_code, 1);
    const std::string& out = result.standard_output;
    ASSERT_GE(out.size(), c.output_ends.size()) << out;
    EXPECT_EQ(out.substr(out.size() - c.output_ends.size()), c.output_ends);
    // Before the first copy kestr warns of the recipient the user base lacks.
    EXPECT_EQ(result.standard_error,
              "kestr: warning: Mary Major is not in the user base: the copy is posted, no count raised\n" +
                  with_directory_as_named(c.error, "<board>", dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedRun,
    ::testing::Values(
        // A copy writes seven times (its text block, the conference counter,
        // header, index entry, the sender's, the recipient's and the system's
        // counters): the disk fails at Jane Doe's counter, the second copy's
        // sixth write, after its header was written.
        StopCase{
            "AtTheSecondCopysCounter",
            [](const std::string&) {},
            {{"CORVALE_TEST_FAIL_FROM_WRITE", "13"}},
            "\nMessage Send to John Smith\nDisk write error: USERS.SUP",
            "\nkestr: Disk write error: USERS.SUP: <board>/MWORK/USERS.SUP: Input/output error\n"
            "kestr: Check the disk (free space, errors) and USERS.SUP's permissions; then run the job again for the "
            "names not yet posted.\n"
            "kestr: the run stopped at recipient 2 of 3: 2 copies posted, 1 name not posted\n"
            "kestr: posted: John Smith (message 18)\n"
            "kestr: posted: Jane Doe (message 19)\n"
            "kestr: Jane Doe's copy, message 19, is posted, but not all of its counters were raised\n"
            "kestr: not posted: Mary Major\n"
            "kestr: to finish the job, run the same command again with --skip-posted: kestr -C <board> --skip-posted "
            "JOB.CFG\n"},
        // The last copy's index entry (the third copy's fourth write) fails:
        // its header stands, and the rerun completes it.
        StopCase{
            "AtTheLastCopysIndexEntry",
            [](const std::string&) {},
            {{"CORVALE_TEST_FAIL_FROM_WRITE", "18"}},
            "\nMessage Send to Jane Doe\nDisk write error: Conference IDX file",
            "\nkestr: Disk write error: Conference IDX file: <board>/MWORK/M0001.IDX: Input/output error\n"
            "kestr: Check the disk (free space, errors) and Conference IDX file's permissions; then run the job again "
            "for the names not yet posted.\n"
            "kestr: the run stopped at recipient 3 of 3: 3 copies posted, 0 names not posted\n"
            "kestr: posted: John Smith (message 18)\n"
            "kestr: posted: Jane Doe (message 19)\n"
            "kestr: posted: Mary Major (message 20)\n"
            "kestr: Mary Major's copy, message 20, is posted, but its index entry and counters are not yet written\n"
            "kestr: to complete message 20, run the same command again with --skip-posted: kestr -C <board> "
            "--skip-posted "
            "JOB.CFG\n"},
        // Refused before anything of the copy is written.
        StopCase{
            "InTheFirstCopy",
            [](const std::string& d) {
                std::filesystem::resize_file(conference_path(d, 1, "PTR"), 32767 * layout::header_size);
            },
            {},
            "Conference PTR file holds 32767 messages and takes no more",
            "\nkestr: Conference PTR file holds 32767 messages and takes no more\n"
            "kestr: The conference is full: purge and pack it with the board's maintenance program, or post into "
            "another conference.\n"
            "kestr: the run stopped at recipient 1 of 3 with nothing posted; to post the job, run the same command "
            "again: kestr -C <board> JOB.CFG\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// A board file that no wait can open ends the run at its first refusal,
// in the same form in every program: the message, the host path in full and
// the system's reason, then what to change. kestr's standard output keeps
// the board program's message.
TEST(RefusedBoardFile, EveryProgramSaysItInWordsAtOnce) {
    struct Case {
        const char* label;
        std::string program;
        std::vector<std::string> arguments;
        std::string file;         // under MWORK, made a symbolic link to itself
        bool named_from_sysdat2;  // by the main directory SYSDAT2.DAT holds, else by the one given
        std::string output;
        std::string error_starts;
        std::string remedy_holds;
    };
    const std::string tools = CORVALE_TOOLS_DIR;
    const Case cases[] = {
        {"KestrConferenceText",
         KESTR_PATH,
         {"JOB.CFG"},
         "M0001.TXT",
         true,
         "Unable to open: Conference TXT file",
         "\nkestr: Unable to open: Conference TXT file: <file>: Too many levels of symbolic links\n",
         "a symbolic link on it leads round in a loop"},
        {"KestrCheckUsers",
         tools + "/kestr-check",
         {"JOB.CFG"},
         "USERS.DAT",
         true,
         "",
         "kestr-check: Unable to open: USERS.DAT: <file>: Too many levels of symbolic links\n",
         "a symbolic link on it leads round in a loop"},
        {"KestrReadConference",
         tools + "/kestr-read",
         {".", "1"},
         "MCONF.DAT",
         false,
         "",
         "kestr-read: Unable to open: MCONF.DAT: <file>: Too many levels of symbolic links\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        build_board(dir.path(), board_spec());
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
        write_names(dir.file("NAMES.TXT"), {"john smith"});
        write_text(dir.file("MSG.TXT"), "Hello\r\n");
        const std::string looped = mwork_path(dir.path(), c.file);
        std::filesystem::remove(looped);
        std::filesystem::create_symlink(c.file, looped);

        const ProcessResult result = run_process(c.program, c.arguments, {dir.path(), {}});
        EXPECT_EQ(result.exit_code, 1);
        const std::string& out = result.standard_output;
        if (!c.output.empty()) {
            ASSERT_GE(out.size(), c.output.size()) << out;
            EXPECT_EQ(out.substr(out.size() - c.output.size()), c.output);
        }
        const std::string host_file = std::filesystem::canonical(dir.path()).string() + "/MWORK/" + c.file;
        const std::string starts =
            replaced(c.error_starts, "<file>",
                     c.named_from_sysdat2 ? stored_path_as_named(host_file) : path_as_named(host_file));
        const std::string& error = result.standard_error;
        EXPECT_EQ(error.find(starts), 0u) << error;
        EXPECT_NE(error.find(c.remedy_holds), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace corvale::testing
