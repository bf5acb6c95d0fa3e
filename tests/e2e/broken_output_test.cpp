// SPDX-License-Identifier: MIT
// A standard output that cannot be written (a pipe whose reader is gone, a
// full device) never cuts a posting: kestr posts every copy, then says so on
// standard error and ends with exit code 1. The tools stop with the same line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board_builder.h"

// Runs the built programs with a standard output that fails on writing, then checks the exit code,
// the exact line on standard error and, for kestr, the board files. run_with_broken_output
// prepares the descriptor, spawns the program inside the board directory, waits for it and reads
// back its standard error. Each test runs once per kind of broken output, on a job board of its
// own. The environ variable is handed on so that the child gets this process's environment.
extern char** environ;

namespace corvale::testing {
namespace {

// A write fails with EPIPE on the first and with ENOSPC on the second.
enum class Output { closed_pipe, full_device };

struct Outcome {
    // Stays -1 if the program could not be started, a value no real exit status has, so such a run
    // cannot pass for an expected one.
    int exit_code = -1;
    std::string standard_error;
};

// The program's standard output is the write end of a pipe already closed
// for reading, or /dev/full; its standard error goes to a file.
Outcome run_with_broken_output(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& dir, Output output) {
    int out = -1;
    int read_end = -1;
    if (output == Output::closed_pipe) {
        int ends[2];
        if (::pipe(ends) != 0) return {};
        // The read end is closed before the child exists, so even its first write finds no reader.
        read_end = ends[0];
        out = ends[1];
        ::close(read_end);
    } else {
        // Opening /dev/full succeeds and only writing fails, so the program meets the error at its
        // output and not at its start.
        out = ::open("/dev/full", O_WRONLY);
    }
    const std::string error_path = dir + "/STDERR.OUT";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added, all before the program is executed. Standard error is
    // therefore opened before the change of directory, while a relative program path would be
    // looked up from dir.
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    // O_TRUNC matters when several programs run in one directory, as in the tools test: each
    // starts with an empty file.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so that vector must not change or go away
    // before the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out);
    Outcome outcome;
    // No child exists in this case, so there is nothing to wait for.
    if (spawned != 0) return outcome;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is kept apart from an ordinary exit: a program killed by SIGPIPE, signal
    // 13, would give 141 and fail the check for 1.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::vector<std::uint8_t> bytes = read_file(error_path);
    outcome.standard_error.assign(bytes.begin(), bytes.end());
    return outcome;
}

// Serves both as the job's list of names and as the order in which the headers are expected.
const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};

std::string board_with_job(const TempDir& dir) {
    build_job_board(dir.path(), recipients);
    return dir.path();
}

struct BrokenCase {
    const char* label;
    Output output;
    const char* reason;
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.label; }

class BrokenOutput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenOutput, KestrPostsEveryCopyThenSaysSo) {
    TempDir dir;
    board_with_job(dir);
    const Outcome outcome = run_with_broken_output(KESTR_PATH, {"JOB.CFG"}, dir.path(), GetParam().output);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.standard_error,
              std::string("kestr: standard output could not be written: ") + GetParam().reason + "\n");
    const std::vector<std::uint8_t> headers = read_file(conference_path(dir.path(), 1, "PTR"));
    // Stops the test here if the count is wrong, because the loop reads one header per recipient.
    // Messages are numbered from 1, hence the i + 1 there.
    ASSERT_EQ(headers.size(), recipients.size() * layout::header_size);
    for (std::size_t i = 0; i < recipients.size(); ++i)
        EXPECT_EQ(header_at(headers, static_cast<int>(i) + 1).to_name, recipients[i]);
    EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), recipients.size());
}

// Both tools run on the same board, but with different operands: kestr-check takes the job file,
// kestr-read the board directory and a conference number.
TEST_P(BrokenOutput, ToolsStopWithTheSameLine) {
    TempDir dir;
    board_with_job(dir);
    for (const char* tool : {"kestr-check", "kestr-read"}) {
        const std::string program = std::string(CORVALE_TOOLS_DIR) + "/" + tool;
        const std::vector<std::string> arguments = std::string(tool) == "kestr-check"
                                                       ? std::vector<std::string>{"JOB.CFG"}
                                                       : std::vector<std::string>{".", "1"};
        const Outcome outcome = run_with_broken_output(program, arguments, dir.path(), GetParam().output);
        EXPECT_EQ(outcome.exit_code, 1) << tool;
        EXPECT_EQ(outcome.standard_error,
                  std::string(tool) + ": standard output could not be written: " + GetParam().reason + "\n");
    }
}

// The reasons are the system's own messages for EPIPE and ENOSPC, compared word for word.
INSTANTIATE_TEST_SUITE_P(Outputs, BrokenOutput,
                         ::testing::Values(BrokenCase{"ClosedPipe", Output::closed_pipe, "Broken pipe"},
                                           BrokenCase{"FullDevice", Output::full_device, "No space left on device"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
