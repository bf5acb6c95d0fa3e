// SPDX-License-Identifier: MIT
// The real kestr beside a second process playing a DOS node under an emulator
// that maps DOS sharing modes and region locks onto host locks: kestr keeps
// off a file the node holds deny-write or deny-all, waits at the record for a
// region lock (one run to end of file included), and once the node lets go
// posts exactly what it posts on a board nobody else uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "stress/stress_support.h"
#include "support/dos_node.h"

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// How long the node holds on after kestr has come as far as it can.
constexpr long hold_microseconds = 300'000;

const std::vector<std::pair<std::string, std::string>> fixed_clock = {{"CORVALE_TEST_CLOCK", "2001-03-05 07:04:31"}};

// The files a posting to conference 1 writes.
const char* const posted_files[] = {"SYSDAT1.DAT",     "MWORK/MCONF.DAT", "MWORK/USERS.DAT", "MWORK/USERS.SUP",
                                    "MWORK/M0001.PTR", "MWORK/M0001.IDX", "MWORK/M0001.TXT"};

// John Smith is user 2; with three conferences and two file areas a USERS.SUP
// record holds 3 x 10 + 2 x 2 bytes.
constexpr off_t supplement_size = 3 * layout::conference_entry_size + 2 * layout::file_area_entry_size;
constexpr off_t recipient_supplement = supplement_size;

void prepare(const TempDir& dir) {
    build_board(dir.path(), three_conference_board());
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Board meeting");
    write_names(dir.file("NAMES.TXT"), {"john smith"});
    write_text(dir.file("MSG.TXT"), "Hello\nWorld\n");
}

// True once the file is longer than size: the run has come that far.
bool grows_beyond(const std::string& path, std::uintmax_t size) {
    for (int polls = 0; polls < 3000; ++polls) {
        std::error_code error;
        const std::uintmax_t now = std::filesystem::file_size(path, error);
        if (!error && now > size) return true;
        sleep_microseconds(10'000);
    }
    return false;
}

class DosNodeBeside : public ::testing::Test {
protected:
    void SetUp() override {
        prepare(board_);
        prepare(undisturbed_);
        const KestrResult result = run_kestr({undisturbed_.path(), "JOB.CFG", fixed_clock});
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }
    KestrChild start_kestr_on_board() { return start_kestr({board_.path(), "JOB.CFG", fixed_clock}); }
    void expect_completed_as_undisturbed(const KestrResult& result) {
        EXPECT_EQ(result.exit_code, 0) << result.output;
        EXPECT_EQ(result.output.find("Unable to open"), std::string::npos) << result.output;
        for (const char* file : posted_files)
            EXPECT_EQ(read_file(board_.file(file)), read_file(undisturbed_.file(file))) << file;
    }

    TempDir board_;
    TempDir undisturbed_;
};

struct DenyModeCase {
    const char* label;
    const char* file;
    NodeLock announcement;
};

void PrintTo(const DenyModeCase& c, std::ostream* out) { *out << c.label; }

class DenyModeOfADosNode : public DosNodeBeside, public ::testing::WithParamInterface<DenyModeCase> {};

TEST_P(DenyModeOfADosNode, KeepsKestrOffTheFileUntilTheNodeClosesIt) {
    const std::string path = board_.file(GetParam().file);
    const Bytes before = read_file(path);
    DosNode node(path, GetParam().announcement);
    ASSERT_TRUE(node.granted());
    const KestrChild kestr = start_kestr_on_board();
    sleep_microseconds(hold_microseconds);
    EXPECT_EQ(read_file(path), before) << "written while the node held it";
    node.release();
    expect_completed_as_undisturbed(wait_for_exit(kestr));
}

const DenyModeCase deny_mode_cases[] = {
    {"DenyWriteOnMconf", "MWORK/MCONF.DAT", deny_write_announcement},
    {"DenyAllOnMconf", "MWORK/MCONF.DAT", deny_all_announcement},
    {"DenyWriteOnUsers", "MWORK/USERS.DAT", deny_write_announcement},
    {"DenyAllOnUsers", "MWORK/USERS.DAT", deny_all_announcement},
};

INSTANTIATE_TEST_SUITE_P(Announced, DenyModeOfADosNode, ::testing::ValuesIn(deny_mode_cases),
                         [](const auto& info) { return std::string(info.param.label); });

struct RegionCase {
    const char* label;
    const char* file;
    NodeLock region;
};

void PrintTo(const RegionCase& c, std::ostream* out) { *out << c.label; }

class RegionLockOfADosNode : public DosNodeBeside, public ::testing::WithParamInterface<RegionCase> {};

// The header is posted while the locked record still waits: kestr opened the
// file and waits at the record's transfer, not at the open.
TEST_P(RegionLockOfADosNode, HoldsKestrAtTheRecordUntilReleased) {
    const std::string path = board_.file(GetParam().file);
    const Bytes before = read_file(path);
    const std::string header_file = board_.file("MWORK/M0001.PTR");
    const std::uintmax_t headers_before = std::filesystem::file_size(header_file);
    DosNode node(path, GetParam().region);
    ASSERT_TRUE(node.granted());
    const KestrChild kestr = start_kestr_on_board();
    EXPECT_TRUE(grows_beyond(header_file, headers_before)) << "the run did not get as far as the header";
    sleep_microseconds(hold_microseconds);
    EXPECT_EQ(read_file(path), before) << "written while the node held the region";
    node.release();
    expect_completed_as_undisturbed(wait_for_exit(kestr));
}

const RegionCase region_cases[] = {
    {"DosBoxXToEndOfFile", "MWORK/USERS.SUP", {LockForm::classic, F_WRLCK, 0, 0}},
    {"DosBoxXReadOnlyHandleToEndOfFile", "MWORK/USERS.DAT", {LockForm::classic, F_RDLCK, 0, 0}},
    {"Dosemu2ToEndOfFile", "MWORK/USERS.SUP", {LockForm::ofd, F_WRLCK, recipient_supplement, 0}},
    {"DosBoxXRecord", "MWORK/USERS.SUP", {LockForm::classic, F_WRLCK, recipient_supplement, supplement_size}},
    {"Dosemu2Record", "MWORK/USERS.SUP", {LockForm::ofd, F_WRLCK, recipient_supplement, supplement_size}},
};

INSTANTIATE_TEST_SUITE_P(Locked, RegionLockOfADosNode, ::testing::ValuesIn(region_cases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
