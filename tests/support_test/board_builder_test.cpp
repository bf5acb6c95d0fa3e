// SPDX-License-Identifier: MIT
// The fixture builder is the yardstick of every board test, so its own
// layouts are checked here against hand-computed bytes.
#include "support/board_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian: FE FF FF FF reads as 0xFFFFFFFE. The casts keep the shift of the top byte
// unsigned, and at() throws when the file is too short instead of reading past it.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

// "123456789" is the customary check input of CRC-32. The last case has bytes above 0x7F, which
// would give another value if they were sign-extended as plain char.
TEST(FixtureCrc, MatchesPublishedCheckValues) {
    EXPECT_EQ(fixture_crc32(""), 0x00000000u);
    EXPECT_EQ(fixture_crc32("abc"), 0x352441C2u);
    EXPECT_EQ(fixture_crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(fixture_crc32("\xE9t\xE9"), 0xCBF7D413u);
}

// The values have unlike bytes, so a swapped byte order shows, and the negative numbers show how
// signed fields are stored. User i has posted i * 100 messages and has the counts i and -1 for the
// two conferences.
BoardSpec two_conference_board() {
    BoardSpec spec;
    spec.main_dir = "C:\\TRIBBS";
    spec.sender_name = "Martha Quill";
    spec.message_total = 0xBEEF;
    spec.alias_index_flag = 0x0100;
    spec.conferences = {{7, 0x1234}, {-2, 0xABCD}};
    spec.file_area_count = 3;
    for (int i = 1; i <= 5; ++i)
        spec.users.push_back({"User " + std::to_string(i),
                              "Alias " + std::to_string(i),
                              static_cast<std::uint32_t>(i * 100),
                              {static_cast<std::int16_t>(i), -1}});
    return spec;
}

TEST(BoardBuilder, PutsFieldsAtTheirOffsets) {
    TempDir dir;
    build_board(dir.path(), two_conference_board());

    const Bytes sysdat1 = read_file(dir.file("SYSDAT1.DAT"));
    ASSERT_EQ(sysdat1.size(), 256u);
    // Reads up to the first NUL, so this also checks that the name is terminated ahead of the
    // noise.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sysdat1[41])), "Martha Quill");
    // 0xBEEF is stored low byte first, as is the flag 0x0100 at 157 and 158.
    EXPECT_EQ(sysdat1[99], 0xEF);
    EXPECT_EQ(sysdat1[100], 0xBE);
    EXPECT_EQ(sysdat1[157], 0x00);
    EXPECT_EQ(sysdat1[158], 0x01);

    const Bytes sysdat2 = read_file(dir.file("SYSDAT2.DAT"));
    ASSERT_EQ(sysdat2.size(), 256u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sysdat2.data())), "C:\\TRIBBS");
    EXPECT_EQ(read_file(dir.file("NODE.DAT")).size(), 256u);

    const Bytes mconf = read_file(mwork_path(dir.path(), "MCONF.DAT"));
    // Two records of 256 bytes; the second conference starts at 256, with its tag 0xABCD at offset
    // 2 and its last number -2 at offset 102 as a 32-bit two's complement value.
    ASSERT_EQ(mconf.size(), 512u);
    EXPECT_EQ(mconf[256 + 2], 0xCD);
    EXPECT_EQ(mconf[256 + 3], 0xAB);
    EXPECT_EQ(le32(mconf, 256 + 102), 0xFFFFFFFEu);
    EXPECT_EQ(conference_last_number(mconf, 1), 7);

    EXPECT_EQ(read_file(mwork_path(dir.path(), "FAREA.DAT")).size(), 3u * 1280u);

    const Bytes users = read_file(mwork_path(dir.path(), "USERS.DAT"));
    ASSERT_EQ(users.size(), 5u * 256u);
    // Users are numbered from 1, so user 4 is the record at 3 * 256, and its total is 4 * 100. The
    // helper on the next line takes the user number itself.
    EXPECT_EQ(le32(users, 3 * 256 + 181), 400u);
    EXPECT_EQ(user_messages_posted(users, 4), 400u);

    // Two conferences and three file areas: 26-byte records, user 4 at byte 78.
    const Bytes sup = read_file(mwork_path(dir.path(), "USERS.SUP"));
    ASSERT_EQ(sup.size(), 5u * 26u);
    // The 16-bit counts of the two conferences lie at offsets 8 and 18 of the record: 4 is 04 00
    // and -1 is FF FF.
    EXPECT_EQ(sup[78 + 8], 4);
    EXPECT_EQ(sup[78 + 9], 0);
    EXPECT_EQ(sup[78 + 18], 0xFF);
    EXPECT_EQ(sup[78 + 19], 0xFF);
    EXPECT_EQ(user_messages_for(sup, 4, 1, 2, 3), 4);
    EXPECT_EQ(user_messages_for(sup, 4, 2, 2, 3), -1);
}

