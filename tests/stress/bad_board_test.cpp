// SPDX-License-Identifier: MIT
// Board files that are short, truncated, unsorted or past the 16-bit limits:
// each run either ends with its clear message and exit code 1, or has the
// outcome the board's rules define, and none crashes, hangs or writes past a
// buffer (the sanitizer build runs the same table).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Damages one file of a freshly built board, runs the program on it and compares the exit code and
// the end of the output. Each table entry brings its own spoiling function, and some add a check
// of what the files hold after the run. The helpers change a file by reading it whole, altering
// the bytes and writing it back, or by setting its size. The order matters: build the board, spoil
// it, write the job, run, then check.
std::string sysdat1(const std::string& dir) { return dir + "/SYSDAT1.DAT"; }
std::string mwork(const std::string& dir, const char* name) { return mwork_path(dir, name); }

// Growing a file fills the new part with zero bytes, which lets the entries that exceed a limit
// reach their record counts without building real records.
void resize(const std::string& path, std::size_t size) { std::filesystem::resize_file(path, size); }

// The bytes must fit between at and the end of the file, because the copy overwrites and does not
// extend the vector.
void patch(const std::string& path, std::size_t at, const Bytes& bytes) {
    Bytes file = read_file(path);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    write_file(path, file);
}

// USERS.IDX's entries in reverse order: the binary search misses some users.
void reverse_user_index(const std::string& dir) {
    const Bytes index = read_file(mwork(dir, "USERS.IDX"));
    Bytes reversed;
    // Counts down over whole entries and reads entry - 1, so the unsigned counter can stop at 0;
    // bytes of an incomplete last entry would be dropped.
    for (std::size_t entry = index.size() / layout::user_index_entry_size; entry > 0; --entry)
        reversed.insert(reversed.end(),
                        index.begin() + static_cast<std::ptrdiff_t>((entry - 1) * layout::user_index_entry_size),
                        index.begin() + static_cast<std::ptrdiff_t>(entry * layout::user_index_entry_size));
    write_file(mwork(dir, "USERS.IDX"), reversed);
}

// John Smith's entry names user 99, past the end of USERS.DAT.
void misnumber_john_smith(const std::string& dir) {
    Bytes index = read_file(mwork(dir, "USERS.IDX"));
    const std::uint32_t crc = fixture_crc32("John Smith");
    for (std::size_t at = 0; at + layout::user_index_entry_size <= index.size(); at += layout::user_index_entry_size) {
        // The CRC is stored low byte first: bytes 78 56 34 12 in hex give 0x12345678. The top byte
        // is widened to unsigned before the shift, as a value of 0x80 or more would not fit a
        // signed int.
        const std::uint32_t entry_crc =
            index[at] | index[at + 1] << 8 | index[at + 2] << 16 | static_cast<std::uint32_t>(index[at + 3]) << 24;
        if (entry_crc == crc) {
            // The user number takes two bytes, low byte first, so both are written to make exactly
            // 99.
            index[at + layout::user_index_record_at] = 99;
            index[at + layout::user_index_record_at + 1] = 0;
        }
    }
    write_file(mwork(dir, "USERS.IDX"), index);
}

// No NUL anywhere in SYSDAT1.DAT: the sender name runs to the record's end,
// and the alias index is asked for.
void sysdat1_without_nul(const std::string& dir) {
    Bytes record = read_file(sysdat1(dir));
    std::replace(record.begin(), record.end(), std::uint8_t{0}, std::uint8_t{'S'});
    // The replacement above touches only zero bytes and would leave the old name in place; this
    // fill makes the whole stretch up to the message total one unbroken run of S.
    std::fill(record.begin() + layout::sender_name_at, record.begin() + layout::message_total_at, std::uint8_t{'S'});
    write_file(sysdat1(dir), record);
}

struct BadBoardCase {
    const char* label;
    // A plain function pointer, so the lambdas in the table cannot capture anything; the board's
    // directory is all they are given.
    void (*spoil)(const std::string& dir);
    const char* conference;
    int exit_code;
    // Only the end of the output is compared, so earlier progress lines do not matter.
    std::string output_ends;
    void (*check)(const std::string& dir) = nullptr;  // the defined outcome, where the board's rules give one
};

void PrintTo(const BadBoardCase& c, std::ostream* out) { *out << c.label; }

// Must be defined before the table, which copies it while globals are initialised in order of
// definition. The name appears as the user base has it, although the names file says "john smith".
const std::string posted = "Message Send to John Smith\n";

