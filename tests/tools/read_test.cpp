// SPDX-License-Identifier: MIT
// kestr-read, the real binary, on fixture boards: the listing, the text read
// back after a real kestr run, every inconsistency --verify looks for, and
// that nothing on the board is changed or created.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "coding/lzss.h"
#include "support/board_builder.h"
#include "support/run_process.h"
#include "tools/board_patches.h"
#include "tools/board_snapshot.h"
#include "tools/read_boards.h"

namespace corvale::testing {
namespace {

// Runs the built kestr-read program on fixture boards in temporary directories and judges it from
// outside: by exit code, standard output, standard error and the files left behind. The tests
// start from the same three-message board, and damage is done either to the spec before building
// or to the files' bytes afterwards. One test first has the real kestr program post messages and
// then reads them back. The --verify table looks for one line of the report per case, along with
// the exit code, which is 1 when there is a problem and 0 when there are only warnings.
const std::string read_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-read";

using Bytes = std::vector<std::uint8_t>;

// Puts the board's directory in front of the arguments, which are taken by value so that the
// caller's list stays as it was. Tests that need a relative board path, or no board argument at
// all, call run_process themselves.
ProcessResult kestr_read(const TempDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), dir.path());
    return run_process(read_tool, arguments);
}

using layout::header_size;
using layout::index_entry_size;
using layout::text_offset_at;

// Appends a block to conference 1's text file and points header record at it.
void repoint_text(const TempDir& dir, int record, std::uint16_t coded, const Bytes& data) {
    const std::string txt = conference_path(dir.path(), 1, "TXT");
    Bytes text = read_file(txt);
    // The old end of the file is where the new block starts, so this must be taken before anything
    // is inserted. On the unchanged fixture board it is 50, the offset that the expected findings
    // name.
    const auto offset = static_cast<std::uint32_t>(text.size());
    // The length field has 16 bits, so data must not exceed 65535 bytes.
    const auto length = static_cast<std::uint16_t>(data.size());
    // The block header is four bytes, length and then coding, each with its low byte first. Two
    // bytes FF FF with coded 1 become 02 00 01 00 FF FF. The callers pass 1 for packed text and 0
    // for plain.
    text.insert(text.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                             static_cast<std::uint8_t>(coded), static_cast<std::uint8_t>(coded >> 8)});
    text.insert(text.end(), data.begin(), data.end());
    write_file(txt, text);
    // Records count from 1, so record 2 has its header one header_size into the file. The block it
    // pointed to before stays in the text file, which keeps the other records' offsets valid.
    patch32(conference_path(dir.path(), 1, "PTR"), (record - 1) * header_size + text_offset_at, offset);
}

// Packs text for a block with the coding library itself. The length is passed as 16 bits, so text
// may hold at most 65535 characters; the longest used here is 36864, one more than the 36863 that
// board readers unpack.
Bytes pack(const std::string& text) {
    // Sized for the worst case, because the packed length is known only once the encoder returns
    // it; the resize below then cuts off the unused rest.
    Bytes packed(lzss_worst_case_size(static_cast<std::uint32_t>(text.size())));
    Bytes work(lzss_encoder_work_area_size);
    packed.resize(lzss_encode(reinterpret_cast<const std::uint8_t*>(text.data()),
                              static_cast<std::uint16_t>(text.size()), packed.data(), work.data()));
    return packed;
}

// The message numbers a listing shows, in order.
std::vector<int> listed_numbers(const std::string& listing) {
    std::vector<int> numbers;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        int number = 0;
        std::string date;
        // A message line has "  From: " in it and begins with a number and a date, as in "     5
        // 01/02/99 10:00  From: Sysop". The conference's heading line has no "  From: " and is
        // passed over.
        if (line.find("  From: ") != std::string::npos && (words >> number >> date)) numbers.push_back(number);
    }
    return numbers;
}

TEST(KestrRead, ListsEachMessageWithItsHeaderFieldsAndTextSize) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    const ProcessResult result = kestr_read(dir, {"1"});
    EXPECT_EQ(result.exit_code, 0) << result.standard_error;
    // The text sizes count a NUL after each line but not the block's four header bytes: "Hi John"
    // and "Bye" give 8 + 4 = 12.
    EXPECT_EQ(result.standard_output,
              "Conference 1: 3 messages, last message number 9\n"
              "     3  01/02/99 10:00  From: Sysop  To: All  Subject: Earlier message  Text: 20 bytes, plain\n"
              "     5  01/02/99 10:00  From: Sysop  To: John Smith  Subject: Earlier message  Text: 12 bytes, plain\n"
              "     9  01/02/99 10:00  From: Sysop  To: Jane Doe  Subject: Earlier message  Text: 6 bytes, plain\n");
}

