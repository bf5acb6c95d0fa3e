// SPDX-License-Identifier: MIT
// The real kestr posting into fixture boards: the bytes it appends and
// changes, and the runs it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "coding/lzss.h"
#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The newline is part of the text, because refusals are compared with the very end of standard
// output.
const std::string invalid_conference = "Invalid conference number!\n";

// Conference 1 holds two earlier messages; conference 2 has no message files
// yet; conference 3 has files without messages. Four users, Sysop first.
BoardSpec standard_board() {
    BoardSpec spec;
    spec.message_total = 500;
    spec.conferences.resize(3);
    spec.conferences[0].last_message_number = 17;
    spec.conferences[0].conference_tag = 0xBEEF;
    spec.conferences[0].messages = {FixtureMessage{16}, FixtureMessage{17}};
    // Number 41 stands only in the conference record, with no message files behind it, so a first
    // post that gets 42 must have counted on from that record.
    spec.conferences[1].last_message_number = 41;
    spec.conferences[2].write_message_files = true;
    // Together with the three conferences this fixes the length of each user's supplement in
    // USERS.SUP, which the counter tests compute and pass on as 3 and 2.
    spec.file_area_count = 2;
    // The number is the user's count of messages posted, and the list holds the messages waiting
    // in conferences 1, 2 and 3. An empty list reads as zeros: Mary Major's first message takes
    // her count to 1. Tests address users by position from 1, so John Smith is user 2, and
    // reordering them breaks the expected offsets.
    spec.users = {{"Sysop", "", 10, {}},
                  {"John Smith", "", 3, {4, 5, 6}},
                  {"Jane Doe", "", 0, {1, 1, 1}},
                  {"Mary Major", "", 0, {}}};
    return spec;
}

// Holds one temporary board per test, as the framework makes a new fixture object for each. A test
// calls build() first, takes copies of the files it will compare, then calls run(). The readers
// below load a file from disk at each call, so a copy taken after run() already shows the changes.
class PostingRun : public ::testing::Test {
protected:
    void build(const BoardSpec& spec) {
        spec_ = spec;
        build_board(dir_.path(), spec);
    }
    // Writes the job, names and message files afresh and starts kestr in the board directory,
    // handing back the result unchecked so that failing runs can be tested too. The environment is
    // taken by value because the clock setting is added to it.
    ProcessResult run(const std::string& conference, const std::vector<std::string>& names,
                      const std::string& message = "Hello\nWorld\n",
                      std::vector<std::pair<std::string, std::string>> environment = {}) {
        write_job(dir_.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", conference, "Board meeting");
        write_names(dir_.file("NAMES.TXT"), names);
        write_text(dir_.file("MSG.TXT"), message);
        // A fixed clock makes the header's stamp predictable: 2001-03-05 07:04:31 must be stored
        // as "03/05/01 07:04", without the seconds.
        environment.emplace_back("CORVALE_TEST_CLOCK", "2001-03-05 07:04:31");
        return run_process(KESTR_PATH, {"JOB.CFG"}, {dir_.path(), environment});
    }
    Bytes mwork(const std::string& name) const { return read_file(mwork_path(dir_.path(), name)); }
    Bytes conference_file(int conference, const std::string& extension) const {
        return read_file(conference_path(dir_.path(), conference, extension));
    }
    int conference_count() const { return static_cast<int>(spec_.conferences.size()); }

    TempDir dir_;
    BoardSpec spec_;
};

// The offsets at which two files of the same length differ.
std::vector<std::size_t> differences(const Bytes& before, const Bytes& after) {
    std::vector<std::size_t> at;
    // A length mismatch fails the test but does not stop it, so the loop below runs only to the
    // shorter length and never reads past either file.
    EXPECT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i)
        if (before[i] != after[i]) at.push_back(i);
    return at;
}

// Lists count consecutive offsets beginning at from: range(5, 2) gives 5 and 6. It serves both as
// the expected result of differences() and as the offsets of bytes that must be zero.
std::vector<std::size_t> range(std::size_t from, std::size_t count) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < count; ++i) at.push_back(from + i);
    return at;
}

