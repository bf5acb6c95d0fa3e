// SPDX-License-Identifier: MIT
// The user base: its load and limits, the index searches, and the two user
// counters.
#include <gtest/gtest.h>

#include <filesystem>

#include "bbsdata/board_test.h"
#include "bbsdata/user_base.h"
#include "coding/crc32.h"

namespace corvale::testing {
namespace {

// The conferences come from resize and so have their default settings. Options beyond the three
// arguments, such as alias_index_flag, are set on the returned spec before it is built.
BoardSpec board_with(int conferences, int file_areas, std::vector<FixtureUser> users) {
    BoardSpec spec;
    spec.conferences.resize(static_cast<std::size_t>(conferences));
    spec.file_area_count = file_areas;
    spec.users = std::move(users);
    return spec;
}

// The fields of a FixtureUser are name, alias, messages posted and the messages waiting in each
// conference. These users have no counts, as their test looks only at how many entries the files
// hold.
std::vector<FixtureUser> five_users_for_index() {
    std::vector<FixtureUser> users;
    for (const char* name : {"Ann One", "Bob Two", "Cid Three", "Dee Four", "Eve Five"})
        users.push_back({name, "", 0, {}});
    return users;
}

// A test first builds its board on disk, then may damage the files, and only then calls
// load_user_base, which takes its counts and record sizes from the files as they stand at that
// moment.
class UserBaseTest : public BoardTest {
protected:
    void build(const BoardSpec& spec) { build_board(dir_.path(), spec); }
    std::vector<std::string> mwork_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path() + "/MWORK"))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no particular order; sorted, two listings can be compared with
        // each other.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// One value of the flag in the system record and the user number that the search must then return,
// with -1 for not found.
struct AliasCase {
    std::uint16_t alias_index_flag;
    std::int16_t found;  // for a name that only ALIAS.IDX holds
};

class AliasIndexTest : public UserBaseTest, public ::testing::WithParamInterface<AliasCase> {};

TEST_P(AliasIndexTest, IsSearchedOnlyWhenTheSystemRecordAsks) {
    BoardSpec spec = board_with(1, 0, {{"John Smith", "Jack", 0, {}}, {"Jane Doe", "Jd", 0, {}}});
    spec.alias_index_flag = GetParam().alias_index_flag;
    spec.write_alias_idx = GetParam().alias_index_flag != 0;  // absent unless asked for
    build(spec);
    board.load_user_base();
    // "Jd" is an alias of user 2 and nobody's name, so only a search of ALIAS.IDX can find it.
    EXPECT_EQ(users.find_user(fixture_crc32("Jd")), GetParam().found);
    EXPECT_EQ(users.find_user(fixture_crc32("John Smith")), 1);
    EXPECT_FALSE(GetParam().alias_index_flag == 0 && file_exists(mwork("ALIAS.IDX")));
}

// 0x0100 has a low byte of zero: it shows that the whole 16-bit flag is tested, since a look at
// the low byte alone would take it for off.
INSTANTIATE_TEST_SUITE_P(Flags, AliasIndexTest,
                         ::testing::Values(AliasCase{0, -1}, AliasCase{1, 2}, AliasCase{0x0100, 2}));

TEST_F(UserBaseTest, NameIndexWinsOverAliasIndex) {
    // "John Smith" is both the name of user 1 and the alias of user 2, so the number returned
    // tells which index was searched first.
    BoardSpec spec = board_with(1, 0, {{"John Smith", "Js", 0, {}}, {"Other User", "John Smith", 0, {}}});
    spec.alias_index_flag = 1;
    build(spec);
    board.load_user_base();
    EXPECT_EQ(users.find_user(fixture_crc32("John Smith")), 1);
}

// The index is in unsigned order; a signed comparison would lose the users
// whose CRC has its top bit set, or those without.
TEST_F(UserBaseTest, EveryUserIsFoundInUnsignedIndexOrder) {
    std::vector<FixtureUser> fixture_users;
    bool high = false, low = false;
    for (int i = 1; i <= 16; ++i) {
        fixture_users.push_back({"User Number " + std::to_string(i), "", 0, {}});
        (fixture_crc32(fixture_users.back().name) >> 31 ? high : low) = true;
    }
    // Checks the fixture, not the user base: without names on both sides of the top bit, a signed
    // comparison could pass the searches below.
    ASSERT_TRUE(high && low);
    build(board_with(2, 0, fixture_users));
    board.load_user_base();
    // User numbers start at 1 while the vector starts at 0, hence i - 1.
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(users.find_user(fixture_crc32(fixture_users[i - 1].name)), i) << i;
    EXPECT_EQ(users.find_user(fixture_crc32("Nobody")), -1);
}

TEST_F(UserBaseTest, EmptyUserFileOpensNoIndex) {
    BoardSpec spec = board_with(1, 0, {});
    // The flag asks for the alias index although no index file is written. With no users there is
    // nothing to look up, so the load must neither fail over the absent files nor create them.
    spec.alias_index_flag = 1;
    spec.write_users_idx = spec.write_alias_idx = false;
    build(spec);
    board.load_user_base();
    EXPECT_EQ(users.user_count, 0);
    EXPECT_EQ(users.find_user(fixture_crc32("Sysop")), -1);
    EXPECT_FALSE(file_exists(mwork("USERS.IDX")));
    EXPECT_FALSE(file_exists(mwork("ALIAS.IDX")));
}

// A user file missing beside users is noted, never created: a made-up
// empty file would hide the loss. What it would hold is simply not raised,
// and nothing else changes.
struct MissingCase {
    const char* file;
    // A pointer to member, so that each row can name the flag it expects; the test reads it as
    // users.missing.*c.noted.
    bool MissingUserFiles::*noted;
    std::uint32_t messages_posted;   // the sender's, after one copy to John Smith
    std::int16_t messages_for_user;  // John Smith's in conference 1
};

// GoogleTest finds this function by the type of its argument and uses it when it prints the
// parameter. Without it a struct is shown as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.file; }

class MissingUserFileTest : public UserBaseTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingUserFileTest, IsNotedNotCreatedAndItsCountersAreLeft) {
    const MissingCase& c = GetParam();
    BoardSpec spec = board_with(1, 0, {{"Sysop", "", 10, {0}}, {"John Smith", "Js", 20, {5}}});
    spec.alias_index_flag = 1;
    build(spec);
    // Removed only after the board is built, so the remaining files still belong to one consistent
    // board.
    std::filesystem::remove(mwork(c.file));
    board.load_user_base();
    EXPECT_TRUE(users.missing.*c.noted);
    users.count_message_for_users(fixture_crc32("Sysop"), fixture_crc32("John Smith"), 1);
    board.close_board_files();
    EXPECT_FALSE(file_exists(mwork(c.file)));
    // The removed file has no counter left to read, so its column in the table is a mere 0 that is
    // never compared.
    if (file_exists(mwork("USERS.DAT"))) {
        EXPECT_EQ(user_messages_posted(read_file(mwork("USERS.DAT")), 1), c.messages_posted);
    }
    if (file_exists(mwork("USERS.SUP"))) {
        // The arguments after the bytes are the user, the conference, and the board's numbers of
        // conferences and file areas; the last two give the record size needed to find the user's
        // entry.
        EXPECT_EQ(user_messages_for(read_file(mwork("USERS.SUP")), 2, 1, 1, 0), c.messages_for_user);
    }
}