const BadBoardCase bad_board_cases[] = {
    {"ShortSysdat1", [](const std::string& d) { resize(sysdat1(d), layout::system_record_size - 1); }, "1", 1,
     "Disk read error: SYSDAT1.DAT"},
    {"EmptySysdat1", [](const std::string& d) { resize(sysdat1(d), 0); }, "1", 1, "Disk read error: SYSDAT1.DAT"},
    {"ShortSysdat2", [](const std::string& d) { resize(d + "/SYSDAT2.DAT", 100); }, "1", 1,
     "Disk read error: SYSDAT2.DAT"},
    {"MainDirWithoutNul",
     [](const std::string& d) { patch(d + "/SYSDAT2.DAT", 0, Bytes(layout::system_record_size, 'x')); }, "1", 1,
     "Main directory in SYSDAT2.DAT is longer than 80 characters"},
    {"TruncatedUsersIdx",
     [](const std::string& d) { resize(mwork(d, "USERS.IDX"), 3 * layout::user_index_entry_size + 4); }, "1", 1,
     "Disk read error: USERS.IDX"},
    {"TruncatedAliasIdx",
     [](const std::string& d) {
         patch(sysdat1(d), layout::alias_index_flag_at, {1, 0});
         resize(mwork(d, "ALIAS.IDX"), 5);
     },
     "1", 1, "Disk read error: ALIAS.IDX"},
    // Refused at the load, before anything is posted: John Smith's record
    // (user 2) lies past the file's end.
    {"TruncatedUsersSup", [](const std::string& d) { resize(mwork(d, "USERS.SUP"), 30); }, "1", 1,
     "USERS.SUP holds 0 records of 34 bytes for the 4 users of USERS.DAT",
     [](const std::string& d) { EXPECT_EQ(read_file(conference_path(d, 1, "PTR")).size(), 2 * layout::header_size); }},
    {"TooManyUsers", [](const std::string& d) { resize(mwork(d, "USERS.DAT"), 10923 * layout::user_record_size); }, "1",
     1, "Too many users in USERS.DAT: 10923, at most 10922"},
    {"TooManyConferences",
     [](const std::string& d) { resize(mwork(d, "MCONF.DAT"), 6554 * layout::conference_record_size); }, "1", 1,
     "Too many conferences in MCONF.DAT: 6554, at most 6553"},
    {"SupplementTooLong",
     [](const std::string& d) { resize(mwork(d, "FAREA.DAT"), 16370 * layout::file_area_record_size); }, "1", 1,
     "User supplement records of 32770 bytes are longer than 32767 bytes"},
    {"FullHeaderFile", [](const std::string& d) { resize(conference_path(d, 1, "PTR"), 32767 * layout::header_size); },
     "1", 1, "Conference PTR file holds 32767 messages and takes no more"},
    // A conference fewer in MCONF.DAT makes USERS.SUP's records 10 bytes
    // shorter than those it holds: refused at the load, before the
    // conference number is looked at.
    {"PartialLastConference",
     [](const std::string& d) { resize(mwork(d, "MCONF.DAT"), 2 * layout::conference_record_size + 100); }, "3", 1,
     "USERS.SUP holds 136 bytes, which is no whole number of its 24-byte records"},
    // Where the board's rules define the outcome.
    {"PartialLastHeader",
     [](const std::string& d) { resize(conference_path(d, 1, "PTR"), 2 * layout::header_size + 100); }, "1", 0, posted,
     [](const std::string& d) {
         const Bytes ptr = read_file(conference_path(d, 1, "PTR"));
         EXPECT_EQ(ptr.size(), 3 * layout::header_size) << "the partial record is overwritten";
         EXPECT_EQ(header_at(ptr, 3).message_number, 18);
     }},
    {"PartialLastUser", [](const std::string& d) { resize(mwork(d, "USERS.DAT"), 3 * layout::user_record_size + 10); },
     "1", 0, posted,
     [](const std::string& d) {
         EXPECT_EQ(read_file(mwork(d, "USERS.DAT")).size(), 3 * layout::user_record_size + 10);
     }},
    {"UnsortedUserIndex", reverse_user_index, "1", 0, posted},
    {"IndexNamesNoSuchUser", misnumber_john_smith, "1", 0, posted,
     [](const std::string& d) { EXPECT_EQ(user_messages_for(read_file(mwork(d, "USERS.SUP")), 2, 1, 3, 2), 4); }},
    {"SenderNameWithoutNul", sysdat1_without_nul, "1", 0, posted,
     [](const std::string& d) {
         EXPECT_EQ(header_at(read_file(conference_path(d, 1, "PTR")), 3).from_name, std::string(30, 'S'));
     }},
};

class BadBoard : public ::testing::TestWithParam<BadBoardCase> {};

TEST_P(BadBoard, EndsWithItsMessageOrItsDefinedOutcome) {
    const BadBoardCase& c = GetParam();
    TempDir dir;
    BoardSpec spec = three_conference_board();
    // A fourth user gives the truncating entries a last record to damage while John Smith, user 2,
    // stays whole in USERS.DAT.
    spec.users.push_back({"Mary Major", "", 0, {}});
    build_board(dir.path(), spec);
    // Has to follow build_board, which writes the files being damaged, and precede the run.
    c.spoil(dir.path());
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", c.conference, "Board meeting");
    write_names(dir.file("NAMES.TXT"), {"john smith"});
    write_text(dir.file("MSG.TXT"), "Hello\nWorld\n");
    const KestrResult result = run_kestr({dir.path(), "JOB.CFG"});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    // Keeps the subtraction below from wrapping when the output is shorter than the expected
    // ending.
    ASSERT_GE(result.output.size(), c.output_ends.size()) << result.output;
    EXPECT_EQ(result.output.substr(result.output.size() - c.output_ends.size()), c.output_ends);
    if (c.check != nullptr) c.check(dir.path());
}

INSTANTIATE_TEST_SUITE_P(Files, BadBoard, ::testing::ValuesIn(bad_board_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
