// SPDX-License-Identifier: MIT
// The user names close to a recipient the user base does not hold, found by
// the CRCs of the name's edits against the board's two name indexes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "check/close_names.h"
#include "support/board_builder.h"

namespace corvale::testing {
namespace {

using Names = std::vector<std::string>;

// A board whose users are found by name and by alias.
class CloseNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        BoardSpec spec;
        spec.alias_index_flag = 1;
        spec.conferences = {FixtureConference{}};
        spec.users = {{"Sysop", "", 0, {}},
                      {"John Smith", "Smitty Jones", 0, {}},
                      {"Jane Doe", "", 0, {}},
                      // keyed as the run keys names: a word's first letter alone upper case
                      {"Bob O'neil", "", 0, {}},
                      {"Ann Lea", "", 0, {}},
                      {"Ann Leo", "", 0, {}},
                      {"Christopher Robinson", "", 0, {}},
                      {"Al Li", "", 0, {}}};
        build_board(dir_.path(), spec);
        std::snprintf(board_.place.bbs_dir, sizeof board_.place.bbs_dir, "%s", dir_.path().c_str());
        board_.load_user_base();
    }
    void TearDown() override { board_.close_board_files(); }

    TempDir dir_;
    Board board_{BoardAccess::read_only};
};

TEST_F(CloseNamesTest, FindsTheUserNamesOneEditAway) {
    const struct {
        const char* name;  // as a header stores it
        Names closest;
    } cases[] = {
        {"John Smyth", {"John Smith"}},       // a letter changed
        {"Jon Smith", {"John Smith"}},        // one dropped
        {"Johnn Smith", {"John Smith"}},      // one added
        {"Jhon Smith", {"John Smith"}},       // two neighbours swapped
        {"Smith John", {"John Smith"}},       // the two words swapped
        {"Smitty Jone", {"Smitty Jones"}},    // an alias
        {"Bob Oneil", {"Bob O'neil"}},        // an apostrophe added
        {"Ann Lee", {"Ann Lea", "Ann Leo"}},  // every one close, in order
        {"Christophr Robinson", {"Christopher Robinson"}},
        {"John Smith", {}},  // the name itself is not close to it
        {"Nobody Atall", {}},
    };
    CloseNames close_names(board_.users);
    for (const auto& c : cases) EXPECT_EQ(close_names.closest(c.name), c.closest) << c.name;
}

// A short name with none one edit away is searched two edits away; a long
// one is not, whatever is there.
TEST_F(CloseNamesTest, SearchesShortNamesTwoEditsAway) {
    const struct {
        const char* name;
        Names closest;
    } cases[] = {
        {"Jnae Dow", {"Jane Doe"}},   // swapped and changed
        {"Al Lim", {"Al Li"}},        // one edit: not searched further
        {"Christophre Robinsn", {}},  // longer than a two-edit search takes
    };
    CloseNames close_names(board_.users);
    for (const auto& c : cases) EXPECT_EQ(close_names.closest(c.name), c.closest) << c.name;
}

// The search two edits away is costly: only the first few names of a run
// get it, so one search's work stays bounded.
TEST_F(CloseNamesTest, OnlyTheFirstFewNamesAreSearchedTwoEditsAway) {
    CloseNames close_names(board_.users);
    for (int i = 0; i < CloseNames::most_names_searched_two_edits_away; ++i)
        EXPECT_EQ(close_names.closest("Jnae Dow"), Names{"Jane Doe"}) << i;
    EXPECT_EQ(close_names.closest("Jnae Dow"), Names{});
    // One edit away is still searched for every name.
    EXPECT_EQ(close_names.closest("Jane Dow"), Names{"Jane Doe"});
}

}  // namespace
}  // namespace corvale::testing