TEST(KestrRead, FromStartsAtTheFirstMessageNumberedAtLeastN) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    // The number need not exist: 4 falls between messages 3 and 5 and starts at 5. One below the
    // first message lists everything, and one past the last lists nothing, still with exit code 0.
    const std::map<std::string, std::vector<int>> cases = {{"-100", {3, 5, 9}}, {"1", {3, 5, 9}}, {"4", {5, 9}},
                                                           {"5", {5, 9}},       {"9", {9}},       {"10", {}}};
    for (const auto& [from, expected] : cases) {
        const ProcessResult result = kestr_read(dir, {"1", "--from", from});
        EXPECT_EQ(result.exit_code, 0) << from;
        EXPECT_EQ(listed_numbers(result.standard_output), expected) << from;
    }
}

TEST(KestrRead, ShowsTheTextThatARealRunPostedAndFindsTheConferenceSound) {
    TempDir dir;
    BoardSpec spec = three_message_board();
    spec.main_dir = ".";
    build_board(dir.path(), spec);
    // The job names its files without a directory, and kestr is started below with the board's
    // directory as its working directory.
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Picnic");
    // The letter case differs on purpose from the users on the board: the listing is later
    // searched for "To: John Smith", the spelling in the users' records.
    write_names(dir.file("NAMES.TXT"), {"john smith", "JANE DOE"});
    std::string body;
    // Twenty equal lines leave much to compress, and the test expects the listing to call the text
    // packed.
    for (int i = 0; i < 20; ++i) body += "The picnic is on Saturday, the picnic is at noon.\r\n";
    write_text(dir.file("MSG.TXT"), "Hello,\r\n\r\n" + body);
    // Fatal, because the rest of the test reads what this run posted.
    ASSERT_EQ(run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}}).exit_code, 0);

    // The fixture's last message is 9, so the two names get 10 and 11, and starting at 10 leaves
    // the older messages out. That matters for the search below, as message 5 is also to John
    // Smith.
    const ProcessResult listing = run_process(read_tool, {".", "1", "--from", "10", "--text"}, {dir.path(), {}});
    EXPECT_EQ(listing.exit_code, 0) << listing.standard_error;
    EXPECT_EQ(listed_numbers(listing.standard_output), (std::vector<int>{10, 11}));
    // Each line is indented by four spaces. The blank line has a fifth: it is stored as a single
    // space, since an empty stored line would put two NULs in a row and draw a warning, and the
    // check below expects none.
    const std::string expected_text = "    Hello,\n     \n" + [] {
        std::string lines;
        for (int i = 0; i < 20; ++i) lines += "    The picnic is on Saturday, the picnic is at noon.\n";
        return lines;
    }();
    const std::size_t first = listing.standard_output.find("To: John Smith");
    // Fatal, since a search that starts from npos could find nothing and would only hide the real
    // cause.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(listing.standard_output.find("packed in", first), std::string::npos);
    // The extra newline demands an empty line after the text, so text running on past the last
    // expected line would fail.
    EXPECT_NE(listing.standard_output.find(expected_text + "\n", first), std::string::npos) << listing.standard_output;

    const ProcessResult verify = kestr_read(dir, {"1", "--verify"});
    EXPECT_EQ(verify.exit_code, 0) << verify.standard_output;
    // Three fixture messages and the two just posted.
    EXPECT_EQ(verify.standard_output, "Conference 1: 5 messages checked, 0 problems, 0 warnings\n");
}

// One row of the --verify table. change_spec alters the description before the board is built,
// change_files the finished files; either may be null.
struct VerifyCase {
    const char* label;
    std::function<void(BoardSpec&)> change_spec;
    std::function<void(const TempDir&)> change_files;
    // Looked for with a newline after it, so it must reach the end of its line. Other findings in
    // the same report do not fail the case.
    std::string finding;  // a line of the report
    int exit_code;
};

// Lets gtest name the case in a failure instead of dumping its bytes; it must be in the namespace
// of VerifyCase.
void PrintTo(const VerifyCase& c, std::ostream* out) { *out << c.label; }