// The sender starts at 10 posted and the recipient at 5 waiting. Without USERS.IDX neither is
// found by name, so both counts stay. Without ALIAS.IDX names are still found, giving 11 and 6.
// Without USERS.DAT the recipient's 5 stays too, although USERS.SUP is there.
INSTANTIATE_TEST_SUITE_P(Files, MissingUserFileTest,
                         ::testing::Values(MissingCase{"USERS.DAT", &MissingUserFiles::users, 0, 5},
                                           MissingCase{"USERS.SUP", &MissingUserFiles::supplements, 11, 0},
                                           MissingCase{"USERS.IDX", &MissingUserFiles::name_index, 10, 5},
                                           MissingCase{"ALIAS.IDX", &MissingUserFiles::alias_index, 11, 6},
                                           MissingCase{"FAREA.DAT", &MissingUserFiles::file_areas, 11, 6}),
                         [](const auto& info) {
                             // Test names may not contain a dot, so "USERS.DAT" becomes
                             // "USERSDAT".
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.')) + file.substr(file.find('.') + 1);
                         });

TEST_F(UserBaseTest, MissingUsersDatCountsTheUsersTheIndexLists) {
    build(board_with(1, 0, five_users_for_index()));
    std::filesystem::remove(mwork("USERS.DAT"));
    board.load_user_base();
    // user_count follows USERS.DAT alone, so it drops to 0. The five users are still visible in
    // the index entries and in the supplement records, each counted separately.
    EXPECT_EQ(users.user_count, 0);
    EXPECT_EQ(users.indexed_users_without_user_file, 5);
    EXPECT_EQ(users.supplement_records(), 5);
}

