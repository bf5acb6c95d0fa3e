// SPDX-License-Identifier: MIT
// Runs killed at every board-file write of one copy, whole or halfway
// through, and at random moments: no header ever points at a missing or
// partial text block, no two headers share a number, numbers ascend, and the
// next run posts soundly over what the killed one left.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

// SIGKILL is signal 9, so a killed child is reported as 137. The tests accept that code or, where
// the run may finish, 0, so a kestr that fails by itself with code 1 is not mistaken for a killed
// one.
constexpr int killed = 128 + 9;
const std::vector<std::string> message_lines(40, "The board will be down on Sunday for the new drive.");

class KillTest : public ::testing::Test {
protected:
    void SetUp() override { fresh_board(); }
    // Replaces the board, the job and the expectations together, so that each stop in KillAtWrite
    // begins from the same two messages and not from what the previous kill left. The random test
    // stays on the board SetUp made.
    void fresh_board() {
        dir_ = std::make_unique<TempDir>();
        BoardSpec spec;
        spec.conferences.resize(2);
        // The counter has to reach the highest fixture number, here 17, or check_conference would
        // report the fixture's own header as above last_message_number.
        spec.conferences[0].last_message_number = 17;
        spec.conferences[0].messages = {FixtureMessage{16}, FixtureMessage{17}};
        spec.file_area_count = 2;
        spec.users = {{"Sysop", "", 10, {}}, {"John Smith", "", 3, {4, 5}}, {"Jane Doe", "", 0, {}}};
        build_board(dir_->path(), spec);
        write_job(dir_->path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Killed");
        write_text(dir_->file("MSG.TXT"), message_file_text(message_lines));
        names({"john smith"});
        expected_ = {};
        // An interrupted check takes just the key from this entry: the header and number counts in
        // it are compared after complete runs, so they can stay zero here.
        expected_.conferences[1] = {};
        expected_.text_by_subject["Earlier message"] = stored_text(FixtureMessage{}.lines);
        expected_.text_by_subject["Killed"] = stored_text(message_lines);
    }
    void names(const std::vector<std::string>& entries) { write_names(dir_->file("NAMES.TXT"), entries); }
    KestrLaunch launch(std::vector<std::pair<std::string, std::string>> environment = {}) const {
        KestrLaunch launch{dir_->path(), "JOB.CFG"};
        launch.environment = std::move(environment);
        return launch;
    }
    std::vector<std::string> violations() const { return interrupted_run_violations(dir_->path(), expected_); }
    std::vector<std::uint8_t> headers() const { return read_file(conference_path(dir_->path(), 1, "PTR")); }

    std::unique_ptr<TempDir> dir_;
    BoardExpectation expected_;
};

class KillAtWrite : public KillTest, public ::testing::WithParamInterface<bool> {};

// One copy writes seven times: the text block, the conference record, the
// header, the index entry, the sender's record, the recipient's supplement
// and the system record.
TEST_P(KillAtWrite, LeavesNoHeaderWithoutItsTextAtAnyWrite) {
    const bool halfway = GetParam();
    int writes = 0;
    // The bound of 30 ends the loop even if no run ever exits with 0.
    for (int stop = 1; stop < 30; ++stop) {
        fresh_board();
        std::vector<std::pair<std::string, std::string>> environment = {
            {"CORVALE_TEST_STOP_AT_WRITE", std::to_string(stop)}};
        if (halfway) environment.emplace_back("CORVALE_TEST_STOP_HALFWAY", "1");
        const int exit_code = run_kestr(launch(environment)).exit_code;
        // Exit code 0 means the stop number lies past the last write, so the copy was finished.
        // With seven writes, stop 8 ends the loop and writes keeps 7.
        if (exit_code == 0) break;
        writes = stop;
        ASSERT_EQ(exit_code, killed) << "write " << stop;
        EXPECT_TRUE(violations().empty()) << "killed at write " << stop << ":\n" << joined(violations());
        const std::size_t header_bytes = headers().size();
        ASSERT_EQ(run_kestr(launch()).exit_code, 0) << "the run after the kill at write " << stop;
        EXPECT_TRUE(violations().empty()) << "after the kill at write " << stop << ":\n" << joined(violations());
        // The division drops a partial header. Two whole 239-byte headers and 119 bytes of a third
        // make 597, which gives 2, so the next run must leave 3 headers, 717 bytes.
        EXPECT_EQ(headers().size(), (header_bytes / layout::header_size + 1) * layout::header_size)
            << "a partial header is overwritten";
        // The index is checked only after the complete run, because a kill between the header and
        // the index entry leaves the index one entry short.
        EXPECT_TRUE(index_violations(dir_->path(), 1).empty()) << "the index after the kill at write " << stop << ":\n"
                                                               << joined(index_violations(dir_->path(), 1));
    }
    EXPECT_EQ(writes, 7);
}

INSTANTIATE_TEST_SUITE_P(Kills, KillAtWrite, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Halfway" : "Before"); });

TEST_F(KillTest, KilledAtRandomMomentsLeavesNoHeaderWithoutItsText) {
    names({"john smith", "jane doe", "sysop"});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_kestr(launch()).exit_code, 0);
    const auto run_time =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::mt19937 random(20010305);
    // The range spans the measured run, start-up included, so kills can land from the first moment
    // to the last. Some children finish first, which is why exit code 0 is accepted below.
    std::uniform_int_distribution<long> delay(0, run_time + 1);
    int kills = 0;
    for (int attempt = 0; attempt < 60; ++attempt) {
        const KestrChild child = start_kestr(launch());
        sleep_microseconds(delay(random));
        // The kill comes before the wait: once a child has been waited for, its process number may
        // be given to another process.
        kill_child(child);
        const int exit_code = wait_for_exit(child).exit_code;
        ASSERT_TRUE(exit_code == 0 || exit_code == killed) << exit_code;
        kills += exit_code == killed ? 1 : 0;
        const std::vector<std::string> found = violations();
        ASSERT_TRUE(found.empty()) << "attempt " << attempt << ":\n" << joined(found);
    }
    // If no kill had landed, the loop would have checked complete runs only and shown nothing
    // about interrupted ones.
    EXPECT_GT(kills, 0);
    ASSERT_EQ(run_kestr(launch()).exit_code, 0);
    EXPECT_TRUE(violations().empty()) << joined(violations());
    EXPECT_TRUE(index_violations(dir_->path(), 1).empty()) << joined(index_violations(dir_->path(), 1));
}

}  // namespace
}  // namespace corvale::testing
