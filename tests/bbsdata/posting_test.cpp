// SPDX-License-Identifier: MIT
// Posting one message, in process: the header byte for byte, the text
// block's form, and what a failing text write or a full header file leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

using namespace std::string_literals;

#include "bbsdata/board_test.h"
#include "bbsdata/posting.h"
#include "bbsdata/system_files.h"
#include "bbsdata/user_base.h"
#include "coding/lzss.h"

namespace corvale::testing {
namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(hex);
    std::string word;
    while (in >> word) {
        if (word.find('x') != std::string::npos) {  // "25x00": 25 bytes of 00
            const auto x = word.find('x');
            bytes.insert(bytes.end(), std::stoul(word.substr(0, x)),
                         static_cast<std::uint8_t>(std::stoul(word.substr(x + 1), nullptr, 16)));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
        }
    }
    return bytes;
}

class PostingTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        fix_clock({2001, 3, 5, 7, 4, 9});
        packed_.resize(packed_buffer_size);
        work_.resize(lzss_encoder_work_area_size);
    }
    // Conference 1 holds one earlier message, whose plain block takes 24 bytes.
    BoardSpec board_spec() const {
        BoardSpec spec;
        spec.conferences.resize(2);
        spec.conferences[0].conference_tag = 0x1234;
        spec.conferences[0].last_message_number = 41;
        spec.conferences[0].messages = {FixtureMessage{}};
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
        return spec;
    }
    void load(const BoardSpec& spec) {
        build_board(dir_.path(), spec);
        board.load_user_base();
    }
    void post(const std::string& text, const char* recipient = "John Smith", const char* subject = "Hello") {
        post_message(board, recipient, text.data(), static_cast<std::uint16_t>(text.size()), 1, subject, packed_.data(),
                     work_.data());
    }
    std::vector<std::uint8_t> file(const char* name) const { return read_file(mwork(name)); }

    std::vector<std::uint8_t> packed_, work_;
};

TEST_F(PostingTest, HeaderIsExactlyTheseBytes) {
    load(board_spec());
    post(std::string("Hi\0", 3));
    const std::vector<std::uint8_t> expected = from_hex(
        "30 33 2F 30 35 2F 30 31 20 30 37 3A 30 34 00 "  // 03/05/01 07:04
        "53 79 73 6F 70 00 25x00 "                       // from Sysop
        "4A 6F 68 6E 20 53 6D 69 74 68 00 20x00 "        // to John Smith
        "48 65 6C 6C 6F 00 35x00 "                       // subject Hello
        "34 12 00 00 01 00 22x00 "                       // tag, zero word, flag, eleven zero words
        "18 00 00 00 2A 00 00 00 "                       // text at 24, message 42
        "5x00 80x00");
    ASSERT_EQ(expected.size(), layout::header_size);
    const std::vector<std::uint8_t> ptr = file("M0001.PTR");
    ASSERT_EQ(ptr.size(), 2 * layout::header_size);
    EXPECT_EQ(std::vector<std::uint8_t>(ptr.begin() + layout::header_size, ptr.end()), expected);
    const std::vector<std::uint8_t> idx = file("M0001.IDX");
    const IndexView entry = index_at(idx, 2);
    EXPECT_EQ(entry.from_crc, fixture_crc32("Sysop"));
    EXPECT_EQ(entry.to_crc, fixture_crc32("John Smith"));
    EXPECT_EQ(entry.message_number, 42);
    ASSERT_EQ(idx.size(), 2 * layout::index_entry_size);
    EXPECT_EQ(std::vector<std::uint8_t>(idx.begin() + layout::index_entry_size + layout::index_message_number_at + 4,
                                        idx.end()),
              std::vector<std::uint8_t>(4, 0));
}

TEST_F(PostingTest, LongNamesAndSubjectAreCutAndKeyedAsStored) {
    BoardSpec spec = board_spec();
    spec.sender_name = std::string(35, 'S');
    load(spec);
    const std::string recipient(35, 'R');
    const std::string subject(50, 'T');
    post("x", recipient.c_str(), subject.c_str());
    const HeaderView header = header_at(file("M0001.PTR"), 2);
    EXPECT_EQ(header.from_name, std::string(30, 'S'));
    EXPECT_EQ(header.to_name, std::string(30, 'R'));
    EXPECT_EQ(header.subject, std::string(40, 'T'));
    const IndexView entry = index_at(file("M0001.IDX"), 2);
    EXPECT_EQ(entry.from_crc, fixture_crc32(std::string(30, 'S')));
    EXPECT_EQ(entry.to_crc, fixture_crc32(std::string(30, 'R')));
}

