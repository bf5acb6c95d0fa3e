// SPDX-License-Identifier: MIT
// How posting excludes other posters: the locks it takes and in what order,
// a counter's read and write under one lock on one handle, a record another
// node keeps locked, and the test seam that switches the exclusion off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/board_test.h"
#include "bbsdata/posting.h"
#include "bbsdata/user_base.h"
#include "coding/lzss.h"
#include "platform/board_file.h"
#include "support/kestr_seams.h"

namespace corvale::testing {
namespace {

// Conference 1 holds one message (a 24-byte block); no file areas, so a
// supplement record is two 10-byte conference entries.
class ExclusionTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        BoardSpec spec;
        spec.message_total = 700;
        spec.conferences.resize(2);
        spec.conferences[0].last_message_number = 41;
        spec.conferences[0].messages = {FixtureMessage{}};
        spec.users = {{"Sysop", "", 30, {}}, {"John Smith", "", 0, {6, 2}}};
        build_board(dir_.path(), spec);
        board.load_user_base();
        recorder.calls.clear();
    }
    void post() {
        std::vector<std::uint8_t> packed(packed_buffer_size), work(lzss_encoder_work_area_size);
        post_message(board, "John Smith", "Hi", 3, 1, "Hello", packed.data(), work.data());
    }
};

TEST_F(ExclusionTest, TakesItsLocksInOneOrderAndHoldsEachAcrossItsCountersReadAndWrite) {
    post();
    const std::vector<std::string> expected = {
        "lock MCONF.DAT 0+256",  // held from before the text file's end is taken ...
        "read MCONF.DAT 256",    // its number checked before anything is written
        "lock M0001.PTR 0+239",   "read M0001.PTR 239",     "unlock M0001.PTR 0+239",  // the last header's text
        "lock M0001.TXT 0+4",     "read M0001.TXT 4",       "unlock M0001.TXT 0+4",    // ends within the file
        "lock M0001.TXT 24+7",    "write M0001.TXT 7",      "unlock M0001.TXT 24+7",   // the whole block
        "write MCONF.DAT 256",    "lock M0001.PTR 239+239", "write M0001.PTR 239",    "unlock M0001.PTR 239+239",
        "lock M0001.IDX 16+16",   "write M0001.IDX 16",     "unlock M0001.IDX 16+16",
        "unlock MCONF.DAT 0+256",  // ... until the index entry is written
        "lock USERS.DAT 0+256",   "read USERS.DAT 256",     "write USERS.DAT 256",    "unlock USERS.DAT 0+256",
        "lock USERS.SUP 20+20",   "read USERS.SUP 20",      "write USERS.SUP 20",     "unlock USERS.SUP 20+20",
        "lock SYSDAT1.DAT 0+256", "read SYSDAT1.DAT 256",   "write SYSDAT1.DAT 256",  "unlock SYSDAT1.DAT 0+256"};
    EXPECT_EQ(log(), expected);
}

// The seam of kestr-test that the stress test's control runs with: no lock
// reaches the system, and each counter's read is followed by a wait.
TEST_F(ExclusionTest, TestSeamTakesNoLockAndWidensEachCountersWindow) {
#ifdef _WIN32
    GTEST_SKIP() << "the stress runs' control, and so this seam, is the POSIX build's kestr-test only";
#else
    ::setenv("CORVALE_TEST_NO_EXCLUSION", "7", 1);
    install_kestr_test_seams();
    ::unsetenv("CORVALE_TEST_NO_EXCLUSION");
    post();
    std::vector<std::string> conference_log;
    for (const std::string& entry : log())
        if (entry.find("MCONF.DAT") != std::string::npos) conference_log.push_back(entry);
    EXPECT_EQ(conference_log, (std::vector<std::string>{"read MCONF.DAT 256", "write MCONF.DAT 256"}));
    // The conference record, the last header and its block's prefix, and the
    // three counters' records: each read is followed by the wait.
    EXPECT_EQ(recorder.wait_lengths, (std::vector<unsigned>(6, 7000)));
#endif
}

// A counter's record, as the posting's four read-modify-writes see it.
struct CounterCase {
    const char* label;
    const char* file;       // as the messages name it
    bool in_mwork;          // else in the board directory
    std::int64_t position;  // of the counter's record
    std::uint32_t length;
    long (*value)(const std::string& dir);
    long raised;         // the value after one posting
    int opens_per_post;  // of this file, by one posting
};

