// SPDX-License-Identifier: MIT
// kestr-read --verify run again and again while real kestr processes post
// into the conference it checks: it reads the conference's files while it
// holds the conference's MCONF.DAT record, which a poster holds from a copy's
// text block to its index entry, so it never sees half a copy and raises no
// false alarm on a board that ends clean. Nor beside a conference's first
// posting, which creates its three files one after another.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

constexpr int posters = 4;
constexpr int copies_per_poster = 10;
constexpr int verify_runs = 200;
const std::string read_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-read";

std::string user_name(int n) { return "User " + std::to_string(n); }

// A verify that found a fault says so; one that ends with an exit code and
// says nothing never checked (a program that failed to start, as a Wine
// process now and then does), which the exit code and the empty text show.
std::string alarm_text(const ProcessResult& result) {
    return "exit code " + std::to_string(result.exit_code) + ": " + result.standard_output + result.standard_error;
}

BoardSpec verified_board() {
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.conferences[0].last_message_number = 100;
    spec.conferences[0].messages = {FixtureMessage{99}, FixtureMessage{100}};
    spec.file_area_count = 1;
    spec.users.push_back({"Sysop", "", 0, {}});
    for (int n = 1; n <= copies_per_poster; ++n) spec.users.push_back({user_name(n), "", 0, {}});
    return spec;
}

void write_jobs(const std::string& dir) {
    write_text(dir + "/MSG.TXT", message_file_text({"Checked while it is posted.", "Twice over."}));
    std::vector<std::string> names;
    for (int n = 1; n <= copies_per_poster; ++n) names.push_back(user_name(n));
    write_names(dir + "/NAMES.TXT", names);
    write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Verified");
}

// Waves of posters released together, until told to stop.
int post_in_waves(const std::string& dir, const std::atomic<bool>& stop, std::vector<std::string>& failures) {
    int waves = 0;
    while (!stop) {
        std::vector<KestrChild> children;
        {
            Barrier barrier;
            for (int p = 0; p < posters; ++p) children.push_back(barrier.start({dir, "JOB.CFG"}));
            barrier.release();
        }
        for (const KestrChild& child : children) {
            const KestrResult result = wait_for_exit(child);
            if (result.exit_code != 0) failures.push_back(result.output);
        }
        ++waves;
    }
    return waves;
}

TEST(VerifyBesidePosting, RaisesNoFalseAlarmWhileCopiesArePosted) {
    TempDir board;
    build_board(board.path(), verified_board());
    write_jobs(board.path());
    std::atomic<bool> stop = false;
    std::vector<std::string> poster_failures;
    int waves = 0;
    std::thread posting([&] { waves = post_in_waves(board.path(), stop, poster_failures); });
    int false_alarms = 0;
    std::string first_alarm;
    for (int run = 0; run < verify_runs; ++run) {
        const ProcessResult result = run_process(read_tool, {board.path(), "1", "--verify"});
        if (result.exit_code == 0) continue;
        if (++false_alarms == 1) first_alarm = alarm_text(result);
    }
    stop = true;
    posting.join();
    EXPECT_TRUE(poster_failures.empty()) << poster_failures.front();
    EXPECT_EQ(false_alarms, 0) << first_alarm;
    const ProcessResult after = run_process(read_tool, {board.path(), "1", "--verify"});
    const int messages = 2 + waves * posters * copies_per_poster;
    EXPECT_EQ(after.standard_output,
              "Conference 1: " + std::to_string(messages) + " messages checked, 0 problems, 0 warnings\n");
    EXPECT_EQ(after.exit_code, 0);
}

// Each round empties conference 1 of its files and posts one copy into it
// while three verifiers run over and over, until the copy is in.
TEST(VerifyBesidePosting, RaisesNoFalseAlarmWhileAConferenceGetsItsFirstFiles) {
    constexpr int verifiers = 3;
    constexpr int least_verifies = 400;
    TempDir board;
    BoardSpec spec = verified_board();
    spec.conferences[0].messages.clear();
    build_board(board.path(), spec);
    write_text(board.path() + "/MSG.TXT", message_file_text({"The first message here."}));
    write_names(board.path() + "/NAMES.TXT", {user_name(1)});
    write_job(board.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "First");
    std::atomic<int> verifies = 0;
    std::atomic<int> false_alarms = 0;
    std::mutex alarm_mutex;
    std::string first_alarm;
    std::vector<std::string> poster_failures;
    int rounds = 0;
    while (verifies < least_verifies) {
        for (const char* extension : {"PTR", "IDX", "TXT"})
            ::unlink((board.path() + "/MWORK/M0001." + extension).c_str());
        std::atomic<bool> posted = false;
        const KestrChild poster = start_kestr({board.path(), "JOB.CFG"});
        std::vector<std::thread> checks;
        for (int v = 0; v < verifiers; ++v)
            checks.emplace_back([&] {
                do {
                    const ProcessResult result = run_process(read_tool, {board.path(), "1", "--verify"});
                    ++verifies;
                    if (result.exit_code == 0) continue;
                    const std::lock_guard lock(alarm_mutex);
                    if (++false_alarms == 1) first_alarm = alarm_text(result);
                } while (!posted);
            });
        const KestrResult result = wait_for_exit(poster);
        posted = true;
        for (std::thread& check : checks) check.join();
        if (result.exit_code != 0) poster_failures.push_back(result.output);
        ++rounds;
    }
    EXPECT_TRUE(poster_failures.empty()) << poster_failures.front();
    EXPECT_EQ(false_alarms, 0) << false_alarms << " of " << verifies << " verifies in " << rounds << " rounds; "
                               << first_alarm;
    const ProcessResult after = run_process(read_tool, {board.path(), "1", "--verify"});
    EXPECT_EQ(after.standard_output, "Conference 1: 1 messages checked, 0 problems, 0 warnings\n");
}

}  // namespace
}  // namespace corvale::testing
