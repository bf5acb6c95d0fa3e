// SPDX-License-Identifier: MIT
// kestr --skip-posted: a rerun of a stopped job posts only what is missing,
// and kestr-check --skip-posted, asking the same search, agrees with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};
const std::string check_path = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

// Conference 1 holds messages up to 17; the job posts "Hello" to the three.
void build_posting_board(const TempDir& dir) { build_job_board(dir.path(), recipients, 17, {"Ann Other"}); }

// The conference's headers: how many each recipient holds, and their numbers.
struct Copies {
    std::map<std::string, int> held;
    std::vector<std::int32_t> numbers;
};

Copies copies_in(const TempDir& dir) {
    const std::vector<std::uint8_t> headers = read_file(conference_path(dir.path(), 1, "PTR"));
    Copies copies;
    for (std::size_t n = 1; n <= headers.size() / layout::header_size; ++n) {
        const HeaderView header = header_at(headers, static_cast<int>(n));
        ++copies.held[header.to_name];
        copies.numbers.push_back(header.message_number);
    }
    return copies;
}

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A copy writes seven times: a kill before any of the job's 21 writes, then
// the whole job again with --skip-posted, leaves one copy per recipient. Before the rerun kestr-check --skip-posted
// names those who hold a copy, one whose index entry the kill cut off among them.
TEST(SkipPosted, RerunAfterAKillAtAnyWriteLeavesOneCopyEach) {
    for (int write = 1; write <= 21; ++write) {
        SCOPED_TRACE("killed before write " + std::to_string(write));
        TempDir dir;
        build_posting_board(dir);
        const ProcessResult killed =
            run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {{"CORVALE_TEST_STOP_AT_WRITE", std::to_string(write)}}});
        ASSERT_EQ(killed.exit_code, 137);
        const Copies before = copies_in(dir);

        const ProcessResult check = run_process(check_path, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}});
        EXPECT_EQ(check.exit_code, 0) << check.standard_output;
        EXPECT_EQ(count_of(check.standard_output, "already posted (message "), static_cast<int>(before.numbers.size()))
            << check.standard_output;

        const ProcessResult rerun = run_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}});
        EXPECT_EQ(rerun.exit_code, 0) << rerun.standard_error;
        EXPECT_EQ(count_of(rerun.standard_error, "already holds this message"),
                  static_cast<int>(before.numbers.size()));
        const Copies after = copies_in(dir);
        for (const std::string& name : recipients) EXPECT_EQ(after.held.at(name), 1) << name;
        // A number the kill took before its header was written stays unused.
        ASSERT_EQ(after.numbers.size(), 3u);
        EXPECT_TRUE(after.numbers[0] < after.numbers[1] && after.numbers[1] < after.numbers[2]);
        EXPECT_EQ(conference_last_number(read_file(mwork_path(dir.path(), "MCONF.DAT")), 1), after.numbers[2]);
        // The rerun completes an index entry the kill cut off, whatever it
        // posts, and raises that copy's counters, which the kill came before.
        // Only a kill among a copy's counters (its fifth to seventh write)
        // leaves them short.
        EXPECT_EQ(read_file(conference_path(dir.path(), 1, "IDX")).size(), 3 * layout::index_entry_size);
        const int cut_copy = (write - 1) / 7;
        const int step = (write - 1) % 7 + 1;
        const std::vector<std::uint8_t> users_sup = read_file(mwork_path(dir.path(), "USERS.SUP"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(user_messages_for(users_sup, 2 + i, 1, 1, 0), i == cut_copy && (step == 5 || step == 6) ? 0 : 1)
                << recipients[static_cast<std::size_t>(i)];
        EXPECT_EQ(user_messages_posted(read_file(mwork_path(dir.path(), "USERS.DAT")), 1), step == 5 ? 2u : 3u);
        EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), step >= 5 ? 2 : 3);
    }
}

