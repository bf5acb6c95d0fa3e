// SPDX-License-Identifier: MIT
// kestr-check and kestr on the same boards: where the check says the job
// would post, the run posts; where it says the run would stop, and after how
// many copies, the run stops there. Each case spoils a fresh board, runs the
// check, then the run, both as a user the board's permissions apply to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

namespace fs = std::filesystem;

const std::string check_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

// Root may write anything, so a privileged runner runs both programs as
// nobody; the board is opened up to everyone first, then each case closes
// what it means to.
constexpr uid_t nobody = 65534;

// The run's retries of a refused open go by at once.
ProcessOptions as_board_user(const std::string& dir) {
    ProcessOptions options{dir, {{"CORVALE_TEST_INSTANT_WAITS", "1"}}};
    if (::geteuid() == 0) {
        options.user = nobody;
        options.group = nobody;
    }
    return options;
}

// The programs as nobody can run them: the build tree may lie where nobody
// cannot search (a clone in a directory of mode 0700), so a privileged runner
// runs copies kept in a directory open to everyone.
std::string runnable_by_board_user(const std::string& program) {
    if (::geteuid() != 0) return program;
    static TempDir programs;
    fs::permissions(programs.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const std::string copy = programs.path() + "/" + fs::path(program).filename().string();
    if (!fs::exists(copy)) fs::copy_file(program, copy);
    return copy;
}

void open_to_everyone(const std::string& dir) {
    fs::permissions(dir, fs::perms::all);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all
                                                           : fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read | fs::perms::group_write |
                                                                 fs::perms::others_read | fs::perms::others_write);
}

void read_only(const std::string& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void sized(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

void set_last_message_number(const std::string& dir, std::int32_t number) {
    std::vector<std::uint8_t> mconf = read_file(mwork_path(dir, "MCONF.DAT"));
    for (int b = 0; b < 4; ++b)
        mconf[layout::last_message_number_at + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> (8 * b));
    write_file(mwork_path(dir, "MCONF.DAT"), mconf);
}

// "Hello" and its NUL after the block's own four bytes.
constexpr std::uintmax_t block_size = layout::block_header_size + 6;

struct Case {
    const char* label;
    int conference;  // 1 holds messages, 2 has no message files yet
    void (*spoil)(const std::string& dir);
    int copies_posted;  // by the run, as the check predicts it
};

int copies_sent(const std::string& output) {
    int sent = 0;
    for (std::size_t at = output.find("Message Send to "); at != std::string::npos;
         at = output.find("Message Send to ", at + 1))
        ++sent;
    return sent;
}

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(CheckAndRun, AgreeOnWhetherAndHowFarTheJobRuns) {
    const Case cases[] = {
        {"NothingInTheWay", 1, [](const std::string&) {}, 3},
        {"FirstMessageOfAConference", 2, [](const std::string&) {}, 3},
        {"Sysdat1ReadOnly", 1, [](const std::string& d) { read_only(d + "/SYSDAT1.DAT"); }, 0},
        {"MconfReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "MCONF.DAT")); }, 0},
        {"UsersDatReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "USERS.DAT")); }, 0},
        {"UsersSupReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "USERS.SUP")); }, 0},
        {"PtrReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "PTR")); }, 0},
        {"IdxReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "IDX")); }, 0},
        {"TxtReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "TXT")); }, 0},
        {"NoNewFilesInMwork", 2,
         [](const std::string& d) {
             fs::permissions(d + "/MWORK", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
         },
         0},
        {"NumbersForOneCopy", 1, [](const std::string& d) { set_last_message_number(d, INT32_MAX - 1); }, 1},
        {"HeadersForTwoCopies", 1,
         [](const std::string& d) {
             // Zero headers point at a block at 0: the text file holds its four bytes.
             sized(conference_path(d, 1, "PTR"), std::uintmax_t{32765} * layout::header_size);
             sized(conference_path(d, 1, "TXT"), layout::block_header_size);
         },
         2},
        {"TextForOneCopy", 1,
         [](const std::string& d) { sized(conference_path(d, 1, "TXT"), INT32_MAX - block_size - block_size / 2); },
         1},
    };
    std::string table = "case | check | run\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        BoardSpec spec;
        spec.main_dir = ".";
        spec.conferences = {FixtureConference{5, 1}, FixtureConference{0, 2}};
        spec.conferences[0].write_message_files = true;
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}, {"Mary Major", "", 0, {}}};
        build_board(dir.path(), spec);
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(c.conference), "Meeting");
        write_names(dir.file("NAMES.TXT"), {"john smith", "jane doe", "mary major"});
        write_text(dir.file("MSG.TXT"), "Hello\r\n");
        open_to_everyone(dir.path());
        c.spoil(dir.path());

        const ProcessResult check =
            run_process(runnable_by_board_user(check_tool), {"JOB.CFG"}, as_board_user(dir.path()));
        const ProcessResult run = run_process(runnable_by_board_user(KESTR_PATH), {"JOB.CFG"}, as_board_user(dir.path()));
        const bool all_posted = c.copies_posted == 3;
        EXPECT_EQ(check.exit_code, all_posted ? 0 : 1) << check.standard_output << check.standard_error;
        EXPECT_EQ(run.exit_code, check.exit_code) << run.standard_output << run.standard_error;
        EXPECT_EQ(copies_sent(run.standard_output), c.copies_posted) << run.standard_output;
        const std::string verdict = last_line(check.standard_output);
        if (all_posted)
            EXPECT_EQ(verdict, "kestr would post 3 copies.");
        else if (c.copies_posted == 0)
            EXPECT_EQ(verdict.rfind("kestr would stop at the first recipient: ", 0), 0u) << verdict;
        else
            EXPECT_EQ(verdict.rfind("kestr would post " + std::to_string(c.copies_posted) + " of 3 copies, then stop: ",
                                    0),
                      0u)
                << verdict;
        table += std::string(c.label) + " | " + verdict + " (exit " + std::to_string(check.exit_code) + ") | " +
                 std::to_string(copies_sent(run.standard_output)) + " of 3 posted, exit " +
                 std::to_string(run.exit_code) + ": " + last_line(run.standard_output) + "\n";
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace corvale::testing