TEST(BoardBuilder, SortsBothIndexesAsUnsignedCrcs) {
    TempDir dir;
    const BoardSpec spec = two_conference_board();
    build_board(dir.path(), spec);
    for (const char* name : {"USERS.IDX", "ALIAS.IDX"}) {
        const Bytes index = read_file(mwork_path(dir.path(), name));
        // An entry has six bytes: a 32-bit CRC, then a 16-bit user number.
        ASSERT_EQ(index.size(), 5u * 6u) << name;
        bool top_bit_seen = false;
        for (std::size_t i = 0; i < 5; ++i) {
            const std::uint32_t crc = le32(index, i * 6);
            if (i > 0) {
                // Strictly less, so two equal CRCs among the five users would fail here as well.
                EXPECT_LT(le32(index, (i - 1) * 6), crc) << name;
            }
            // Signed order would put a top-bit CRC first; unsigned puts it last.
            if (top_bit_seen) {
                EXPECT_TRUE(crc & 0x80000000u) << name;
            }
            top_bit_seen = top_bit_seen || (crc & 0x80000000u);
            // The stored number counts from 1 and the vector from 0. Looking up the user by it
            // shows that sorting kept each CRC with its own user.
            const int user = index[i * 6 + 4] | index[i * 6 + 5] << 8;
            const auto& fixture = spec.users.at(static_cast<std::size_t>(user - 1));
            EXPECT_EQ(crc, fixture_crc32(std::string(name) == "USERS.IDX" ? fixture.name : fixture.alias)) << name;
        }
    }
}

// The first two boards share a seed and must match byte for byte, so a failing test can be
// repeated; the third differs in its seed alone and must differ in each file named.
TEST(BoardBuilder, FillsUninterpretedBytesWithSeededNoise) {
    TempDir a, b, c;
    BoardSpec spec = two_conference_board();
    build_board(a.path(), spec);
    build_board(b.path(), spec);
    spec.noise_seed = 2;
    build_board(c.path(), spec);
    for (const std::string name :
         {"SYSDAT1.DAT", "NODE.DAT", "MWORK/MCONF.DAT", "MWORK/USERS.DAT", "MWORK/FAREA.DAT", "MWORK/USERS.SUP"}) {
        const Bytes first = read_file(a.file(name));
        EXPECT_EQ(first, read_file(b.file(name))) << name;
        EXPECT_NE(first, read_file(c.file(name))) << name;
        std::size_t zeros = 0;
        for (auto byte : first) zeros += byte == 0;
        // Evenly spread noise has about one zero in 256 bytes. A 256-byte file must stay below 32,
        // which one left mostly zeroed would not.
        EXPECT_LT(zeros, first.size() / 8) << name;
    }
}

TEST(BoardBuilder, WritesEarlierMessagesAsPostingWould) {
    TempDir dir;
    BoardSpec spec;
    FixtureConference conference{9, 0x0042};
    conference.messages = {{3, "Sysop", "Ann Lee", "First", "01/02/99 10:00", {"Hi", "there"}},
                           {5, "Ann Lee", "Sysop", "Second", "01/03/99 11:30", {""}}};
    // Fewer index entries than messages: the index ends after the first message while the headers
    // and texts hold both.
    conference.index_entries = 1;
    spec.conferences = {{}, conference};
    build_board(dir.path(), spec);

    // The first conference was given no messages, so it has no header file at all.
    EXPECT_FALSE(file_exists(conference_path(dir.path(), 1, "PTR")));
    const Bytes ptr = read_file(conference_path(dir.path(), 2, "PTR"));
    ASSERT_EQ(ptr.size(), 2u * 239u);
    // Headers are picked by their place in the file, counted from 1, not by message number: the
    // second one carries number 5.
    const HeaderView second = header_at(ptr, 2);
    EXPECT_EQ(second.date_time, "01/03/99 11:30");
    EXPECT_EQ(second.from_name, "Ann Lee");
    EXPECT_EQ(second.subject, "Second");
    EXPECT_EQ(second.conference_tag, 0x0042);
    EXPECT_EQ(second.message_flag, 1);
    EXPECT_EQ(second.message_number, 5);
    // The first block is 4 bytes ahead of its text plus 9 of text: "Hi" and "there" with a NUL
    // after each, 3 + 6. The second therefore starts at 13.
    EXPECT_EQ(second.text_offset, 4 + 9);

    const Bytes idx = read_file(conference_path(dir.path(), 2, "IDX"));
    ASSERT_EQ(idx.size(), 16u);
    // The index holds the CRC of the addressee, who is Ann Lee in the first message and the sender
    // in the second.
    EXPECT_EQ(index_at(idx, 1).to_crc, fixture_crc32("Ann Lee"));
    EXPECT_THROW(index_at(idx, 2), std::out_of_range);

    const Bytes txt = read_file(conference_path(dir.path(), 2, "TXT"));
    const TextBlockView first_text = text_block_at(txt, 0);
    EXPECT_EQ(first_text.coded, 0);
    EXPECT_EQ(first_text.data, (Bytes{'H', 'i', 0, 't', 'h', 'e', 'r', 'e', 0}));
    // A message of one empty line still has a text of one byte, that line's NUL.
    EXPECT_EQ(text_block_at(txt, second.text_offset).data, Bytes{0});
}

}  // namespace
}  // namespace corvale::testing