// Index entries a stopped run left unwritten: message 17 (another message)
// and 18 (a copy of the job to John Smith) have headers and no entries. The
// next run completes the index whatever it posts, and raises the counters
// of the copy of the job alone.
TEST(SkipPosted, TheNextRunCompletesTheIndexAndRaisesACutCopysCounters) {
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::vector<std::string> names;
        int sent;
        int john, jane, ann, sysop;  // their counters afterwards
    };
    const Case cases[] = {
        {"OnlySkipping", {"--skip-posted"}, {"John Smith"}, 0, 1, 0, 0, 1},
        {"SkippingAndPosting", {"--skip-posted"}, {"John Smith", "Jane Doe"}, 1, 1, 1, 0, 2},
        {"PostingWithoutSkipping", {}, {"John Smith", "Jane Doe"}, 2, 2, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        BoardSpec spec;
        spec.conferences.resize(1);
        FixtureConference& conference = spec.conferences[0];
        conference.last_message_number = 18;
        conference.messages = {FixtureMessage{17, "Sysop", "Ann Other"},
                               FixtureMessage{18, "Sysop", "John Smith", "Meeting", "01/02/99 10:00", {"Hello"}}};
        conference.index_entries = 0;
        spec.users = {
            {"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}, {"Ann Other", "", 0, {}}};
        build_board(dir.path(), spec);
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Meeting");
        write_names(dir.file("NAMES.TXT"), c.names);
        write_text(dir.file("MSG.TXT"), "Hello\r\n");
        std::vector<std::string> arguments = c.options;
        arguments.push_back("JOB.CFG");

        const ProcessResult run = run_process(KESTR_PATH, arguments, {dir.path(), {}});
        EXPECT_EQ(run.exit_code, 0) << run.standard_error;
        EXPECT_EQ(count_of(run.standard_output, "Message Send to"), c.sent);
        const std::vector<std::uint8_t> headers = read_file(conference_path(dir.path(), 1, "PTR"));
        const std::vector<std::uint8_t> index = read_file(conference_path(dir.path(), 1, "IDX"));
        ASSERT_EQ(index.size() / layout::index_entry_size, headers.size() / layout::header_size);
        for (int n = 1; n <= static_cast<int>(headers.size() / layout::header_size); ++n) {
            EXPECT_EQ(index_at(index, n).message_number, header_at(headers, n).message_number);
            EXPECT_EQ(index_at(index, n).to_crc, fixture_crc32(header_at(headers, n).to_name));
        }
        const std::vector<std::uint8_t> users_sup = read_file(mwork_path(dir.path(), "USERS.SUP"));
        EXPECT_EQ(user_messages_for(users_sup, 2, 1, 1, 0), c.john);
        EXPECT_EQ(user_messages_for(users_sup, 3, 1, 1, 0), c.jane);
        EXPECT_EQ(user_messages_for(users_sup, 4, 1, 1, 0), c.ann);
        EXPECT_EQ(user_messages_posted(read_file(mwork_path(dir.path(), "USERS.DAT")), 1),
                  static_cast<std::uint32_t>(c.sysop));
        EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), c.sysop);
    }
}

struct SkipCase {
    const char* label;
    std::vector<std::string> names;  // of the rerun
    std::string subject;             // of the rerun
    std::string text;                // of the rerun
    std::string error;               // the rerun's standard error
    int sent;                        // its "Message Send to" lines
    int headers;                     // in the conference after both runs
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.label; }

class SkipPostedAfterAWholeRun : public ::testing::TestWithParam<SkipCase> {};

// A whole run of the job first; then the rerun as the case says.
TEST_P(SkipPostedAfterAWholeRun, SkipsExactlyWhoHoldsTheMessage) {
    const SkipCase& c = GetParam();
    TempDir dir;
    build_posting_board(dir);
    ASSERT_EQ(run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}}).exit_code, 0);
    const std::uint16_t total_before = sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT")));
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", c.subject);
    write_names(dir.file("NAMES.TXT"), c.names);
    write_text(dir.file("MSG.TXT"), c.text);

    const ProcessResult rerun = run_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}});
    EXPECT_EQ(rerun.exit_code, 0);
    EXPECT_EQ(rerun.standard_error, c.error);
    EXPECT_EQ(count_of(rerun.standard_output, "Message Send to"), c.sent);
    EXPECT_EQ(copies_in(dir).numbers.size(), static_cast<std::size_t>(c.headers));
    EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), total_before + c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Reruns, SkipPostedAfterAWholeRun,
    ::testing::Values(SkipCase{"TheSameJob", recipients, "Meeting", "Hello\r\n",
                               "kestr: John Smith already holds this message (message 18): skipped\n"
                               "kestr: Jane Doe already holds this message (message 19): skipped\n"
                               "kestr: Mary Major already holds this message (message 20): skipped\n",
                               0, 3},
                      SkipCase{"ANewNameAndOneListedTwice",
                               {"Jane Doe", "Ann Other", "ann  OTHER"},
                               "Meeting",
                               "Hello\r\n",
                               "kestr: Jane Doe already holds this message (message 19): skipped\n"
                               "kestr: Ann Other already holds this message (message 21): skipped\n",
                               1,
                               4},
                      SkipCase{"AnotherSubject", recipients, "Meeting again", "Hello\r\n", "", 3, 6},
                      SkipCase{"AnotherText", recipients, "Meeting", "Hello again\r\n", "", 3, 6}),
    [](const auto& info) { return std::string(info.param.label); });