class KestrReadVerify : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(KestrReadVerify, ReportsTheInconsistencyAndEndsSo) {
    const VerifyCase& c = GetParam();
    TempDir dir;
    BoardSpec spec = three_message_board();
    // An empty std::function throws when called, so rows with null are skipped here and below.
    if (c.change_spec) c.change_spec(spec);
    build_board(dir.path(), spec);
    if (c.change_files) c.change_files(dir);
    const ProcessResult result = kestr_read(dir, {"1", "--verify"});
    // A search and not a comparison, because one kind of damage can cause several findings; the
    // full lists are compared in conference_check_test.cpp.
    EXPECT_NE(result.standard_output.find(c.finding + "\n"), std::string::npos) << result.standard_output;
    EXPECT_EQ(result.exit_code, c.exit_code) << result.standard_output;
}

std::string in_board(const TempDir& dir, const char* extension) { return conference_path(dir.path(), 1, extension); }

// Labels become test names, so they must be unique and made of letters and digits. Offsets into
// PTR and IDX count records from 0: 2 * header_size is record 3, message 9. In TextFileEmpty the
// end is given as 44 and not 50, because the length field at 40 is gone and only the block
// header's four bytes are counted.
INSTANTIATE_TEST_SUITE_P(
    Findings, KestrReadVerify,
    ::testing::Values(
        VerifyCase{"IndexShorterThanHeaders", [](BoardSpec& s) { s.conferences[0].index_entries = 2; }, nullptr,
                   "problem: the index holds 2 entries for 3 headers", 1},
        VerifyCase{"IndexNumberDiffers", nullptr,
                   [](const TempDir& d) {
                       // The second entry belongs to message 5, whose number in the header stays
                       // as it was.
                       patch32(in_board(d, "IDX"), index_entry_size + layout::index_message_number_at, 6);
                   },
                   "problem: message 5 (record 2): the index entry holds number 6", 1},
        VerifyCase{"IndexRecipientCrcDiffers", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "IDX"), layout::to_crc_at, fixture_crc32("Al")); },
                   "problem: message 3 (record 1): the index entry's recipient CRC does not match \"All\"", 1},
        VerifyCase{"IndexSenderCrcDiffers", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "IDX"), 2 * index_entry_size, 0); },
                   "problem: message 9 (record 3): the index entry's sender CRC does not match \"Sysop\"", 1},
        VerifyCase{"TextOffsetPastTheEnd", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "PTR"), 2 * header_size + text_offset_at, 100000); },
                   "problem: message 9 (record 3): text offset 100000 lies outside the text file", 1},
        VerifyCase{"TextOffsetNegative", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "PTR"), text_offset_at, 0xFFFFFFFFu); },
                   "problem: message 3 (record 1): text offset -1 lies outside the text file", 1},
        VerifyCase{"BlockRunsPastTheEnd", nullptr,
                   [](const TempDir& d) {
                       // Takes away the last NUL of message 9. Its block needs 40 + 4 + 6 = 50
                       // bytes and the file now has 49. The next case does the same damage by
                       // resizing and looks for the other finding that it causes.
                       Bytes text = read_file(in_board(d, "TXT"));
                       text.pop_back();
                       write_file(in_board(d, "TXT"), text);
                   },
                   "problem: message 9 (record 3): text block at 40 of 6 bytes runs past the end of the text file", 1},
        VerifyCase{"TextFileOneByteShortOfItsMessages", nullptr,
                   [](const TempDir& d) { std::filesystem::resize_file(in_board(d, "TXT"), 49); },
                   "problem: Conference TXT file is shorter than its messages: the last message's text ends at 50, "
                   "the file holds 49 bytes",
                   1},
        VerifyCase{"TextFileEmpty", nullptr,
                   [](const TempDir& d) { std::filesystem::resize_file(in_board(d, "TXT"), 0); },
                   "problem: Conference TXT file is shorter than its messages: the last message's text ends at 44, "
                   "the file holds 0 bytes",
                   1},
        // A sparse header file: the headers past the first three are zeros.
        VerifyCase{"MoreHeadersThanRecordNumbersReach", nullptr,
                   [](const TempDir& d) {
                       // One header more than 32767, the largest signed 16-bit number. The product
                       // is made in uintmax_t, the type that resize_file takes.
                       std::filesystem::resize_file(in_board(d, "PTR"), std::uintmax_t{32768} * header_size);
                   },
                   "problem: the header file holds 32768 headers, more than the 32767 that record numbers reach; "
                   "only the first 32767 are checked",
                   1},
        VerifyCase{"PackedTextWithoutEnd", nullptr,
                   [](const TempDir& d) {
                       // Marked as packed, but the two bytes run out before an end token. The
                       // block is appended at 50, which is the offset in the finding.
                       repoint_text(d, 2, 1, {0xFF, 0xFF});
                   },
                   "problem: message 5 (record 2): packed text at 50 does not decode: its 2 bytes end before the "
                   "end token",
                   1},
        VerifyCase{"PackedTextTooLongForReaders", nullptr,
                   [](const TempDir& d) { repoint_text(d, 1, 1, pack(std::string(36'864, 'z'))); },
                   "problem: message 3 (record 1): packed text at 50 of 36864 bytes is too long for board readers, "
                   "which unpack at most 36863",
                   1},
        // Blocks: message 3 at 0 to 24, message 5 at 24 to 40, message 9 at 40 to 50.
        VerifyCase{"TwoHeadersShareABlock", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "PTR"), 2 * header_size + text_offset_at, 24); },
                   "problem: message 9 (record 3): its text block at 24 is also message 5 (record 2)'s", 1},
        VerifyCase{"OffsetInsideAnotherBlock", nullptr,
                   [](const TempDir& d) { patch32(in_board(d, "PTR"), 2 * header_size + text_offset_at, 28); },
                   "problem: message 9 (record 3): its text block at 28 begins inside message 5 (record 2)'s, "
                   "which runs from 24 to 40",
                   1},
        VerifyCase{"NumbersNotAscending",
                   [](BoardSpec& s) { std::swap(s.conferences[0].messages[1], s.conferences[0].messages[2]); }, nullptr,
                   "problem: message 5 (record 3): numbers not ascending, it follows 9", 1},
        VerifyCase{"LastNumberBelowTheHighest", [](BoardSpec& s) { s.conferences[0].last_message_number = 7; }, nullptr,
                   "problem: the conference's last message number 7 is below its highest message number 9", 1},
        VerifyCase{"EmptyStoredLineIsAWarning",
                   [](BoardSpec& s) {
                       // Stored as a, NUL, NUL, b, NUL: the empty middle line leaves only its own
                       // NUL, right after the one that ends "a".
                       s.conferences[0].messages[0].lines = {"a", "", "b"};
                   },
                   nullptr, "warning: message 3 (record 1): the text holds two NULs in a row (an empty line)", 0},
        VerifyCase{"NoFinalNulIsAWarning", nullptr,
                   [](const TempDir& d) {
                       // Plain text whose last line lacks its NUL. This is only a warning, so the
                       // exit code stays 0.
                       repoint_text(d, 3, 0, {'a', 'b', 'c'});
                   },
                   "warning: message 9 (record 3): the text does not end with a NUL", 0},
        VerifyCase{"SoundConference", nullptr, nullptr, "Conference 1: 3 messages checked, 0 problems, 0 warnings", 0}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.label); });