std::string repetitive_text(std::size_t length) {
    std::string text;
    while (text.size() < length) text += std::string("Board meeting at eight.", 23) + '\0';
    text.resize(length);
    return text;
}

struct FormCase {
    const char* label;
    std::string text;
    std::uint16_t coded;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.label; }

class TextFormTest : public PostingTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(TextFormTest, IsPackedOnlyWhenShorterAndWithinTheDecodersReach) {
    const FormCase& c = GetParam();
    load(board_spec());
    post(c.text);
    const TextBlockView block = text_block_at(file("M0001.TXT"), 24);
    EXPECT_EQ(block.coded, c.coded);
    std::vector<std::uint8_t> expected(c.text.begin(), c.text.end());
    if (c.coded == 1) {
        std::vector<std::uint8_t> packed(packed_buffer_size);
        packed.resize(
            lzss_encode(expected.data(), static_cast<std::uint16_t>(expected.size()), packed.data(), work_.data()));
        expected = packed;
    }
    EXPECT_EQ(block.stored_length, expected.size());
    EXPECT_EQ(block.data, expected);
    EXPECT_EQ(file("M0001.TXT").size(), 24 + layout::block_header_size + expected.size());
}

INSTANTIATE_TEST_SUITE_P(Forms, TextFormTest,
                         ::testing::Values(FormCase{"Empty", "", 0},
                                           FormCase{"ShortTextPacksLonger", std::string("Hi\0", 3), 0},
                                           FormCase{"Repetitive", repetitive_text(1000), 1},
                                           FormCase{"AtTheDecodersLimit", repetitive_text(36863), 1},
                                           FormCase{"PastTheDecodersLimit", repetitive_text(36864), 0},
                                           FormCase{"Longest", repetitive_text(39999), 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PostingTest, ChangedTextOfTheSameLengthIsPackedAfresh) {
    load(board_spec());
    const std::string first = repetitive_text(500);
    std::string second = first;
    second[250] = '!';
    post(first);
    post(first);
    post(second);
    const std::vector<std::uint8_t> txt = file("M0001.TXT");
    const TextBlockView one = text_block_at(txt, 24);
    const TextBlockView two =
        text_block_at(txt, static_cast<std::int32_t>(24 + layout::block_header_size + one.stored_length));
    const TextBlockView three =
        text_block_at(txt, static_cast<std::int32_t>(24 + 2 * (layout::block_header_size + one.stored_length)));
    EXPECT_EQ(two.data, one.data);
    std::vector<std::uint8_t> expected(packed_buffer_size);
    expected.resize(
        lzss_encode(reinterpret_cast<const std::uint8_t*>(second.data()), 500, expected.data(), work_.data()));
    EXPECT_EQ(three.data, expected);
}

// A short write of the block leaves that partial block unreferenced and puts
// a whole block at the file's new end.
TEST_F(PostingTest, ShortTextWriteIsFollowedByAWholeBlockAtTheNewEnd) {
    load(board_spec());
    const std::string text = "plain text\0"s;
    faults.short_writes = 1;
    post(text);
    const std::vector<std::uint8_t> txt = file("M0001.TXT");
    const std::int32_t fresh = 24 + static_cast<std::int32_t>((layout::block_header_size + text.size()) / 2);
    EXPECT_EQ(header_at(file("M0001.PTR"), 2).text_offset, fresh);
    const TextBlockView block = text_block_at(txt, fresh);
    EXPECT_EQ(block.data, std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(txt.size(), static_cast<std::size_t>(fresh) + layout::block_header_size + text.size());
}

TEST_F(PostingTest, TextWriteThatKeepsFailingEndsTheRunBeforeTheCounterIsRaised) {
    load(board_spec());
    const std::vector<std::uint8_t> mconf = file("MCONF.DAT");
    const std::vector<std::uint8_t> ptr = file("M0001.PTR");
    faults.short_writes = 10;
    EXPECT_EQ(failure_message_of([&] { post("some text"); }), "Disk write error: Conference TXT file");
    EXPECT_EQ(file("MCONF.DAT"), mconf);
    EXPECT_EQ(file("M0001.PTR"), ptr);
}

// The headers are counted from the header file's length, asked with fstat
// after its open's own. A length that cannot be had is asked again, and
// reported when it stays out of reach: taken as an empty file, it put the
// new header over the first and left two headers for one record number.
TEST_F(PostingTest, HeaderFileWhoseLengthCannotBeHadTakesNoHeaderOverTheFirst) {
    load(board_spec());
    const std::vector<std::uint8_t> first_header = file("M0001.PTR");
    // Looks at M0001.PTR's status (fstat) that fail, after the given number pass.
    const auto fail_looks = [this](int passing, int failing) {
        recorder.fail_status = [passing, failing](const std::string& file) mutable {
            if (file != "M0001.PTR" || passing-- > 0 || failing == 0) return false;
            --failing;
            return true;
        };
    };
    fail_looks(1, 1);
    post("some text");
    std::vector<std::uint8_t> ptr = file("M0001.PTR");
    ASSERT_EQ(ptr.size(), 2 * layout::header_size);
    EXPECT_TRUE(std::equal(first_header.begin(), first_header.end(), ptr.begin())) << "the first header stays";
    EXPECT_EQ(header_at(ptr, 2).message_number, 42);
    fail_looks(1, 1000);
    EXPECT_EQ(failure_message_of([&] { post("more text"); }), "Disk read error: Conference PTR file");
    EXPECT_EQ(file("M0001.PTR"), ptr);
}

// An index file longer than record numbers reach (another program's, or a
// damaged one) lacks no entry: the new entry goes to the header's record
// number and nothing else in the file changes.
TEST_F(PostingTest, IndexLongerThanRecordNumbersReachTakesTheEntryAtTheHeadersNumber) {
    load(board_spec());
    std::vector<std::uint8_t> idx = file("M0001.IDX");
    idx.resize(std::size_t{32768} * layout::index_entry_size, 0x6B);
    write_file(mwork("M0001.IDX"), idx);
    post("some text");
    const std::vector<std::uint8_t> after = file("M0001.IDX");
    ASSERT_EQ(after.size(), idx.size());
    EXPECT_EQ(index_at(after, 2).message_number, 42);
    EXPECT_EQ(index_at(after, 2).to_crc, fixture_crc32("John Smith"));
    EXPECT_TRUE(std::equal(after.begin() + 2 * layout::index_entry_size, after.end(),
                           idx.begin() + 2 * layout::index_entry_size))
        << "only entry 2 changes";
}

// A node that keeps the end of the text file locked keeps this poster inside
// the conference lock: its waits there end with its hold budget, well before
// a poster waiting on the conference lock gives up its minute, and it lets
// go leaving no header and no raised counter behind.
TEST_F(PostingTest, InnerWaitsEndWithTheHoldBudgetAndLeaveNoHeader) {
    load(board_spec());
    auto other_node = platform::BoardFile::open(mwork("M0001.TXT").c_str(), platform::OpenMode::read_write,
                                                platform::ShareMode::deny_none)
                          .value_or(nullptr);
    ASSERT_TRUE(other_node);
    ASSERT_TRUE(other_node->lock(24, 1000).ok());
    const std::vector<std::uint8_t> mconf = file("MCONF.DAT");
    const std::vector<std::uint8_t> ptr = file("M0001.PTR");
    const std::optional<Failure> failure = failure_of([&] { post("some text"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, FailureKind::disk_write_error);
    EXPECT_EQ(failure->file, BoardFileId::conference_txt);
    EXPECT_EQ(failure->cause, FailureCause::hold_budget_spent) << "the remedy tells it from a disk error by this";
    EXPECT_EQ(recorder.waited_us, hold_budget_us);
    EXPECT_LT(hold_budget_us, retry_minute_us / 2);
    EXPECT_EQ(file("MCONF.DAT"), mconf);
    EXPECT_EQ(file("M0001.PTR"), ptr);
    EXPECT_EQ(file("M0001.TXT").size(), 24u) << "nothing of the block was written";
}

// What a conference's fields and positions cannot hold is refused before
// anything is written: record numbers are signed 16-bit, message numbers and
// text offsets (and the region locks on them) signed 32-bit.
struct FullCase {
    const char* label;
    void (*fill)(const std::string& dir);
    const char* message;
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.label; }

void set_last_message_number(const std::string& dir, std::int32_t number) {
    std::vector<std::uint8_t> mconf = read_file(mwork_path(dir, "MCONF.DAT"));
    for (int b = 0; b < 4; ++b)
        mconf[layout::last_message_number_at + b] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> (8 * b));
    write_file(mwork_path(dir, "MCONF.DAT"), mconf);
}

const FullCase full_cases[] = {
    {"HeaderFile",
     [](const std::string& dir) {
         std::filesystem::resize_file(mwork_path(dir, "M0001.PTR"), std::uintmax_t{32767} * layout::header_size);
     },
     "Conference PTR file holds 32767 messages and takes no more"},
    {"MessageNumbers", [](const std::string& dir) { set_last_message_number(dir, INT32_MAX); },
     "MCONF.DAT: the conference's last message number is 2147483647 and takes no more"},
    // Not full, but a counter below the last header's number 0 would number
    // the copy as a message there already.
    {"CounterBehindTheLastHeader", [](const std::string& dir) { set_last_message_number(dir, -1); },
     "MCONF.DAT: the conference's last message number -1 is below its last message's number 0"},
    // Sparse files: a block must end by 2^31 - 1; past 2^32 an offset cut to
    // 32 bits would point into older messages.
    {"TextFileAtTwoGiB",
     [](const std::string& dir) {
         std::filesystem::resize_file(mwork_path(dir, "M0001.TXT"), std::uintmax_t{1} << 31);
     },
     "Conference TXT file is full: no text can be stored past 2147483647 bytes"},
    {"TextFileOneBlockShortOfTheLimit",
     [](const std::string& dir) {
         std::filesystem::resize_file(mwork_path(dir, "M0001.TXT"), std::uintmax_t{INT32_MAX} - 4 - 8);
     },
     "Conference TXT file is full: no text can be stored past 2147483647 bytes"},
    {"TextFileAtFourGiB",
     [](const std::string& dir) {
         std::filesystem::resize_file(mwork_path(dir, "M0001.TXT"), std::uintmax_t{1} << 32);
     },
     "Conference TXT file is full: no text can be stored past 2147483647 bytes"},
};

class FullConferenceTest : public PostingTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(FullConferenceTest, IsRefusedBeforeAnythingIsWritten) {
    load(board_spec());
    GetParam().fill(dir_.path());
    const auto before = [&] { return std::vector{file("MCONF.DAT"), file("M0001.PTR"), file("M0001.IDX")}; };
    const auto files = before();
    const auto text_size = std::filesystem::file_size(mwork("M0001.TXT"));
    EXPECT_EQ(failure_message_of([&] { post("some text"); }), GetParam().message);  // 9 bytes: one short fits
    EXPECT_EQ(before(), files);
    EXPECT_EQ(std::filesystem::file_size(mwork("M0001.TXT")), text_size);
}

TEST_F(PostingTest, TextEndingExactlyAtTheLastPositionIsStillTaken) {
    load(board_spec());
    std::filesystem::resize_file(mwork("M0001.TXT"), std::uintmax_t{INT32_MAX} - 4 - 9);
    post("some text");
    EXPECT_EQ(header_at(file("M0001.PTR"), 2).text_offset, INT32_MAX - 4 - 9);
    EXPECT_EQ(std::filesystem::file_size(mwork("M0001.TXT")), std::uintmax_t{INT32_MAX});
}

INSTANTIATE_TEST_SUITE_P(Limits, FullConferenceTest, ::testing::ValuesIn(full_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// A text file that ends before the last header's block (emptied, cut) is
// refused inside the conference lock before anything is written: a copy
// appended at its end would show its text under the old headers. One that
// is lost is refused as missing, and not created. The one message's block
// runs from 0 to 24.
struct ShortTextCase {
    const char* label;
    void (*spoil)(const std::string& txt);
    const char* message;
    std::uintmax_t left;  // the text file's bytes afterwards
    bool stays_missing = false;
};

void PrintTo(const ShortTextCase& c, std::ostream* out) { *out << c.label; }

const ShortTextCase short_text_cases[] = {
    {"Missing", [](const std::string& txt) { std::filesystem::remove(txt); },
     "Conference TXT file is missing: 1 header points at texts in it", 0, true},
    {"Empty", [](const std::string& txt) { std::filesystem::resize_file(txt, 0); },
     "Conference TXT file is shorter than its messages: the last message's text ends at 4, the file holds 0 bytes", 0},
    {"OneByteShort", [](const std::string& txt) { std::filesystem::resize_file(txt, 23); },
     "Conference TXT file is shorter than its messages: the last message's text ends at 24, the file holds 23 bytes",
     23},
};

class ShortTextFileTest : public PostingTest, public ::testing::WithParamInterface<ShortTextCase> {};

TEST_P(ShortTextFileTest, IsRefusedBeforeAnythingIsWritten) {
    load(board_spec());
    ASSERT_EQ(file("M0001.TXT").size(), 24u);
    GetParam().spoil(mwork("M0001.TXT"));
    const auto before = [&] { return std::vector{file("MCONF.DAT"), file("M0001.PTR"), file("M0001.IDX")}; };
    const auto files = before();
    EXPECT_EQ(failure_message_of([&] { post("some text"); }), GetParam().message);
    EXPECT_EQ(before(), files);
    if (GetParam().stays_missing)
        EXPECT_FALSE(std::filesystem::exists(mwork("M0001.TXT"))) << "created anew";
    else
        EXPECT_EQ(std::filesystem::file_size(mwork("M0001.TXT")), GetParam().left) << "no text written";
}

INSTANTIATE_TEST_SUITE_P(Guard, ShortTextFileTest, ::testing::ValuesIn(short_text_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