// A conference whose message files do not exist yet holds no copies.
TEST(SkipPosted, ConferenceWithoutItsFilesSkipsNobody) {
    TempDir dir;
    build_posting_board(dir);
    for (const char* extension : {"PTR", "IDX", "TXT"}) std::remove(conference_path(dir.path(), 1, extension).c_str());
    const ProcessResult run = run_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}});
    EXPECT_EQ(run.exit_code, 0) << run.standard_error;
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(copies_in(dir).numbers, (std::vector<std::int32_t>{18, 19, 20}));
}

// A header file that cannot be read ends the run with its read error: it is
// never taken for a conference that holds no copies. Reads fail with EIO
// from the n-th on, for the first n at which the header file's are the
// ones that fail.
TEST(SkipPosted, UnreadableHeaderFileIsTheRunsReadError) {
    bool reached = false;
    for (int n = 1; n <= 200 && !reached; ++n) {
        TempDir dir;
        build_posting_board(dir);
        const std::vector<std::uint8_t> headers_before = read_file(conference_path(dir.path(), 1, "PTR"));
        const ProcessResult run = run_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"},
                                              {dir.path(),
                                               {{"CORVALE_TEST_FAIL_CALL", std::to_string(n)},
                                                {"CORVALE_TEST_FAIL_HOW", "eio"},
                                                {"CORVALE_TEST_FAIL_PERSIST", "1"},
                                                {"CORVALE_TEST_INSTANT_WAITS", "1"}}});
        if (run.standard_output.find("Disk read error: Conference PTR file") == std::string::npos) continue;
        reached = true;
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.standard_output.find("Message Send to"), std::string::npos);
        EXPECT_EQ(read_file(conference_path(dir.path(), 1, "PTR")), headers_before);
    }
    EXPECT_TRUE(reached) << "no run ended with the header file's read error";
}

// Runs of the same job with --skip-posted, started together at one gate,
// each one searching and posting while the others post: every recipient
// ends with exactly one copy, whoever posted it.
TEST(SkipPosted, RunsAtOnceLeaveOneCopyEach) {
    std::vector<std::string> names;
    for (int n = 1; n <= 12; ++n) names.push_back(numbered_user(n));
    for (int runs : {2, 8}) {
        SCOPED_TRACE(std::to_string(runs) + " runs at once");
        TempDir dir;
        build_job_board(dir.path(), names, 17);
        int gate[2];
        ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
        std::vector<ChildProcess> children;
        for (int i = 0; i < runs; ++i)
            children.push_back(
                start_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}, false, -1, gate[0], gate[1]}));
        close(gate[1]);
        int sent = 0;
        for (const ChildProcess& child : children) {
            const ProcessResult result = wait_for_process(child);
            EXPECT_EQ(result.exit_code, 0) << result.standard_error;
            sent += count_of(result.standard_output, "Message Send to");
        }
        close(gate[0]);
        const Copies copies = copies_in(dir);
        for (const std::string& name : names) EXPECT_EQ(copies.held.at(name), 1) << name;
        EXPECT_EQ(sent, static_cast<int>(names.size()));
        EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), names.size());
    }
}

// kestr-check --skip-posted shows who would be skipped and what would be
// posted; without it, a recipient who holds the message is a problem.
TEST(SkipPosted, CheckShowsWhoWouldBeSkipped) {
    TempDir dir;
    build_posting_board(dir);
    write_names(dir.file("NAMES.TXT"), {"John Smith"});
    ASSERT_EQ(run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}}).exit_code, 0);
    write_names(dir.file("NAMES.TXT"), {"John Smith", "Jane Doe", "Jane Doe"});

    const ProcessResult skipping = run_process(check_path, {"--skip-posted", "JOB.CFG"}, {dir.path(), {}});
    EXPECT_EQ(skipping.exit_code, 0);
    const std::string& out = skipping.standard_output;
    EXPECT_NE(out.find("John Smith                      user 2  already posted (message 18): skipped\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Jane Doe                        user 3  listed before: skipped\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nWith --skip-posted kestr would skip 2 of 3 recipients: they hold the message already.\n"
                       "\nkestr would post 1 copy.\n"),
              std::string::npos)
        << out;

    const ProcessResult plain = run_process(check_path, {"JOB.CFG"}, {dir.path(), {}});
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_NE(plain.standard_output.find("already posted (message 18)\n"), std::string::npos) << plain.standard_output;
}

}  // namespace
}  // namespace corvale::testing