void PrintTo(const CounterCase& c, std::ostream* out) { *out << c.label; }

const CounterCase counter_cases[] = {
    {"LastMessageNumber", "MCONF.DAT", true, 0, layout::conference_record_size,
     [](const std::string& dir) -> long { return conference_last_number(read_file(mwork_path(dir, "MCONF.DAT")), 1); },
     42, 0},  // opened by the load, which the posting follows
    {"MessagesPosted", "USERS.DAT", true, 0, layout::user_record_size,
     [](const std::string& dir) -> long { return user_messages_posted(read_file(mwork_path(dir, "USERS.DAT")), 1); },
     31, 0},
    {"MessagesForUser", "USERS.SUP", true, 2 * layout::conference_entry_size, 2 * layout::conference_entry_size,
     [](const std::string& dir) -> long {
         return user_messages_for(read_file(mwork_path(dir, "USERS.SUP")), 2, 1, 2, 0);
     },
     7, 0},
    {"MessageTotal", "SYSDAT1.DAT", false, 0, layout::system_record_size,
     [](const std::string& dir) -> long { return sysdat1_message_total(read_file(dir + "/SYSDAT1.DAT")); }, 701, 0},
};

// Another node's open of the file, holding the counter's record.
std::unique_ptr<platform::BoardFile> other_node;
const CounterCase* held_case = nullptr;

void other_node_lets_go_after_five_waits(int waits) {
    if (waits == 5) {
        EXPECT_TRUE(other_node->unlock(held_case->position, held_case->length).ok());
    }
}

class CounterTest : public ExclusionTest, public ::testing::WithParamInterface<CounterCase> {
protected:
    std::string path() const {
        const CounterCase& c = GetParam();
        return c.in_mwork ? mwork(c.file) : dir_.file(c.file);
    }
    void hold_record_elsewhere() {
        const CounterCase& c = GetParam();
        other_node =
            platform::BoardFile::open(path().c_str(), platform::OpenMode::read_write, platform::ShareMode::deny_none)
                .value_or(nullptr);
        ASSERT_TRUE(other_node);
        ASSERT_TRUE(other_node->lock(c.position, c.length).ok());
        held_case = &c;
    }
    void TearDown() override {
        other_node.reset();
        ExclusionTest::TearDown();
    }
};

TEST_P(CounterTest, RecordAnotherNodeKeepsLockedEndsTheRunAfterItsMinute) {
    hold_record_elsewhere();
    EXPECT_EQ(failure_message_of([&] { post(); }),
              std::string("Record locked by another node for over a minute: ") + GetParam().file);
    EXPECT_EQ(recorder.waited_us, retry_minute_us);
    EXPECT_EQ(GetParam().value(dir_.path()), GetParam().raised - 1);
}

TEST_P(CounterTest, RecordAnotherNodeLetsGoWithinItsMinuteIsRaised) {
    hold_record_elsewhere();
    recorder.on_wait = other_node_lets_go_after_five_waits;
    post();
    EXPECT_EQ(recorder.waits, 5);
    EXPECT_EQ(GetParam().value(dir_.path()), GetParam().raised);
}

TEST_P(CounterTest, ShortReadInsideTheLockIsTriedAgainOnTheHoldingHandle) {
    faults.short_read_file = GetParam().file;
    faults.short_reads = 1;
    const int opens_before = times_opened(path());
    post();
    EXPECT_EQ(times_opened(path()) - opens_before, GetParam().opens_per_post) << "the handle is never reopened";
    EXPECT_EQ(GetParam().value(dir_.path()), GetParam().raised);
    int locks = 0;
    for (const std::string& entry : log()) locks += entry.rfind("lock " + std::string(GetParam().file), 0) == 0;
    EXPECT_EQ(locks, 1);
}

TEST_P(CounterTest, ShortReadsInsideTheLockEndTheRunAfterTenAttempts) {
    faults.short_read_file = GetParam().file;
    faults.short_reads = record_attempt_limit;
    EXPECT_EQ(failure_message_of([&] { post(); }), std::string("Disk read error: ") + GetParam().file);
    EXPECT_EQ(GetParam().value(dir_.path()), GetParam().raised - 1);
}

INSTANTIATE_TEST_SUITE_P(Counters, CounterTest, ::testing::ValuesIn(counter_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
