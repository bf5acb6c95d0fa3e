// SPDX-License-Identifier: MIT
// kestr --quiet leaves out the banner, the job summary and the "Message Send
// to" lines and nothing else; and a stopped run's report gives one name a
// line, none of them long, ready to be cut out of standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The run's standard error with its board directory, as the program names
// it, written as <board>.
std::string error_of(const ProcessResult& run, const TempDir& dir) {
    return replaced(run.standard_error, path_as_named(std::filesystem::canonical(dir.path()).string()), "<board>");
}

struct QuietCase {
    const char* label;
    std::function<void(const std::string& dir)> prepare;
    int exit_code;
    std::string quiet_output;  // standard output under --quiet
};

// Under --quiet standard error and the exit code are those of the same run
// without it.
TEST(Quiet, LeavesOutTheBoardsProgressAndNothingElse) {
    const QuietCase cases[] = {
        {"Complete", {}, 0, ""},
        {"AWarning",
         [](const std::string& dir) {
             write_names(dir + "/NAMES.TXT", {"John Smith", "Ann Nobody"});
         },
         0, ""},
        // The header file is full at the first copy: the failure's message
        // stays on standard output.
        {"AFailure",
         [](const std::string& dir) {
             std::filesystem::resize_file(conference_path(dir, 1, "PTR"), 32767 * layout::header_size);
             std::filesystem::resize_file(conference_path(dir, 1, "TXT"), layout::block_header_size);
         },
         1, "Conference PTR file holds 32767 messages and takes no more"},
    };
    for (const QuietCase& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir loud_dir, quiet_dir;
        for (const TempDir* dir : {&loud_dir, &quiet_dir}) {
            build_job_board(dir->path(), recipients, 17);
            if (c.prepare) c.prepare(dir->path());
        }
        const ProcessResult loud = run_process(KESTR_PATH, {"JOB.CFG"}, {loud_dir.path(), {}});
        const ProcessResult quiet = run_process(KESTR_PATH, {"-q", "JOB.CFG"}, {quiet_dir.path(), {}});
        EXPECT_EQ(loud.exit_code, c.exit_code);
        EXPECT_EQ(quiet.exit_code, c.exit_code);
        EXPECT_EQ(quiet.standard_output, c.quiet_output);
        EXPECT_NE(loud.standard_output.find("\tCorvale 1.0"), std::string::npos);
        EXPECT_EQ(replaced(error_of(quiet, quiet_dir), " --quiet ", " "), error_of(loud, loud_dir));
        EXPECT_EQ(read_file(conference_path(quiet_dir.path(), 1, "PTR")),
                  read_file(conference_path(loud_dir.path(), 1, "PTR")));
    }
}

// "Member" and two letters, padded to a long name: 96 characters, the
// first 30 of them (what a header keeps) its own.
std::string long_name(int i) {
    const std::string letters = {static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26)};
    return "Member" + letters + std::string(40, 'x') + " Surname" + std::string(39, 'y');
}

// 81 long names, one of them a word of 81 control characters; the disk fails
// at the 31st copy's first write. Each copy writes seven times.
TEST(StopLines, OneNameALineNoneLongerThan200) {
    std::vector<std::string> names;
    for (int i = 0; i < 81; ++i) names.push_back(i == 50 ? std::string(81, '\x01') + " Zed" : long_name(i));
    std::vector<std::string> users;
    for (const std::string& name : names) users.push_back(name.substr(0, 30));
    TempDir dir;
    build_job_board(dir.path(), {}, 17, users);
    write_names(dir.file("NAMES.TXT"), names);
    const ProcessResult run = run_process(KESTR_PATH, {"JOB.CFG"},
                                          {dir.path(), {{"CORVALE_TEST_FAIL_FROM_WRITE", std::to_string(30 * 7 + 1)}}});
    EXPECT_EQ(run.exit_code, 1);

    std::vector<std::string> posted, not_posted;
    std::istringstream lines(run.standard_error);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 200u) << line;
        if (line.rfind("kestr: posted: ", 0) == 0) posted.push_back(line.substr(15));
        if (line.rfind("kestr: not posted: ", 0) == 0) not_posted.push_back(line.substr(19));
    }
    ASSERT_EQ(posted.size(), 30u) << run.standard_error;
    ASSERT_EQ(not_posted.size(), 51u) << run.standard_error;
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(posted[static_cast<std::size_t>(i)],
                  names[static_cast<std::size_t>(i)] + " (message " + std::to_string(18 + i) + ")");
    for (int i = 30; i < 81; ++i) {
        const std::string expected = i == 50 ? [] {
            std::string shown;
            for (int n = 0; n < 75; ++n) shown += "^A";
            return shown + "...";
        }()
                                             : names[static_cast<std::size_t>(i)];
        EXPECT_EQ(not_posted[static_cast<std::size_t>(i - 30)], expected);
    }
    EXPECT_NE(error_of(run, dir).find("\nkestr: the run stopped at recipient 31 of 81: 30 copies posted, 51 names not "
                                      "posted\n"),
              std::string::npos);
    EXPECT_NE(error_of(run, dir).find("\nkestr: to finish the job, run the same command again with --skip-posted: "
                                      "kestr -C <board> --skip-posted JOB.CFG\n"),
              std::string::npos);
}

}  // namespace
}  // namespace corvale::testing
