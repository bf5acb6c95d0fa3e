// SPDX-License-Identifier: MIT
// kestr --report FILE, kestr --dry-run --report and kestr-check --report: one
// JSON document, written whole however the run ends, that agrees with the
// board; a run killed at any moment leaves the earlier document whole; and
// the command a stopped run gives back runs the same from anywhere.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};
const std::string check_path = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

// The document parsed by Python's json module and flattened into one
// "path=value" per leaf: "outcome=stopped", "recipients.0.message_number=18",
// "recipients.length=3"; strings as they are, other values as JSON writes
// them. Empty when the file does not parse.
using Parsed = std::map<std::string, std::string>;

const char flatten[] = R"(import json, sys
sys.stdout.reconfigure(encoding="utf-8")
def walk(path, value):
    if isinstance(value, dict):
        for key, item in value.items(): walk(path + "." + key if path else key, item)
    elif isinstance(value, list):
        print(path + ".length=" + str(len(value)))
        for index, item in enumerate(value): walk(path + "." + str(index), item)
    else:
        print(path + "=" + (value if isinstance(value, str) else json.dumps(value)))
walk("", json.load(open(sys.argv[1], encoding="utf-8")))
)";

Parsed parsed(const std::string& path) {
    const ProcessResult python = run_process("/usr/bin/env", {"python3", "-c", flatten, path});
    Parsed values;
    if (python.exit_code != 0) return values;
    std::istringstream lines(python.standard_output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A stored name in UTF-8, for the code page 437 letters these tests use.
std::string in_utf8(const std::string& stored) { return replaced(stored, "\x81", "\xC3\xBC"); }

// Each posted recipient's copy is in the conference under its number and
// stored name, and the conference holds no other new copy.
void expect_agrees_with_board(const Parsed& report, const TempDir& dir, std::size_t headers_before) {
    const std::vector<std::uint8_t> headers = read_file(conference_path(dir.path(), 1, "PTR"));
    const std::size_t added = headers.size() / layout::header_size - headers_before;
    EXPECT_EQ(std::to_string(added), report.at("counts.posted"));
    std::map<std::int32_t, std::string> posted;
    for (std::size_t n = headers_before + 1; n <= headers.size() / layout::header_size; ++n) {
        const HeaderView header = header_at(headers, static_cast<int>(n));
        posted[header.message_number] = in_utf8(header.to_name);
    }
    const int count = std::stoi(report.at("recipients.length"));
    for (int i = 0; i < count; ++i) {
        const std::string at = "recipients." + std::to_string(i) + ".";
        if (report.at(at + "outcome") != "posted") {
            EXPECT_EQ(report.at(at + "outcome") == "not_posted", report.at(at + "message_number") == "null");
            continue;
        }
        const std::int32_t number = std::stoi(report.at(at + "message_number"));
        ASSERT_EQ(posted.count(number), 1u) << "message " << number;
        EXPECT_EQ(posted[number], report.at(at + "stored"));
    }
}

struct EndCase {
    const char* label;
    std::string program;  // KESTR_PATH or kestr-check
    std::vector<std::string> arguments;
    std::function<void(const std::string& dir)> prepare;
    int exit_code;
    // Beside exit_code, which is always checked. <board> stands for the board
    // directory as the program names it, <main> for the main directory as
    // SYSDAT2.DAT holds it: the board's host path.
    Parsed expected;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }

class ReportAfterEachEnd : public ::testing::TestWithParam<EndCase> {};

// The board: conference 1 with messages up to 17, the job posting "Hello"
// to the three recipients, who are users.
TEST_P(ReportAfterEachEnd, ParsesAndTellsHowTheRunEnded) {
    const EndCase& c = GetParam();
    TempDir dir;
    build_job_board(dir.path(), recipients, 17, {"J\x81rgen M\x81ller"});
    if (c.prepare) c.prepare(dir.path());
    const std::size_t headers_before = read_file(conference_path(dir.path(), 1, "PTR")).size() / layout::header_size;
    const ProcessResult run = run_process(c.program, c.arguments, {dir.path(), {}});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.standard_error;
    const Parsed report = parsed(dir.file("R.JSON"));
    ASSERT_FALSE(report.empty()) << text_of(read_file(dir.file("R.JSON")));
    EXPECT_EQ(report.at("exit_code"), std::to_string(c.exit_code));
    const std::string main_directory = std::filesystem::canonical(dir.path()).string();
    for (const auto& [key, value] : c.expected) {
        ASSERT_EQ(report.count(key), 1u) << key;
        EXPECT_EQ(report.at(key),
                  with_directory_as_named(replaced(value, "<main>", main_directory), "<board>", dir.path()))
            << key;
    }
    if (report.at("mode") == "post") expect_agrees_with_board(report, dir, headers_before);
    // Nothing is left beside it.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("R.JSON.tmp"), std::string::npos);
}

// Headers of zeros, whose text block of no bytes lies at the text file's
// start.
void fill_header_file(const std::string& dir, int headers) {
    std::filesystem::resize_file(conference_path(dir, 1, "PTR"), headers * layout::header_size);
    std::filesystem::resize_file(conference_path(dir, 1, "TXT"), layout::block_header_size);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ReportAfterEachEnd,
    ::testing::Values(
        EndCase{"Complete",
                KESTR_PATH,
                {"--report", "R.JSON", "JOB.CFG"},
                {},
                0,
                {{"program", "kestr"},
                 {"mode", "post"},
                 {"job_file", "JOB.CFG"},
                 {"board_directory", "<board>"},
                 {"conference", "1"},
                 {"outcome", "complete"},
                 {"failure", "null"},
                 {"signal", "null"},
                 {"resume_command", "null"},
                 {"recipients.length", "3"},
                 {"recipients.2.listed", "Mary Major"},
                 {"recipients.2.outcome", "posted"},
                 {"recipients.2.message_number", "20"},
                 {"recipients.2.in_user_base", "true"},
                 {"warnings.length", "0"},
                 {"counts.posted", "3"},
                 {"counts.not_posted", "0"}}},
        // The header file takes one more header: the second copy is refused.
        EndCase{"StoppedByAFailure",
                KESTR_PATH,
                {"--report", "R.JSON", "JOB.CFG"},
                [](const std::string& dir) { fill_header_file(dir, 32766); },
                1,
                {{"outcome", "stopped"},
                 {"failure.kind", "header_file_full"},
                 {"failure.message", "Conference PTR file holds 32767 messages and takes no more"},
                 {"failure.file", "null"},  // the kind says which file
                 {"failure.errno", "null"},
                 {"resume_command", "kestr -C <board> --report R.JSON --skip-posted JOB.CFG"},
                 {"recipients.0.outcome", "posted"},
                 {"recipients.0.message_number", "18"},
                 {"recipients.1.outcome", "not_posted"},
                 {"recipients.1.in_user_base", "true"},
                 {"counts.posted", "1"},
                 {"counts.not_posted", "2"}}},
        EndCase{"JobFileMissing",
                KESTR_PATH,
                {"--report", "R.JSON", "NONE.CFG"},
                {},
                1,
                {{"outcome", "stopped"},
                 {"job_file", "NONE.CFG"},
                 {"conference", "null"},
                 {"failure.kind", "job_file_unopenable"},
                 {"failure.host_path", "<board>/NONE.CFG"},
                 {"failure.errno", "2"},
                 {"failure.error", "No such file or directory"},
                 {"recipients.length", "0"}}},
        EndCase{"RefusedByStrict",
                KESTR_PATH,
                {"--strict", "--report", "R.JSON", "JOB.CFG"},
                [](const std::string& dir) {
                    write_names(dir + "/NAMES.TXT", {"John Smith", "Ann Nobody"});
                },
                1,
                {{"outcome", "refused"},
                 {"warnings.length", "1"},
                 {"warnings.0", "Ann Nobody is not in the user base: the copy is posted, no count raised"},
                 {"recipients.1.outcome", "not_posted"},
                 {"recipients.1.in_user_base", "null"},  // the run never loaded the user base
                 {"counts.warnings", "1"},
                 {"counts.posted", "0"}}},
        EndCase{"RefusedUsage",
                KESTR_PATH,
                {"--report", "R.JSON", "--bogus", "JOB.CFG"},
                {},
                2,
                {{"outcome", "usage"}, {"job_file", "null"}, {"recipients.length", "0"}}},
        EndCase{
            "NothingToPost",
            KESTR_PATH,
            {"--report", "R.JSON", "JOB.CFG"},
            [](const std::string& dir) { write_text(dir + "/NAMES.TXT", ""); },
            0,
            {{"outcome", "nothing_to_post"}, {"warnings.0", "no recipients: nothing to post"}, {"counts.listed", "0"}}},
        // Names as listed (UTF-8 under --utf8, else code page 437) and as
        // stored (code page 437), both in UTF-8; quotes and backslashes
        // escaped.
        EndCase{"NamesAsListedAndStored",
                KESTR_PATH,
                {"--utf8", "--report", "R.JSON", "JOB.CFG"},
                [](const std::string& dir) {
                    write_names(dir + "/NAMES.TXT", {"j\xC3\xBCrgen m\xC3\xBCller", "o\"neil back\\slash"});
                },
                0,
                {{"recipients.0.listed", "j\xC3\xBCrgen m\xC3\xBCller"},
                 {"recipients.0.stored", "J\xC3\xBCrgen M\xC3\xBCller"},
                 {"recipients.0.in_user_base", "true"},
                 {"recipients.1.listed", "o\"neil back\\slash"},
                 {"recipients.1.stored", "O\"neil Back\\slash"},
                 {"recipients.1.in_user_base", "false"},
                 {"counts.not_in_user_base", "1"}}},
        EndCase{"Cp437NamesWithoutUtf8",
                KESTR_PATH,
                {"--report", "R.JSON", "JOB.CFG"},
                [](const std::string& dir) { write_names(dir + "/NAMES.TXT", {"j\x81rgen m\x81ller"}); },
                0,
                {{"recipients.0.listed", "j\xC3\xBCrgen m\xC3\xBCller"},
                 {"recipients.0.stored", "J\xC3\xBCrgen M\xC3\xBCller"},
                 {"recipients.0.in_user_base", "true"}}},
        EndCase{"DryRun",
                KESTR_PATH,
                {"--dry-run", "--report", "R.JSON", "JOB.CFG"},
                [](const std::string& dir) { fill_header_file(dir, 32766); },
                1,
                {{"program", "kestr"},
                 {"mode", "dry-run"},
                 {"outcome", "checked"},
                 {"main_directory", "<main>"},
                 {"recipients.0.outcome", "would_post"},
                 {"recipients.1.outcome", "would_not_post"},
                 {"counts.would_post", "1"},
                 {"counts.would_not_post", "2"}}},
        EndCase{"Check",
                check_path,
                {"--report", "R.JSON", "JOB.CFG"},
                {},
                0,
                {{"program", "kestr-check"},
                 {"mode", "check"},
                 {"outcome", "checked"},
                 {"recipients.2.stored", "Mary Major"},
                 {"recipients.2.in_user_base", "true"},
                 {"counts.would_post", "3"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// The run is paused at the first copy's third write and stopped there by
// SIGTERM: that copy is finished first.
ProcessResult stopped_by_a_signal(const TempDir& dir, const std::string& from,
                                  const std::vector<std::string>& arguments) {
    const std::string note = dir.file("NOTE");
    const ChildProcess child = start_process(
        KESTR_PATH, arguments, {from, {{"CORVALE_TEST_NOTE", note}, {"CORVALE_TEST_PAUSE_AT_WRITE", "3"}}});
    EXPECT_TRUE(appears_within_ten_seconds(note));
    ::kill(child.pid, SIGTERM);
    return wait_for_process(child);
}

TEST(Report, TellsOfTheSignalThatStoppedTheRun) {
    TempDir dir;
    build_job_board(dir.path(), recipients, 17);
    const ProcessResult run = stopped_by_a_signal(dir, dir.path(), {"--report", "R.JSON", "JOB.CFG"});
    EXPECT_EQ(run.exit_code, 128 + SIGTERM);
    const Parsed report = parsed(dir.file("R.JSON"));
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.at("outcome"), "signal");
    EXPECT_EQ(report.at("signal"), "SIGTERM");
    EXPECT_EQ(report.at("exit_code"), std::to_string(128 + SIGTERM));
    EXPECT_EQ(report.at("failure"), "null");
    EXPECT_EQ(report.at("recipients.0.outcome"), "posted");
    EXPECT_EQ(report.at("recipients.1.outcome"), "not_posted");
    expect_agrees_with_board(report, dir, 0);
}

// The command a stopped run gives back is the one that ran, with its
// options and an absolute board directory: pasted into a shell in another
// directory, where kestr is found on the PATH, it finishes the job.
TEST(Report, TheCommandGivenBackFinishesTheJobFromAnotherDirectory) {
    TempDir parent;
    const std::string board = parent.file("the board");
    std::filesystem::create_directory(board);
    build_job_board(board, recipients, 17);
    const std::string report_name = "it's here.json";
    const ProcessResult stopped = stopped_by_a_signal(
        parent, parent.path(), {"-C", "the board", "--strict", "--utf8", "--report", report_name, "JOB.CFG"});
    ASSERT_EQ(stopped.exit_code, 128 + SIGTERM) << stopped.standard_error;
    const std::string prefix = "kestr: to finish the job, run the same command again with --skip-posted: ";
    const std::size_t at = stopped.standard_error.find(prefix);
    ASSERT_NE(at, std::string::npos) << stopped.standard_error;
    const std::size_t end = stopped.standard_error.find('\n', at);
    const std::string command = stopped.standard_error.substr(at + prefix.size(), end - at - prefix.size());
    const std::string canonical_board = std::filesystem::canonical(board).string();
    EXPECT_EQ(command,
              "kestr -C '" + canonical_board + "' --strict --utf8 --report 'it'\\''s here.json' --skip-posted JOB.CFG");
    EXPECT_EQ(parsed(board + "/" + report_name).at("resume_command"), command);

    TempDir elsewhere;
    TempDir bin;
    std::filesystem::create_symlink(KESTR_PATH, bin.file("kestr"));
    const char* path = std::getenv("PATH");
    const ProcessResult rerun =
        run_process("/bin/sh", {"-c", command},
                    {elsewhere.path(), {{"PATH", bin.path() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}}});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.standard_error;
    EXPECT_EQ(rerun.standard_error, "kestr: John Smith already holds this message (message 18): skipped\n");
    const Parsed report = parsed(board + "/" + report_name);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.at("outcome"), "complete");
    EXPECT_EQ(report.at("recipients.0.outcome"), "already_posted");
    EXPECT_EQ(report.at("recipients.0.message_number"), "18");
    EXPECT_EQ(report.at("recipients.2.message_number"), "20");
    EXPECT_EQ(report.at("counts.already_posted"), "1");
    EXPECT_EQ(read_file(conference_path(board, 1, "PTR")).size(), 3 * layout::header_size);
}

// kill -9 at any call from the last copy's end to the program's: the
// report is the earlier run's document whole, or the new one whole; never a
// part. The job's last calls are found by counting a whole run's.
TEST(Report, AKillLeavesTheEarlierDocumentWhole) {
    auto run_job = [](const TempDir& dir, std::vector<std::pair<std::string, std::string>> environment) {
        return run_process(KESTR_PATH, {"--report", "R.JSON", "JOB.CFG"}, {dir.path(), environment});
    };
    long kills = 0;
    {
        TempDir dir;
        build_job_board(dir.path(), recipients, 17);
        ASSERT_EQ(run_job(dir, {{"CORVALE_TEST_COUNT_CALLS", dir.file("CALLS")}}).exit_code, 0);
        std::istringstream counts(text_of(read_file(dir.file("CALLS"))));
        for (std::string kind, value; counts >> kind >> value;)
            if (kind == "kill") kills = std::stol(value);
    }
    ASSERT_GT(kills, 20);
    std::vector<std::vector<std::pair<std::string, std::string>>> kills_at;
    for (long n = kills - 15; n <= kills; ++n)
        kills_at.push_back({{"CORVALE_TEST_FAIL_CALL", std::to_string(n)}, {"CORVALE_TEST_FAIL_HOW", "kill"}});
    // The report's own write, cut halfway: the 22nd write of the job.
    kills_at.push_back({{"CORVALE_TEST_STOP_AT_WRITE", "22"}, {"CORVALE_TEST_STOP_HALFWAY", "1"}});
    bool earlier_seen = false;
    for (const auto& environment : kills_at) {
        SCOPED_TRACE(environment[0].first + "=" + environment[0].second);
        TempDir dir;
        build_job_board(dir.path(), recipients, 17);
        write_names(dir.file("NAMES.TXT"), {"John Smith"});
        ASSERT_EQ(run_job(dir, {}).exit_code, 0);
        const std::vector<std::uint8_t> earlier = read_file(dir.file("R.JSON"));
        write_names(dir.file("NAMES.TXT"), recipients);
        const ProcessResult killed = run_job(dir, environment);
        const std::vector<std::uint8_t> now = read_file(dir.file("R.JSON"));
        if (killed.exit_code != 137) {
            EXPECT_EQ(killed.exit_code, 0);  // killed after the program's last call
            continue;
        }
        if (now == earlier) {
            earlier_seen = true;
            continue;
        }
        const Parsed report = parsed(dir.file("R.JSON"));
        ASSERT_FALSE(report.empty()) << text_of(now);
        EXPECT_EQ(report.at("counts.posted"), "3");
    }
    EXPECT_TRUE(earlier_seen);
}

}  // namespace
}  // namespace corvale::testing