TEST(KestrRead, ChangesAndCreatesNothing) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    // Taken once, before the first run, so a change made by one run would also show after those
    // that follow.
    const auto before = snapshot(dir.path());
    // Covers reading text, verifying, a conference without files and one that is not on the board,
    // so that the failing path is held to the same rule.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"1", "--text"}, {"1", "--verify"}, {"2"}, {"2", "--verify"}, {"7"}}) {
        kestr_read(dir, arguments);
        EXPECT_EQ(snapshot(dir.path()), before) << arguments[0];
    }
}

TEST(KestrRead, ConferenceWithoutMessageFilesHasNoMessagesYet) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    const ProcessResult result = kestr_read(dir, {"2"});
    EXPECT_EQ(result.exit_code, 0);
    // The 4 is the conference's own last message number from the fixture, so it can be shown
    // without any message file.
    EXPECT_EQ(result.standard_output,
              "Conference 2: no messages yet (its PTR, IDX and TXT files do not exist), last message number 4\n");
}

// A first posting creates a conference's three files one after another and
// writes into none before it holds the conference: missing files beside
// empty ones are a conference with no messages yet, missing ones beside a
// file with bytes in it a damaged conference.
TEST(KestrRead, ConferenceGettingItsFirstFilesHasNoMessagesYet) {
    // Which of conference 2's files exist, and what the program must then print and return.
    struct Case {
        std::map<std::string, Bytes> present;  // by extension
        std::string standard_output, standard_error;
        int exit_code;
    };
    const std::string to_come = "Conference 2: no messages yet (its ";
    // The first two rows have only empty files, so the conference counts as new and the exit code
    // is 0. In the third, four bytes in TXT are enough to make the missing IDX an error.
    const Case cases[] = {
        {{{"PTR", {}}},
         to_come + "IDX and TXT files are not there yet; the first posting creates them), last message number 4\n",
         "",
         0},
        {{{"PTR", {}}, {"IDX", {}}},
         to_come + "TXT file is not there yet; the first posting creates it), last message number 4\n",
         "",
         0},
        {{{"PTR", {}}, {"TXT", Bytes(4, 0)}}, "", "kestr-read: Conference IDX file is missing: ", 1},
    };
    for (const Case& c : cases) {
        // Listing and --verify must answer alike here, as there is nothing to list or check.
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"2"}, {"2", "--verify"}}) {
            // A new board for each run, so files from one case cannot be present in the next.
            TempDir dir;
            build_board(dir.path(), three_message_board());
            // The builder makes no message files for conference 2, so these are the only ones
            // there.
            for (const auto& [extension, bytes] : c.present)
                write_file(dir.path() + "/MWORK/M0002." + extension, bytes);
            const ProcessResult result = kestr_read(dir, arguments);
            const std::string label = c.present.rbegin()->first + " " + arguments.back();
            EXPECT_EQ(result.exit_code, c.exit_code) << label;
            EXPECT_EQ(result.standard_output, c.standard_output) << label;
            // The message ends with the file's path, known only at run time. The program prints
            // the part below the board's directory with backslashes, while the test writes the
            // file with slashes.
            EXPECT_EQ(result.standard_error,
                      c.standard_error.empty() ? "" : c.standard_error + dir.path() + "\\MWORK\\M0002.IDX\n")
                << label;
        }
    }
}