TEST_F(PostingRun, FirstPostCreatesTheConferenceFiles) {
    build(standard_board());
    // If the fixture had already made the files, the rest of the test would prove nothing about
    // their creation, so it stops here.
    ASSERT_FALSE(file_exists(mwork_path(dir_.path(), "M0002.PTR")));
    const Bytes mconf = mwork("MCONF.DAT");
    const ProcessResult result = run("2", {"john smith"});
    ASSERT_EQ(result.exit_code, 0) << result.standard_output;

    const Bytes ptr = conference_file(2, "PTR");
    ASSERT_EQ(ptr.size(), layout::header_size);
    // The text file starts empty, so the first block lies at offset 0. The header's number is the
    // conference's last one, 41, plus 1.
    EXPECT_EQ(header_at(ptr, 1).text_offset, 0);
    EXPECT_EQ(header_at(ptr, 1).message_number, 42);
    EXPECT_EQ(conference_file(2, "IDX").size(), layout::index_entry_size);
    EXPECT_EQ(index_at(conference_file(2, "IDX"), 1).message_number, 42);
    // The default message "Hello\nWorld\n" is 12 bytes. Each line end is stored as one byte and so
    // short a text stays unpacked, so 12 bytes follow the block header.
    EXPECT_EQ(conference_file(2, "TXT").size(), layout::block_header_size + 12);
    const Bytes mconf_after = mwork("MCONF.DAT");
    EXPECT_EQ(conference_last_number(mconf_after, 2), 42);
    // Conference 2's record is the second, so it starts one record size into the file.
    EXPECT_EQ(differences(mconf, mconf_after),
              range(layout::conference_record_size + layout::last_message_number_at, 1));  // 41 -> 42 changes one byte
}

