// SPDX-License-Identifier: MIT
// kestr-read's check of a conference's files, called in process on fixture
// boards: every finding of a defect, in order, with the counts, and the
// conferences it does not check. The real binary's report of each defect is
// in read_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "conference_check.h"
#include "support/board_builder.h"
#include "tool_support.h"
#include "tools/board_patches.h"
#include "tools/read_boards.h"

namespace corvale::testing {
namespace {

// Builds fixture boards in a temporary directory, damages them, and runs the conference check
// inside the test process, so that the complete list of findings can be compared and not just one
// line of a report. A table row may change the board's description before it is built, its files
// afterwards, or both; the parameterized test then runs the check and compares lines, counts and
// header total. A separate test covers a conference without files and one with a file removed.
// Both go through check_conference, which hands back the findings together with the state that the
// check filled in.
struct Checked {
    tools::Verification verification;
    tools::ConferenceState state;
};

// The board directory must be taken and the conference found before the check can run on it. Setup
// failures are recorded with EXPECT, because gtest's fatal assertions need a function that returns
// void; the check therefore still runs after one.
Checked check_conference(const TempDir& dir, std::int16_t conference) {
    ProgramContext program("kestr-read");
    Board board(BoardAccess::read_only);
    EXPECT_TRUE(tools::take_board_dir(board.place, dir.path().c_str()));
    tools::detect_locking(program, board.place);
    EXPECT_TRUE(tools::find_conference(program, board.conferences, conference));
    tools::ConferenceState state;
    // Only the conference number is set here. The header count and last message number that the
    // tests read come from verify_conference_files, so state may be copied into the result only
    // after that call.
    state.conference = conference;
    tools::Verification verification = tools::verify_conference_files(program, board.conferences, state);
    return {std::move(verification), state};
}

std::string in_board(const TempDir& dir, const char* extension) { return conference_path(dir.path(), 1, extension); }

// One row of the table: up to two ways to damage the board, and all that the check must then
// report. In each row problems and warnings add up to the number of findings.
struct Defect {
    const char* label;
    // Runs before the files are written, so the builder writes them from the changed spec;
    // change_files patches the finished bytes instead. Either may be null.
    std::function<void(BoardSpec&)> change_spec;
    std::function<void(const TempDir&)> change_files;
    std::vector<std::string> findings;  // every line, in order
    int problems;
    int warnings;
};

// gtest finds this by argument-dependent lookup, so it has to stay in Defect's namespace; without
// it a failure would print the parameter as raw bytes.
void PrintTo(const Defect& d, std::ostream* out) { *out << d.label; }

class ConferenceCheck : public ::testing::TestWithParam<Defect> {};

TEST_P(ConferenceCheck, FindsEachDefectOnceAndCountsIt) {
    const Defect& d = GetParam();
    TempDir dir;
    BoardSpec spec = three_message_board();
    // Calling an empty std::function throws, hence the test before each call.
    if (d.change_spec) d.change_spec(spec);
    build_board(dir.path(), spec);
    if (d.change_files) d.change_files(dir);
    const Checked checked = check_conference(dir, 1);
    // Fatal, since the findings say nothing about the defect if the files were not read.
    ASSERT_TRUE(checked.verification.files_read);
    EXPECT_FALSE(checked.verification.no_files);
    const tools::Findings& findings = checked.verification.findings;
    // Compares the whole list, so an extra, missing or reordered finding fails the row.
    EXPECT_EQ(findings.lines(), d.findings);
    EXPECT_EQ(findings.problems(), d.problems);
    EXPECT_EQ(findings.warnings(), d.warnings);
    // Holds for each row: five stray bytes make no fourth header, and a longer or shorter index
    // does not alter the header count.
    EXPECT_EQ(checked.state.headers, 3);
}

using layout::header_size;
using layout::index_entry_size;

INSTANTIATE_TEST_SUITE_P(
    Defects, ConferenceCheck,
    ::testing::Values(Defect{"Sound", nullptr, nullptr, {}, 0, 0},
                      Defect{"HeaderFileEndsInPartOfAHeader",
                             nullptr,
                             [](const TempDir& d) { append_bytes(in_board(d, "PTR"), 5, 0); },
                             {"warning: the header file ends in 5 bytes that make no whole header"},
                             0,
                             1},
                      Defect{"IndexEndsInPartOfAnEntry",
                             nullptr,
                             [](const TempDir& d) { append_bytes(in_board(d, "IDX"), 3, 0); },
                             {"warning: the index file ends in 3 bytes that make no whole entry"},
                             0,
                             1},
                      Defect{"IndexLongerThanTheHeaders",
                             nullptr,
                             [](const TempDir& d) { append_bytes(in_board(d, "IDX"), index_entry_size, 0); },
                             {"warning: the index holds 4 entries for only 3 headers"},
                             0,
                             1},
                      // The entries past the index's end are not compared with their headers.
                      Defect{"IndexShortAndItsLastEntryWrong",
                             [](BoardSpec& s) { s.conferences[0].index_entries = 2; },
                             [](const TempDir& d) {
                                 // One entry in is record 2, message 5, which is also the last
                                 // entry of the shortened index.
                                 patch32(in_board(d, "IDX"), index_entry_size + layout::index_message_number_at, 6);
                             },
                             {"problem: the index holds 2 entries for 3 headers",
                              "problem: message 5 (record 2): the index entry holds number 6"},
                             2,
                             0},
                      // Each check goes on past a problem: the findings come in the order
                      // of the records, then the text file's length, then the record.
                      Defect{"SeveralAtOnce",
                             [](BoardSpec& s) { s.conferences[0].last_message_number = 7; },
                             [](const TempDir& d) {
                                 // No entry offset is added, so this is record 1, whose recipient
                                 // is "All".
                                 patch32(in_board(d, "IDX"), layout::to_crc_at, fixture_crc32("Al"));
                                 // Record 3 now points at 24, where message 5's block starts:
                                 // message 3's takes 4 bytes of block header and 20 of text. The
                                 // shared block ends at 40, within the 50-byte file, so no finding
                                 // about the file's length is expected.
                                 patch32(in_board(d, "PTR"), 2 * header_size + layout::text_offset_at, 24);
                             },
                             {"problem: message 3 (record 1): the index entry's recipient CRC does not match \"All\"",
                              "problem: message 9 (record 3): its text block at 24 is also message 5 (record 2)'s",
                              "problem: the conference's last message number 7 is below its highest message number 9"},
                             3,
                             0}),
    [](const ::testing::TestParamInfo<Defect>& info) { return std::string(info.param.label); });

// A conference without messages yet is not checked; one whose header file
// is missing beside a text file with bytes in it cannot be.
TEST(ConferenceCheckOf, AConferenceWithoutMessagesOrWithAFileMissing) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    const Checked empty = check_conference(dir, 2);
    EXPECT_TRUE(empty.verification.files_read);
    // Having no files counts as a successful read, so files_read alone does not show that anything
    // was checked.
    EXPECT_TRUE(empty.verification.no_files);
    EXPECT_TRUE(empty.verification.findings.lines().empty());
    // The 4 comes from the conference's own record in the fixture, as there are no messages to
    // take it from.
    EXPECT_EQ(empty.state.last_message_number, 4);

    std::filesystem::remove(in_board(dir, "PTR"));
    const Checked damaged = check_conference(dir, 1);
    EXPECT_FALSE(damaged.verification.files_read);
    // An empty list does not mean a sound conference; files_read has to be looked at first.
    EXPECT_TRUE(damaged.verification.findings.lines().empty());
}

}  // namespace
}  // namespace corvale::testing
