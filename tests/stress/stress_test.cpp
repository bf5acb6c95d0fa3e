// SPDX-License-Identifier: MIT
// Many real kestr processes posting at once, released at one barrier, half
// into one conference and half into another, from the board directory and
// from working directories of their own: every message number, header record
// and text block stays unique and every counter ends exactly raised.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

constexpr int posters = 12;
constexpr int copies_per_poster = 4;
constexpr int conference_count = 2;
constexpr int file_area_count = 2;
const std::vector<std::string> recipients = {"Ann Able", "Bob Baker", "Cy Cole", "Di Dunn", "Ed Eames", "Flo Ford"};
const std::vector<std::int16_t> messages_for_before = {5, 9};  // per conference

int conference_of(int poster) { return poster < posters / 2 ? 1 : 2; }

// Even posters send a long text that is stored packed, odd ones a short one
// stored plain.
std::vector<std::string> lines_of(int poster) {
    const std::string line = "Poster " + std::to_string(poster) + " says hello to the board.";
    return poster % 2 == 0 ? std::vector<std::string>(30, line) : std::vector<std::string>{line};
}

std::string subject_of(int poster) { return "Poster " + std::to_string(poster); }

int recipient_of(int poster, int copy) { return (poster + copy) % static_cast<int>(recipients.size()); }

// Conference 1 holds two messages; conference 2 none and no message files,
// so the posters race to create them.
BoardSpec stress_board() {
    BoardSpec spec;
    spec.message_total = 65'530;  // wraps during the run
    spec.conferences.resize(conference_count);
    spec.conferences[0].last_message_number = 100;
    spec.conferences[0].messages = {FixtureMessage{99}, FixtureMessage{100}};
    spec.conferences[1].last_message_number = 7;
    spec.file_area_count = file_area_count;
    spec.users.push_back({"Sysop", "", 1000, {}});
    for (const std::string& name : recipients) spec.users.push_back({name, "", 0, messages_for_before});
    return spec;
}

BoardExpectation expectation_for(const BoardSpec& spec) {
    BoardExpectation expected;
    expected.conferences[1] = {2, 100, posters / 2 * copies_per_poster};
    expected.conferences[2] = {0, 7, posters / 2 * copies_per_poster};
    expected.text_by_subject["Earlier message"] = stored_text(FixtureMessage{}.lines);
    for (int p = 0; p < posters; ++p) expected.text_by_subject[subject_of(p)] = stored_text(lines_of(p));
    expected.message_total_before = spec.message_total;
    expected.messages_posted_before = spec.users[0].messages_posted;
    expected.conference_count = conference_count;
    expected.file_area_count = file_area_count;
    for (int user = 2; user <= static_cast<int>(recipients.size()) + 1; ++user)
        for (int c = 1; c <= conference_count; ++c)
            expected.messages_for_user[{user, c}] = {messages_for_before[c - 1], 0};
    for (int p = 0; p < posters; ++p)
        for (int copy = 0; copy < copies_per_poster; ++copy)
            ++expected.messages_for_user[{recipient_of(p, copy) + 2, conference_of(p)}].second;
    return expected;
}

struct StressRun {
    std::vector<int> exit_codes;
    std::vector<std::string> outputs;
    std::vector<std::string> violations;
};

// Every third poster works in the board directory itself, the others in a
// node directory of their own whose SYSDAT2.DAT names the board.
StressRun run_posters(const std::vector<std::pair<std::string, std::string>>& environment) {
    TempDir board, nodes;
    const BoardSpec spec = stress_board();
    build_board(board.path(), spec);
    std::vector<KestrLaunch> launches;
    for (int p = 0; p < posters; ++p) {
        KestrLaunch launch;
        launch.working_directory = board.path();
        if (p % 3 != 0) {
            launch.working_directory = nodes.file("node" + std::to_string(p));
            std::filesystem::create_directory(launch.working_directory);
            std::filesystem::copy_file(board.file("SYSDAT2.DAT"), launch.working_directory + "/SYSDAT2.DAT");
        }
        const std::string tag = std::to_string(p);
        write_job(launch.working_directory, "JOB" + tag + ".CFG", "MSG" + tag + ".TXT", "NAMES" + tag + ".TXT",
                  std::to_string(conference_of(p)), subject_of(p));
        std::vector<std::string> names;
        for (int copy = 0; copy < copies_per_poster; ++copy) names.push_back(recipients[recipient_of(p, copy)]);
        write_names(launch.working_directory + "/NAMES" + tag + ".TXT", names);
        write_text(launch.working_directory + "/MSG" + tag + ".TXT", message_file_text(lines_of(p)));
        launch.job_file = "JOB" + tag + ".CFG";
        launch.environment = environment;
        launches.push_back(launch);
    }
    StressRun run;
    std::vector<KestrChild> children;
    {
        Barrier barrier;
        for (const KestrLaunch& launch : launches) children.push_back(barrier.start(launch));
        barrier.release();
    }
    for (const KestrChild& child : children) {
        const KestrResult result = wait_for_exit(child);
        run.exit_codes.push_back(result.exit_code);
        run.outputs.push_back(result.output);
    }
    run.violations = complete_run_violations(board.path(), expectation_for(spec));
    return run;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(Stress, ConcurrentPostersKeepEveryNumberBlockAndCounter) {
    const StressRun run = run_posters({});
    for (int p = 0; p < posters; ++p) {
        EXPECT_EQ(run.exit_codes[p], 0) << "poster " << p << ":\n" << run.outputs[p];
        EXPECT_EQ(count_of(run.outputs[p], "Message Send to "), copies_per_poster) << "poster " << p;
    }
    EXPECT_TRUE(run.violations.empty()) << joined(run.violations);
}

// The same run with the exclusion switched off through the test seam, and a
// wide window between each counter's read and its write: the check above
// must find what the locks prevent, or it proves nothing.
TEST(Stress, WithoutTheExclusionTheCheckFindsLostAndDuplicatedWork) {
    const StressRun run = run_posters({{"CORVALE_TEST_NO_EXCLUSION", "40"}});
    EXPECT_FALSE(run.violations.empty());
    std::cout << "Violations found with the exclusion switched off:\n" << joined(run.violations);
}

}  // namespace
}  // namespace corvale::testing