TEST_F(PostingRun, TwoRecipientsGetConsecutiveNumbersRecordsAndBlocks) {
    build(standard_board());
    // Must be read before the run: its length is where the first new block has to start.
    const Bytes txt_before = conference_file(1, "TXT");
    const ProcessResult result = run("1", {"john smith", "jane doe"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.standard_output.find("\nMessage Send to John Smith\n\nMessage Send to Jane Doe\n"),
              std::string::npos);

    const Bytes ptr = conference_file(1, "PTR");
    // Two fixture headers and two new ones make four records, so the new copies are records 3 and
    // 4.
    ASSERT_EQ(ptr.size(), 4 * layout::header_size);
    const HeaderView first = header_at(ptr, 3), second = header_at(ptr, 4);
    EXPECT_EQ(first.to_name, "John Smith");
    EXPECT_EQ(second.to_name, "Jane Doe");
    EXPECT_EQ(first.message_number, 18);
    EXPECT_EQ(second.message_number, 19);
    EXPECT_EQ(first.text_offset, static_cast<std::int32_t>(txt_before.size()));
    const TextBlockView block = text_block_at(conference_file(1, "TXT"), first.text_offset);
    // Each recipient has a text block of their own, though the message is the same. The second
    // begins right where the first one's header and stored bytes end.
    EXPECT_EQ(second.text_offset,
              static_cast<std::int32_t>(first.text_offset + layout::block_header_size + block.stored_length));
    const Bytes idx = conference_file(1, "IDX");
    EXPECT_EQ(index_at(idx, 3).message_number, 18);
    EXPECT_EQ(index_at(idx, 4).message_number, 19);
    // The checksum is taken over the name as stored, "Jane Doe", not over "jane doe" as the names
    // file spells it.
    EXPECT_EQ(index_at(idx, 4).to_crc, fixture_crc32("Jane Doe"));
    EXPECT_EQ(conference_last_number(mwork("MCONF.DAT"), 1), 19);
    EXPECT_EQ(sysdat1_message_total(read_file(dir_.file("SYSDAT1.DAT"))), 502);
}

TEST_F(PostingRun, HeaderAndIndexEntryHoldTheirFieldsAndZeros) {
    build(standard_board());
    // The odd capitals show that the name is recased throughout, with the first letters raised and
    // the others lowered.
    ASSERT_EQ(run("1", {"jOHN sMITH"}).exit_code, 0);
    const Bytes ptr = conference_file(1, "PTR");
    const HeaderView header = header_at(ptr, 3);
    EXPECT_EQ(header.date_time, "03/05/01 07:04");
    EXPECT_EQ(header.from_name, "Sysop");
    EXPECT_EQ(header.to_name, "John Smith");
    EXPECT_EQ(header.subject, "Board meeting");
    EXPECT_EQ(header.conference_tag, 0xBEEF);
    EXPECT_EQ(header.word_120, 0);
    EXPECT_EQ(header.message_flag, 1);
    // The new header is record 3, counted from 1, so two whole records lie before it.
    const std::size_t start = 2 * layout::header_size;
    EXPECT_EQ(ptr[start + layout::date_time_at + layout::date_time_width - 1], 0) << "date_time ends with its NUL";
    // The flag takes two bytes and the message number four. The loops below check the gap between
    // the flag and the text offset, then everything from the number's end to the record's end, so
    // no leftover memory may reach the file.
    const std::size_t flag_end = layout::message_flag_at + 2, number_end = layout::message_number_at + 4;
    for (std::size_t at : range(flag_end, layout::text_offset_at - flag_end)) EXPECT_EQ(ptr[start + at], 0) << at;
    for (std::size_t at : range(number_end, layout::header_size - number_end)) EXPECT_EQ(ptr[start + at], 0) << at;

    const IndexView entry = index_at(conference_file(1, "IDX"), 3);
    EXPECT_EQ(entry.from_crc, fixture_crc32("Sysop"));
    EXPECT_EQ(entry.to_crc, fixture_crc32("John Smith"));
    EXPECT_EQ(entry.message_number, 18);
    const Bytes idx = conference_file(1, "IDX");
    const std::size_t entry_end = layout::index_message_number_at + 4;
    for (std::size_t at : range(2 * layout::index_entry_size + entry_end, layout::index_entry_size - entry_end))
        EXPECT_EQ(idx[at], 0);
}

// Sixty copies of one 48-byte line make 2880 bytes, repetitive enough that the packed form is sure
// to be the shorter.
std::string meeting_notes() {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "The board meets on Friday at eight in the hall.\n";
    return text;
}

// Builds the expected block text by turning each newline into a zero byte, so "Hello\nWorld\n"
// becomes two words each followed by a zero, still 12 bytes. A carriage return would pass through
// unchanged, so the cases use bare newlines.
std::string stored_lines(const std::string& file_text) {
    std::string stored;
    for (char c : file_text) stored += c == '\n' ? '\0' : c;
    return stored;
}

struct BlockCase {
    const char* label;
    std::string message_file;
    // The form mark expected in the block: 0 for plain text, 1 for packed.
    std::uint16_t coded;
};

void PrintTo(const BlockCase& c, std::ostream* out) { *out << c.label; }

// Takes the parameter through WithParamInterface because PostingRun is already a test class;
// TestWithParam would bring in that base a second time.
class PostedBlock : public PostingRun, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(PostedBlock, IsPackedWhenThatIsShorterAndPlainOtherwise) {
    const BlockCase& c = GetParam();
    build(standard_board());
    ASSERT_EQ(run("3", {"jane doe"}, c.message_file).exit_code, 0);
    const Bytes txt = conference_file(3, "TXT");
    const TextBlockView block = text_block_at(txt, 0);
    // Conference 3 has files but no messages, so this block is alone in its file and the file's
    // size must be exactly its header and data. That holds for the empty message too, which still
    // gets a block.
    EXPECT_EQ(txt.size(), layout::block_header_size + block.stored_length);
    EXPECT_EQ(block.coded, c.coded);
    const std::string expected = stored_lines(c.message_file);
    if (c.coded == 0) {
        EXPECT_EQ(std::string(block.data.begin(), block.data.end()), expected);
        return;
    }
    EXPECT_LT(block.stored_length, expected.size());
    // The plain length is known only after decoding, so the buffer starts with the decoder's full
    // output room and is then cut to the length returned.
    std::vector<std::uint8_t> plain(lzss_decoder_output_room), work(lzss_decoder_work_area_size);
    plain.resize(lzss_decode(block.data.data(), block.stored_length, plain.data(), work.data()));
    EXPECT_EQ(std::string(plain.begin(), plain.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, PostedBlock,
                         ::testing::Values(BlockCase{"EmptyIsFourZeroBytes", "", 0},
                                           BlockCase{"ShortTextStaysPlain", "Hello\nWorld\n", 0},
                                           BlockCase{"RepetitiveTextIsPacked", meeting_notes(), 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PostingRun, IndexShorterThanItsHeaderFileGetsTheHeadersRecordNumber) {
    BoardSpec spec = standard_board();
    spec.conferences[0].messages = {FixtureMessage{15}, FixtureMessage{16}, FixtureMessage{17}};
    // Three headers but one index entry leave records 2 and 3 missing. Merely appending the new
    // entry would make it record 2, while its header is record 4.
    spec.conferences[0].index_entries = 1;
    build(spec);
    ASSERT_EQ(run("1", {"john smith"}).exit_code, 0);
    EXPECT_EQ(conference_file(1, "PTR").size(), 4 * layout::header_size);
    const Bytes idx = conference_file(1, "IDX");
    ASSERT_EQ(idx.size(), 4 * layout::index_entry_size);
    EXPECT_EQ(index_at(idx, 4).message_number, 18);
    // The entries the index lacked are rebuilt from their headers, so it
    // stays in order for readers' searches.
    const Bytes ptr = conference_file(1, "PTR");
    for (int record = 2; record <= 3; ++record) {
        EXPECT_EQ(index_at(idx, record).message_number, header_at(ptr, record).message_number);
        EXPECT_EQ(index_at(idx, record).from_crc, fixture_crc32(header_at(ptr, record).from_name));
        EXPECT_EQ(index_at(idx, record).to_crc, fixture_crc32(header_at(ptr, record).to_name));
    }
}

TEST_F(PostingRun, SystemTotalChangesOnlyInItsTwoBytesAndWraps) {
    BoardSpec spec = standard_board();
    // One more message wraps the two-byte total from 65535 to 0. Both bytes go from 0xFF to 0x00,
    // so exactly two offsets must differ; a smaller total would usually change one byte and test
    // less.
    spec.message_total = 65535;
    // Bytes beyond the system record must survive the update, and the comparison of the whole file
    // covers them.
    spec.sysdat1_trailing_bytes = 40;
    build(spec);
    const Bytes before = read_file(dir_.file("SYSDAT1.DAT"));
    ASSERT_EQ(run("1", {"john smith"}).exit_code, 0);
    const Bytes after = read_file(dir_.file("SYSDAT1.DAT"));
    EXPECT_EQ(differences(before, after), range(layout::message_total_at, 2));
    EXPECT_EQ(sysdat1_message_total(after), 0);
}

TEST_F(PostingRun, SenderAndRecipientCountersChangeAndNothingElse) {
    build(standard_board());
    const Bytes users = mwork("USERS.DAT"), sup = mwork("USERS.SUP");
    ASSERT_EQ(run("2", {"john smith"}).exit_code, 0);
    EXPECT_EQ(user_messages_posted(mwork("USERS.DAT"), 1), 11u);
    // Sysop is user 1, so the field's offset within the record is also its offset in the file.
    // Going from 10 to 11 changes only one byte of it.
    EXPECT_EQ(differences(users, mwork("USERS.DAT")), range(layout::messages_posted_at, 1));
    // A user's supplement is three conference entries followed by two file area entries. John
    // Smith is user 2, so one supplement is skipped, then one entry to reach conference 2, where
    // his count goes from 5 to 6.
    const std::size_t supplement = 3 * layout::conference_entry_size + 2 * layout::file_area_entry_size;
    EXPECT_EQ(user_messages_for(mwork("USERS.SUP"), 2, 2, 3, 2), 6);
    EXPECT_EQ(differences(sup, mwork("USERS.SUP")),
              range(supplement + layout::conference_entry_size + layout::messages_for_user_at, 1));
}

TEST_F(PostingRun, SenderOutsideTheUserBaseLeavesUsersDatAlone) {
    BoardSpec spec = standard_board();
    spec.sender_name = "Remote Sysop";
    build(spec);
    const Bytes users = mwork("USERS.DAT");
    ASSERT_EQ(run("1", {"mary major"}).exit_code, 0);
    EXPECT_EQ(mwork("USERS.DAT"), users);
    // Mary Major is user 4 and had no messages waiting in conference 1, so the recipient's counter
    // is raised even though the sender has none to raise.
    EXPECT_EQ(user_messages_for(mwork("USERS.SUP"), 4, 1, 3, 2), 1);
    EXPECT_EQ(header_at(conference_file(1, "PTR"), 3).from_name, "Remote Sysop");
}

struct RefusedCase {
    const char* label;
    std::string conference;
    std::string output_ends;
    // Null when the board is sound and only the conference number is wrong. A plain function
    // pointer is enough, since the lambdas given here capture nothing.
    void (*spoil)(const std::string& dir);  // what is wrong with the board
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.label; }

class RefusedRun : public PostingRun, public ::testing::WithParamInterface<RefusedCase> {};

// Each case ends the first copy before anything is posted; no message file
// is written, so reaching it would show as its own failure.
TEST_P(RefusedRun, EndsWithItsMessageAndPostsNothing) {
    const RefusedCase& c = GetParam();
    build(standard_board());
    if (c.spoil) c.spoil(dir_.path());
    const Bytes ptr = conference_file(1, "PTR");
    // The job is written here rather than through run(), which would also create MSG.TXT.
    write_job(dir_.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", c.conference, "Board meeting");
    write_names(dir_.file("NAMES.TXT"), {"john smith"});
    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir_.path(), {}});
    EXPECT_EQ(result.exit_code, 1);
    // Stops the test on output that is too short, as the subtraction in the next check would wrap
    // round to a huge position.
    ASSERT_GE(result.standard_output.size(), c.output_ends.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - c.output_ends.size()), c.output_ends);
    EXPECT_EQ(conference_file(1, "PTR"), ptr);
    EXPECT_EQ(result.standard_output.find("Message Send"), std::string::npos);
}

void remove_file(const std::string& path) { std::filesystem::remove(path); }

// The board has three conferences, so 4 is the first number past the end, and 0 and -1 lie below
// the range. Each expected ending includes the subject line, so nothing may be printed between the
// job summary and the message.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRun,
    ::testing::Values(RefusedCase{"ConferenceZero", "0", "Board meeting\n" + invalid_conference, nullptr},
                      RefusedCase{"ConferenceNegative", "-1", "Board meeting\n" + invalid_conference, nullptr},
                      RefusedCase{"ConferenceAboveTheCount", "4", "Board meeting\n" + invalid_conference, nullptr},
                      RefusedCase{"MissingSysdat2", "1", "Board meeting\nUnable to open: SYSDAT2.DAT",
                                  [](const std::string& dir) { remove_file(dir + "/SYSDAT2.DAT"); }},
                      RefusedCase{"MissingSysdat1", "1", "Board meeting\nUnable to open: SYSDAT1.DAT",
                                  [](const std::string& dir) { remove_file(dir + "/SYSDAT1.DAT"); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PostingRun, MissingSysdat1IsNotCreated) {
    build(standard_board());
    std::filesystem::remove(dir_.file("SYSDAT1.DAT"));
    // Everything else the job needs is in place, so the failure comes from the missing file, which
    // opening must not create as an empty one.
    EXPECT_EQ(run("1", {"john smith"}).exit_code, 1);
    EXPECT_FALSE(file_exists(dir_.file("SYSDAT1.DAT")));
}

// The main directory may be a host path (the fixture's default), a relative
// path or a drive path; each reaches the same board.
struct MainDirCase {
    const char* label;
    // A function rather than a string, because the board's temporary directory is known only once
    // the test is running.
    std::string (*main_dir)(const std::string& dir);
    bool drive_c;  // map drive C: to the directory above the board
};

void PrintTo(const MainDirCase& c, std::ostream* out) { *out << c.label; }

class MainDirForms : public PostingRun, public ::testing::WithParamInterface<MainDirCase> {};

TEST_P(MainDirForms, ReachTheBoard) {
    BoardSpec spec = standard_board();
    // Must be set before build(), which writes it into the board.
    spec.main_dir = GetParam().main_dir(dir_.path());
    build(spec);
    std::vector<std::pair<std::string, std::string>> environment;
    // Maps the drive to the board's parent: for a board at /tmp/x, C:\x then leads back to /tmp/x.
    if (GetParam().drive_c)
        environment.emplace_back("CORVALE_DRIVE_C", std::filesystem::path(dir_.path()).parent_path().string());
    const ProcessResult result = run("1", {"john smith"}, "Hello\n", environment);
    EXPECT_EQ(result.exit_code, 0) << result.standard_output;
    // The number going from 17 to 18 in this board's own file shows that the path led here, which
    // the exit code alone would not.
    EXPECT_EQ(conference_last_number(mwork("MCONF.DAT"), 1), 18);
}

// Gives the last part of the path, "x" for /tmp/x. The path must not end in a slash, or the result
// is empty.
std::string base_name(const std::string& dir) { return std::filesystem::path(dir).filename().string(); }

// The relative form "." works because kestr is started with the board as its working directory.
// The last case checks that a closing backslash does not spoil the joined file paths.
INSTANTIATE_TEST_SUITE_P(
    Forms, MainDirForms,
    ::testing::Values(MainDirCase{"Relative", [](const std::string&) { return std::string("."); }, false},
                      MainDirCase{"Drive", [](const std::string& d) { return "C:\\" + base_name(d); }, true},
                      MainDirCase{"DriveWithTrailingBackslash",
                                  [](const std::string& d) { return "C:\\" + base_name(d) + "\\"; }, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