TEST(KestrRead, ReportsAMissingFileOrConference) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    // PTR and TXT stay behind with bytes in them, which makes this a damaged conference and not a
    // new one.
    std::filesystem::remove(in_board(dir, "IDX"));
    const ProcessResult missing = kestr_read(dir, {"1"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.standard_error,
              "kestr-read: Conference IDX file is missing: " + dir.path() + "\\MWORK\\M0001.IDX\n");
    // Reporting the missing file must not create it.
    EXPECT_FALSE(file_exists(in_board(dir, "IDX")));

    // The fixture has two conferences, so 3 is the first number past the end.
    const ProcessResult no_conference = kestr_read(dir, {"3"});
    EXPECT_EQ(no_conference.exit_code, 1);
    EXPECT_EQ(no_conference.standard_error, "kestr-read: conference 3 is not on this board: MCONF.DAT holds 2\n");
}

TEST(KestrRead, BadUsageEndsWithTwoAndHelpWithZero) {
    TempDir dir;
    build_board(dir.path(), three_message_board());
    // The board itself is sound, so each failure must come from the arguments alone. Conference 0
    // belongs here as bad usage with exit code 2, whereas 3 above is a valid number that this
    // board lacks and ends with 1.
    const std::vector<std::vector<std::string>> bad = {{},
                                                       {dir.path()},
                                                       {dir.path(), "0"},
                                                       {dir.path(), "x"},
                                                       {dir.path(), "1", "--from"},
                                                       {dir.path(), "1", "--from", "4x"},
                                                       {dir.path(), "1", "--verify", "--text"},
                                                       {dir.path(), "1", "--bogus"}};
    // Uses run_process directly, because kestr_read would add the board's directory, and the first
    // two rows test too few arguments.
    for (const auto& arguments : bad) {
        const ProcessResult result = run_process(read_tool, arguments);
        EXPECT_EQ(result.exit_code, 2) << arguments.size();
        // rfind with position 0 can match only at the start, so this checks the prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(result.standard_error.rfind("kestr-read: ", 0), 0u) << result.standard_error;
        EXPECT_EQ(result.standard_output, "");
    }
    // Help needs no board. It goes to standard output with exit code 0, unlike the usage errors
    // above, which must leave standard output empty.
    const ProcessResult help = run_process(read_tool, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.standard_output.rfind("Usage: kestr-read BOARDDIR CONFERENCE", 0), 0u);
}

}  // namespace
}  // namespace corvale::testing
