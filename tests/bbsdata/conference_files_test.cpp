// SPDX-License-Identifier: MIT
// The two searches of a conference's index file by message number.
#include <gtest/gtest.h>

#include "bbsdata/board_test.h"
#include "bbsdata/conference_files.h"

namespace corvale::testing {
namespace {

// An index file whose entries carry these message numbers, in this order.
std::vector<std::uint8_t> index_with(const std::vector<std::int32_t>& numbers) {
    // Every byte starts as seeded noise, so the fields around the message number hold arbitrary
    // values and a search that compared the wrong bytes would not find the expected entry.
    std::vector<std::uint8_t> bytes = noise(numbers.size() * layout::index_entry_size, 5);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Going through unsigned keeps the bit pattern for the shifts below, which store the low
        // byte first: -5 becomes 0xFFFFFFFB and is written FB FF FF FF.
        const auto n = static_cast<std::uint32_t>(numbers[i]);
        for (int b = 0; b < 4; ++b)
            bytes[i * layout::index_entry_size + layout::index_message_number_at + b] =
                static_cast<std::uint8_t>(n >> (8 * b));
    }
    return bytes;
}

// Expected results are record numbers counted from 1, with -1 for none. In {3, 5, 9}, searching
// for 4 has no exact match, but the first entry not below it is 5, record 2.
struct SearchCase {
    std::vector<std::int32_t> index;
    std::int32_t number;
    std::int16_t exact;     // conferences.find_index_entry
    std::int16_t at_least;  // conferences.find_index_entry_from
};

class IndexSearchTest : public BoardTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(IndexSearchTest, FindsTheEntryAndTheFirstNotBelow) {
    const SearchCase& c = GetParam();
    write_file(mwork("M0003.IDX"), index_with(c.index));
    conferences.open_index_file(3);
    EXPECT_EQ(conferences.find_index_entry(c.number), c.exact);
    EXPECT_EQ(conferences.find_index_entry_from(c.number), c.at_least);
}

// Each index is in ascending order. The numbers sought fall on entries, between them, before the
// first and past the last, where both searches give -1.
INSTANTIATE_TEST_SUITE_P(Searches, IndexSearchTest,
                         ::testing::Values(SearchCase{{3, 5, 9}, 5, 2, 2}, SearchCase{{3, 5, 9}, 4, -1, 2},
                                           SearchCase{{3, 5, 9}, 1, -1, 1}, SearchCase{{3, 5, 9}, 9, 3, 3},
                                           SearchCase{{3, 5, 9}, 10, -1, -1}, SearchCase{{3, 5, 9}, 3, 1, 1},
                                           SearchCase{{7}, 7, 1, 1}, SearchCase{{7}, 8, -1, -1},
                                           // Signed order: a number with the top bit set is below 0.
                                           SearchCase{{-2147483647, -5, 0, 12}, -5, 2, 2},
                                           SearchCase{{-2147483647, -5, 0, 12}, -4, -1, 3},
                                           SearchCase{{-2147483647, -5, 0, 12}, -2147483647 - 1, -1, 1}));

TEST_F(BoardTest, EmptyIndexGivesNoneWithoutReadingAnEntry) {
    conferences.open_index_file(3);
    // The fill is a marker: an entry read into this record would overwrite it, so finding 0xEE
    // throughout afterwards shows that neither search loaded one.
    conferences.index_record.bytes.fill(0xEE);
    EXPECT_EQ(conferences.find_index_entry(1), -1);
    EXPECT_EQ(conferences.find_index_entry_from(1), -1);
    for (std::uint8_t byte : conferences.index_record.bytes) EXPECT_EQ(byte, 0xEE);
}

TEST_F(BoardTest, SearchRetriesAFailedReadWithTheRememberedConference) {
    write_file(mwork("M0004.IDX"), index_with({3, 5, 9}));
    conferences.open_index_file(4);
    // The first read gets half its bytes and the next one none, which makes the attempt fail.
    faults.short_reads = 1;
    EXPECT_EQ(conferences.find_index_entry(9), 3);
    // One open is the test's own, the other the retry's. The search is given only a message
    // number, so the reopened path must come from the conference kept by open_index_file.
    EXPECT_EQ(times_opened(mwork("M0004.IDX")), 2);
}

}  // namespace
}  // namespace corvale::testing