TEST_F(UserBaseTest, IndexEntryNamingNoUserIsNotFound) {
    build(board_with(1, 0, {{"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}}));
    // Two entries in unsigned order; the second names user 99 of 2.
    std::vector<std::pair<std::uint32_t, std::uint16_t>> entries = {{fixture_crc32("John Smith"), 1},
                                                                    {fixture_crc32("Jane Doe"), 99}};
    // Pairs are compared by their first member, the unsigned CRC, which is the order the index
    // search relies on. Which of the two names comes first does not matter here.
    std::sort(entries.begin(), entries.end());
    std::vector<std::uint8_t> bytes;
    // Writes each entry as the CRC and then the user number, both low byte first: user 99 is
    // stored as 0x63, 0x00.
    for (auto [crc, user] : entries)
        for (std::size_t b = 0; b < layout::user_index_entry_size; ++b)
            bytes.push_back(static_cast<std::uint8_t>(
                b < layout::user_index_record_at ? crc >> (8 * b) : user >> (8 * (b - layout::user_index_record_at))));
    write_file(mwork("USERS.IDX"), bytes);
    board.load_user_base();
    EXPECT_EQ(users.find_user(fixture_crc32("John Smith")), 1);
    // The CRC itself is in the index, but 99 is beyond the two users of the board. Returned as
    // found, it would lead to a record that does not exist.
    EXPECT_EQ(users.find_user(fixture_crc32("Jane Doe")), -1);
}

// Each user has posted 100 messages and has 7 waiting in conference 1 and 3 in conference 2. The
// tests below count from these figures.
std::vector<FixtureUser> five_users() {
    std::vector<FixtureUser> users;
    for (const char* name : {"Ann One", "Bob Two", "Cid Three", "Dee Four", "Eve Five"})
        users.push_back({name, "", 100, {7, 3}});
    return users;
}

TEST_F(UserBaseTest, SupplementOfTwoConferencesAndThreeFileAreas) {
    build(board_with(2, 3, five_users()));
    const std::vector<std::uint8_t> before = read_file(mwork("USERS.SUP"));
    board.load_user_base();
    // A supplement record is a block of conference entries followed by a block of file area
    // entries. With 10 bytes per conference and 2 per area this makes 2 * 10 + 3 * 2 = 26 bytes,
    // so the fourth user's record starts at 3 * 26 = 78.
    constexpr std::size_t conference_part = 2 * layout::conference_entry_size;
    constexpr std::size_t supplement = conference_part + 3 * layout::file_area_entry_size;
    constexpr std::size_t fourth_user = 3 * supplement;
    EXPECT_EQ(users.supplement_size, static_cast<int>(supplement));
    users.read_supplement(4);
    // One record of the file is split over two tables in memory: the conference part goes to one,
    // the remainder, which starts right behind it, to the other.
    EXPECT_TRUE(std::equal(users.user_conference_table.get(), users.user_conference_table.get() + conference_part,
                           before.begin() + fourth_user));
    EXPECT_TRUE(std::equal(users.user_file_area_table.get(),
                           users.user_file_area_table.get() + 3 * layout::file_area_entry_size,
                           before.begin() + fourth_user + conference_part));

    users.adjust_messages_for_user(fixture_crc32("Dee Four"), 2, 5);
    std::vector<std::uint8_t> expected = before;
    // The entry of conference 2 lies one conference entry into the record. Only the low byte is
    // set, as neither 3 nor 8 needs the high one. The rest of the file must not change, the other
    // users' records included.
    expected[fourth_user + layout::conference_entry_size + layout::messages_for_user_at] = 8;  // 3 + 5
    EXPECT_EQ(read_file(mwork("USERS.SUP")), expected);
}

TEST_F(UserBaseTest, SupplementWithoutFileAreasIsItsConferencePartAlone) {
    build(board_with(3, 0, five_users()));
    board.load_user_base();
    EXPECT_EQ(users.supplement_size, static_cast<int>(3 * layout::conference_entry_size));
    // The sender is unknown and the recipient is not: the two are looked up independently, so the
    // recipient is still counted, from 7 to 8 in conference 1, while the 3 in conference 2 stay.
    users.count_message_for_users(fixture_crc32("Nobody"), fixture_crc32("Eve Five"), 1);
    const std::vector<std::uint8_t> sup = read_file(mwork("USERS.SUP"));
    EXPECT_EQ(sup.size(), 5 * 3 * layout::conference_entry_size);
    EXPECT_EQ(user_messages_for(sup, 5, 1, 3, 0), 8);
    EXPECT_EQ(user_messages_for(sup, 5, 2, 3, 0), 3);
}

TEST_F(UserBaseTest, CountingRaisesOnlyTheFoundSendersPostedCount) {
    build(board_with(2, 1, five_users()));
    const std::vector<std::uint8_t> users_before = read_file(mwork("USERS.DAT"));
    const std::vector<std::uint8_t> sup_before = read_file(mwork("USERS.SUP"));
    board.load_user_base();
    users.count_message_for_users(fixture_crc32("Bob Two"), fixture_crc32("Nobody"), 2);
    std::vector<std::uint8_t> expected = users_before;
    // Bob Two is user 2, so his record starts one user_record_size into the file. 100 becomes 101,
    // and as the recipient is unknown USERS.SUP must stay as it was.
    expected[layout::user_record_size + layout::messages_posted_at] = 101;
    EXPECT_EQ(read_file(mwork("USERS.DAT")), expected);
    EXPECT_EQ(read_file(mwork("USERS.SUP")), sup_before);
}

// The count stored before the call, the amount added to it, and the count expected in the file
// afterwards.
struct AdjustCase {
    std::int16_t start, amount, result;
};

class AdjustTest : public UserBaseTest, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AdjustTest, KeepsTheCountWithinZeroTo32767) {
    build(board_with(1, 0, {{"Ann One", "", 0, {GetParam().start}}}));
    board.load_user_base();
    users.adjust_messages_for_user(fixture_crc32("Ann One"), 1, GetParam().amount);
    EXPECT_EQ(user_messages_for(read_file(mwork("USERS.SUP")), 1, 1, 1, 0), GetParam().result);
}

// 3 - 5 would be -2 and stops at 0; 32760 + 10 would be 32770 and stops at 32767, where a 16-bit
// sum would turn negative. The last row adds 0 to a stored -4: a count already out of range is
// brought back to 0 as well.
INSTANTIATE_TEST_SUITE_P(Sums, AdjustTest,
                         ::testing::Values(AdjustCase{3, -5, 0}, AdjustCase{3, -2, 1}, AdjustCase{32760, 10, 32767},
                                           AdjustCase{32767, 1, 32767}, AdjustCase{-4, 0, 0}));

// `bytes` is the length given to `file` after the board is built; the load derives its count from
// that length.
struct LimitCase {
    const char* label;
    const char* file;
    std::size_t bytes;
    int file_areas;
    const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class LimitTest : public UserBaseTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LimitTest, CountsPastTheSixteenBitLimitsAreRefused) {
    build(board_with(2, GetParam().file_areas, {{"Ann One", "", 0, {}}}));
    // Zeros are enough, since the refusal depends on how many records the file has room for and
    // not on what they hold.
    write_file(mwork(GetParam().file), std::vector<std::uint8_t>(GetParam().bytes));
    EXPECT_EQ(failure_message_of([&] { board.load_user_base(); }), GetParam().message);
}

// The first two rows are one past their limit. In the third each count is acceptable by itself,
// but 3000 conferences and 1400 areas make 30000 + 2800 = 32800 bytes per user. The 100 bytes
// added to MCONF.DAT are a partial record and do not count as a conference.
INSTANTIATE_TEST_SUITE_P(
    Limits, LimitTest,
    ::testing::Values(LimitCase{"Users", "USERS.DAT", 10923 * layout::user_record_size, 0,
                                "Too many users in USERS.DAT: 10923, at most 10922"},
                      LimitCase{"Conferences", "MCONF.DAT", 6554 * layout::conference_record_size, 0,
                                "Too many conferences in MCONF.DAT: 6554, at most 6553"},
                      LimitCase{"Supplement", "MCONF.DAT", 3000 * layout::conference_record_size + 100, 1400,
                                "User supplement records of 32800 bytes are longer than 32767 bytes"}),
    [](const auto& info) { return std::string(info.param.label); });

// Found at the load, before anything of a copy is written: the counter of
// the last user would otherwise end the run with a copy half posted.
TEST_F(UserBaseTest, SupplementFileShorterThanItsUsersIsRefused) {
    build(board_with(2, 1, five_users()));
    // One byte short of five records of 22 bytes. 109 bytes are no whole number of records either,
    // yet the message is about the missing user: having too few records is reported ahead of a
    // remainder.
    std::filesystem::resize_file(mwork("USERS.SUP"), 4 * 22 + 21);
    EXPECT_EQ(failure_message_of([&] { board.load_user_base(); }),
              "USERS.SUP holds 4 records of 22 bytes for the 5 users of USERS.DAT");
}

// USERS.SUP's record size comes from MCONF.DAT's and FAREA.DAT's counts. A
// length that is no whole number of records means one of them changed since
// USERS.SUP was written: refused before anything is written, and nothing
// is created. Five users of two conferences and three file areas: 5 x 26.
struct OutOfStepCase {
    const char* label;
    // Receives the MWORK directory of a freshly built board and changes one file in it. The rows
    // use lambdas that capture nothing, since only those convert to a plain function pointer.
    void (*spoil)(const std::string& mwork_dir);
    const char* message;
};

void PrintTo(const OutOfStepCase& c, std::ostream* out) { *out << c.label; }

class SupplementOutOfStepTest : public UserBaseTest, public ::testing::WithParamInterface<OutOfStepCase> {};

TEST_P(SupplementOutOfStepTest, IsRefusedWithBothFigures) {
    build(board_with(2, 3, five_users()));
    GetParam().spoil(dir_.path() + "/MWORK");
    // Taken after the spoiling and before the load, so that any difference found later is the
    // load's own doing.
    const std::vector<std::string> files = mwork_files();
    const std::vector<std::uint8_t> sup = read_file(mwork("USERS.SUP"));
    EXPECT_EQ(failure_message_of([&] { board.load_user_base(); }), GetParam().message);
    board.close_board_files();
    EXPECT_EQ(mwork_files(), files);
    EXPECT_EQ(read_file(mwork("USERS.SUP")), sup);
}

// 130 bytes in 20-byte records are 6 with 10 left over, in 24-byte records 5 with 10 left over:
// enough for the five users, so the remainder is reported. In 36-byte records only 3 fit, so
// ConferencesGrown gets the message about too few records. A missing FAREA.DAT counts as no areas,
// just like an empty one.
INSTANTIATE_TEST_SUITE_P(
    Spoils, SupplementOutOfStepTest,
    ::testing::Values(
        OutOfStepCase{"FileAreasEmptied",
                      [](const std::string& m) { std::filesystem::resize_file(m + "/FAREA.DAT", 0); },
                      "USERS.SUP holds 130 bytes, which is no whole number of its 20-byte records"},
        OutOfStepCase{"FileAreasMissing", [](const std::string& m) { std::filesystem::remove(m + "/FAREA.DAT"); },
                      "USERS.SUP holds 130 bytes, which is no whole number of its 20-byte records"},
        OutOfStepCase{"FileAreasCut",
                      [](const std::string& m) {
                          std::filesystem::resize_file(m + "/FAREA.DAT", 2 * layout::file_area_record_size);
                      },
                      "USERS.SUP holds 130 bytes, which is no whole number of its 24-byte records"},
        OutOfStepCase{"ConferencesGrown",
                      [](const std::string& m) {
                          std::filesystem::resize_file(m + "/MCONF.DAT", 3 * layout::conference_record_size);
                      },
                      "USERS.SUP holds 3 records of 36 bytes for the 5 users of USERS.DAT"},
        OutOfStepCase{"SupplementPartlyLonger",
                      [](const std::string& m) { std::filesystem::resize_file(m + "/USERS.SUP", 5 * 26 + 1); },
                      "USERS.SUP holds 131 bytes, which is no whole number of its 26-byte records"}),
    [](const auto& info) { return std::string(info.param.label); });

// More records than users is not refused: the layout may still be right.
// The load says how many there are, for the warning.
TEST_F(UserBaseTest, SupplementRecordsBeyondTheUsersAreCounted) {
    build(board_with(2, 3, five_users()));
    // Only USERS.DAT shrinks. USERS.SUP keeps its 130 bytes, five records of 26, so
    // supplement_records() exceeds user_count by two.
    std::filesystem::resize_file(mwork("USERS.DAT"), 3 * layout::user_record_size);
    board.load_user_base();
    EXPECT_EQ(users.user_count, 3);
    EXPECT_EQ(users.supplement_records(), 5);
}

TEST_F(UserBaseTest, ReleaseClosesTheUserFilesAndDropsTheTables) {
    build(board_with(2, 1, five_users()));
    board.load_user_base();
    // Both files must be open at this point, or finding them closed after the release would prove
    // nothing.
    ASSERT_TRUE(users.user_file.is_open() && users.supplement_file.is_open());
    board.release_user_base();
    EXPECT_FALSE(users.user_file.is_open() || users.supplement_file.is_open());
    EXPECT_FALSE(users.user_conference_table || users.user_file_area_table || users.user_index_table ||
                 users.alias_index_table);
}

}  // namespace
}  // namespace corvale::testing
