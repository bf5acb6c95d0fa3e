// SPDX-License-Identifier: MIT
// How many copies a conference takes before anything is posted, and the
// refusal the posting would meet, from the files as they stand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "bbsdata/board.h"
#include "bbsdata/conference_room.h"
#include "support/board_builder.h"

namespace corvale::testing {
namespace {

// Checks how many of the wanted copies a conference can take, and which failure is foretold when
// it cannot take them all. Each case builds a fresh board in a scratch directory, may then damage
// its files, and opens it read-only before asking for 5 copies. A second test covers the lengths
// of conference files and the room on disk.
FixtureMessage message_numbered(std::int32_t number) {
    FixtureMessage message;
    message.message_number = number;
    return message;
}

// A refusal does not mean zero copies: a conference may take some of the 5 and name the failure
// that stops the rest. Without a refusal all 5 fit.
struct RoomCase {
    const char* what;
    std::int32_t last_message_number;
    std::vector<FixtureMessage> messages;
    std::function<void(const std::string& dir)> damage;  // done to the board once it is built
    std::int64_t copies;                                 // of the 5 wanted
    std::optional<FailureKind> refusal;
};

TEST(ConferenceRoom, TakesTheCopiesItHasRoomForAndRefusesAsThePostingWould) {
    // Leaves 2 bytes, so the header still in place refers to text beyond the end of the file.
    const auto cut_text_file = [](const std::string& dir) {
        std::filesystem::resize_file(conference_path(dir, 1, "TXT"), 2);
    };
    const auto remove_text_file = [](const std::string& dir) {
        std::filesystem::remove(conference_path(dir, 1, "TXT"));
    };
    // With the last number at INT32_MAX - 2, only INT32_MAX - 1 and INT32_MAX remain, so 2 of the
    // 5 copies fit. A counter of 10 beside a header numbered 17 would hand out numbers already
    // passed, so no copy is taken.
    const RoomCase cases[] = {
        {"an empty conference", 0, {}, nullptr, 5, std::nullopt},
        {"one that holds messages", 17, {message_numbered(16), message_numbered(17)}, nullptr, 5, std::nullopt},
        {"two numbers left", INT32_MAX - 2, {}, nullptr, 2, FailureKind::message_numbers_used_up},
        {"no number left", INT32_MAX, {}, nullptr, 0, FailureKind::message_numbers_used_up},
        {"a counter behind its last header",
         10,
         {message_numbered(17)},
         nullptr,
         0,
         FailureKind::counter_behind_headers},
        {"a text file cut under its headers",
         17,
         {message_numbered(17)},
         cut_text_file,
         0,
         FailureKind::text_file_shorter},
        {"a text file missing beside headers",
         17,
         {message_numbered(17)},
         remove_text_file,
         0,
         FailureKind::text_file_missing},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        BoardSpec spec = three_conference_board();
        // Index 0 is conference 1, the one asked about below; it is replaced whole so that only
        // the case's own messages and counter are in it.
        spec.conferences[0] = FixtureConference{};
        spec.conferences[0].last_message_number = c.last_message_number;
        spec.conferences[0].messages = c.messages;
        spec.conferences[0].write_message_files = true;
        build_board(dir.path(), spec);
        // An empty function means no damage. It runs before the board is opened, so the files are
        // first seen in their damaged state.
        if (c.damage) c.damage(dir.path());
        Board board(BoardAccess::read_only);
        std::snprintf(board.place.bbs_dir, sizeof board.place.bbs_dir, "%s", dir.path().c_str());

        const ConferenceRoom room = conference_room(board, 1, 40, 5);
        EXPECT_EQ(room.copies, c.copies);
        // An assertion that ends the test, because the refusal is dereferenced below and must
        // exist whenever one is expected.
        ASSERT_EQ(room.refusal.has_value(), c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(room.refusal->kind, *c.refusal);
        }
        // Closed before the scratch directory goes at the end of each pass.
        board.close_board_files();
    }
}

// A missing conference file is one the first posting creates empty.
TEST(ConferenceRoom, AFileStillToComeHasNoLength) {
    TempDir dir;
    build_board(dir.path(), three_conference_board());
    Board board(BoardAccess::read_only);
    std::snprintf(board.place.bbs_dir, sizeof board.place.bbs_dir, "%s", dir.path().c_str());
    EXPECT_EQ(conference_file_length(board.conferences, 2, "TXT"), 0);
    // Conference 1 of the fixture holds two headers, so its file has the length of exactly two.
    EXPECT_EQ(conference_file_length(board.conferences, 1, "PTR"), static_cast<std::int64_t>(2 * layout::header_size));
    // Disks with room take every copy, and name no file.
    const DiskRoom disk = disk_room(board, 1, 40, 5);
    // Relies on the disk under the scratch directory having room for 5 copies.
    EXPECT_EQ(disk.copies, 5);
    EXPECT_TRUE(disk.where.empty());
}

}  // namespace
}  // namespace corvale::testing
