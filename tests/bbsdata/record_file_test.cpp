// SPDX-License-Identifier: MIT
// The record-file discipline: creation, counting, single-record transfers,
// and the close-reopen-retry of a transfer that fails, with its bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "bbsdata/board_test.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/system_files.h"
#include "bbsdata/user_base.h"

namespace corvale::testing {
namespace {

using RecordFileTest = BoardTest;

// A record file that is missing when opened starts as zero bytes, so its count is 0. Records are
// numbered from 1: record 1 goes to offset 0 and leaves the file exactly one record long, with no
// header or padding around it.
TEST_F(RecordFileTest, MissingFileIsCreatedEmptyAndGrowsByWholeRecords) {
    conferences.open_conference_file();
    EXPECT_TRUE(file_exists(mwork("MCONF.DAT")));
    EXPECT_EQ(conferences.count_conferences(), 0);
    conferences.conference_record.bytes.fill(0xA5);
    conferences.write_conference(1);
    conferences.conference_file.close();
    EXPECT_EQ(read_file(mwork("MCONF.DAT")), std::vector<std::uint8_t>(layout::conference_record_size, 0xA5));
}

TEST_F(RecordFileTest, PartialLastRecordIsNotCountedAndIsOverwrittenByTheNextRecord) {
    // Three whole records and 7 stray bytes: the count is the file's length divided by the record
    // size, the remainder dropped, so 3.
    const std::vector<std::uint8_t> before = noise(3 * layout::user_record_size + 7, 11);
    write_file(mwork("USERS.DAT"), before);
    users.open_user_file();
    EXPECT_EQ(users.count_users(), 3);
    users.user_file.close();
    EXPECT_EQ(read_file(mwork("USERS.DAT")), before) << "opening changed the file";

    users.open_user_file();
    users.user_record.bytes.fill(0x3C);
    // Record 4 starts at 3 * user_record_size, exactly where the 7 stray bytes begin, so it covers
    // them and the file ends on a whole record again.
    users.write_user(4);
    users.user_file.close();
    std::vector<std::uint8_t> expected(4 * layout::user_record_size, 0x3C);
    // Restores the three whole records but not the 7 bytes after them, which the fill with 0x3C
    // has already replaced by the start of record 4.
    std::copy(before.begin(), before.begin() + 3 * layout::user_record_size, expected.begin());
    EXPECT_EQ(read_file(mwork("USERS.DAT")), expected);
}

TEST_F(RecordFileTest, WritingRecordNChangesOnlyItsBytes) {
    // Five records give record 2 neighbours on both sides, so a write that is off by one record or
    // runs too long shows up in the comparison of the whole file.
    const std::vector<std::uint8_t> before = noise(5 * layout::header_size, 12);
    write_file(mwork("M0007.PTR"), before);
    conferences.open_header_file(7);
    conferences.read_header(2);
    // Record 2 covers the bytes from header_size up to 2 * header_size, as record numbers start at
    // 1.
    EXPECT_TRUE(std::equal(conferences.header_record.bytes.begin(), conferences.header_record.bytes.end(),
                           before.begin() + layout::header_size));
    conferences.header_record.bytes.fill(0);
    conferences.write_header(2);
    conferences.header_file.close();
    std::vector<std::uint8_t> expected = before;
    std::fill(expected.begin() + layout::header_size, expected.begin() + 2 * layout::header_size, 0);
    EXPECT_EQ(read_file(mwork("M0007.PTR")), expected);
}

// The conference number is filled with zeros up to four digits but never cut to them: 7 gives
// M0007, 12345 gives M12345. A cut number would make two conferences share one set of files.
TEST_F(RecordFileTest, ConferenceFilesAreNamedWithAtLeastFourDigits) {
    conferences.open_header_file(7);
    conferences.open_index_file(7);
    conferences.open_text_file(7);
    board.close_board_files();
    EXPECT_TRUE(file_exists(mwork("M0007.PTR")));
    EXPECT_TRUE(file_exists(mwork("M0007.IDX")));
    EXPECT_TRUE(file_exists(mwork("M0007.TXT")));
    conferences.open_header_file(12345);
    conferences.header_file.close();
    EXPECT_TRUE(file_exists(mwork("M12345.PTR")));
}

// Another node creates the file between the open that finds nothing and the
// creating open: what it wrote survives.
TEST_F(RecordFileTest, CreatingOpenKeepsAFileAnotherNodeCreatedMeanwhile) {
    // The hook runs once the first open has found no file and before the creating open. It leaves
    // one whole record there, so a count of 1 afterwards shows that the creating open did not
    // truncate the file.
    recorder.before_create = [](const char* path) {
        const std::vector<std::uint8_t> record(layout::conference_record_size, 0x77);
        write_file(path, record);
    };
    conferences.open_conference_file();
    EXPECT_EQ(conferences.count_conferences(), 1);
    conferences.conference_file.close();
    EXPECT_EQ(read_file(mwork("MCONF.DAT")), std::vector<std::uint8_t>(layout::conference_record_size, 0x77));
}

TEST_F(RecordFileTest, PathsLongerThan81CharactersAreRefusedNotCut) {
    // 65 characters and "\MWORK\MCONF.DAT" make 81: opened as named.
    // Built in place: "/" + std::string(...) trips GCC 12's -Wrestrict false alarm at -O3 (GCC bug 105329).
    const auto rooted = [](std::size_t length, char c) { return std::string(1, '/').append(length, c); };
    use_bbs_dir(rooted(64, 'd'));
    // The directory does not exist, so the open still fails, but with the message for a file that
    // cannot be opened: the path of 81 characters has passed the length check.
    EXPECT_EQ(failure_message_of([&] { conferences.open_conference_file(); }), "Unable to open: MCONF.DAT");
    const std::string longer = rooted(65, 'd');
    use_bbs_dir(longer);
    EXPECT_EQ(failure_message_of([&] { conferences.open_conference_file(); }),
              "Path longer than 81 characters: " + longer + "\\MWORK\\MCONF.DAT");
    // The limit also holds for a directory handed in by the caller: 73 characters and the 10 of
    // "\DOORS.TMP" make 83. The message quotes the path in full, so nothing was cut before the
    // check.
    EXPECT_EQ(failure_message_of([&] { system.read_doors(rooted(72, 'x').c_str()); }),
              "Path longer than 81 characters: " + rooted(72, 'x') + "\\DOORS.TMP");
}

// An unlock inside a held region releases the whole region, so a transfer
// that takes its own lock there would let another node in: it must not run.
TEST_F(RecordFileTest, PlainTransferInsideAHeldRegionStopsTheProgram) {
    // EXPECT_DEATH runs its block in a child process. The region taken there is never held in this
    // process, so the second block starts with a file that has no region held.
    conferences.open_conference_file();
    EXPECT_DEATH(
        {
            const HeldRegion region = conferences.conference_file.hold_record(1);
            conferences.read_conference(1);
        },
        "inside a held region");
    // Closing the file is stopped just as a plain transfer is, because the region would outlive
    // the open file it was locked through.
    EXPECT_DEATH(
        {
            const HeldRegion region = conferences.conference_file.hold_record(1);
            conferences.conference_file.close();
        },
        "inside a held region");
}

// A held region moves only its own bytes: a record beside it would go
// unlocked.
TEST_F(RecordFileTest, TransferOutsideTheHeldRegionStopsTheProgram) {
    conferences.open_conference_file();
    EXPECT_DEATH(
        {
            HeldRegion region = conferences.conference_file.hold_record(1);
            region.read_record(2, conferences.conference_record);
        },
        "outside the region held");
}

// The first two faults are counted in transfers; refused_lock lasts for a stretch of recorded
// waiting time instead. arm() does the conversion.
enum class Fault { failed_transfer, short_transfer, refused_lock };

// The three files have records of different types, so the choice made here at run time has to be
// turned into a typed handle by a switch: see file(), record_size() and transfer().
enum class WhichFile { conference, header, index };

// One row of the table below. The fields depend on each other: file_name is what SetUp opens on
// the handle that `which` selects, and an M file must carry the number 0007, because SetUp opens
// it for conference 7.
struct TransferCase {
    const char* label;
    Fault fault;
    Transfer direction;
    WhichFile which;
    const char* file_name;  // under MWORK
    BoardFileId file;       // as the failure names it once every attempt failed
};

// Each test arms a fault, moves record 2 with transfer() and then compares the file with before_.
// record_ holds the bytes on the test's side: the source of a write, the target of a read.
class TransferFaultTest : public BoardTest, public ::testing::WithParamInterface<TransferCase> {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        const TransferCase& c = GetParam();
        // Three records, so that record 2, the one moved, has a neighbour before and after it that
        // must stay as it is.
        before_ = noise(3 * record_size(), 21);
        write_file(mwork(c.file_name), before_);
        BoardPath path;
        board.place.format_mwork_path(path, c.file_name);
        file().open(path, 7);  // the conference that a reopen must use again
        // The fill is the data a write sends. For a read it is only a marker that the file's bytes
        // must replace.
        record_.assign(record_size(), 0x5A);
    }
    // Returns the handle by its base type, enough for open, close, path and conference, which do
    // not depend on the record layout. The index case leaves the switch so that the function ends
    // in a return for any value.
    BoardFileHandle& file() {
        switch (GetParam().which) {
            case WhichFile::conference:
                return conferences.conference_file;
            case WhichFile::header:
                return conferences.header_file;
            case WhichFile::index:
                break;
        }
        return conferences.index_file;
    }
    // Must choose by the same cases as file(): a size from another layout would put the expected
    // bytes of record 2 in the wrong place.
    std::size_t record_size() const {
        switch (GetParam().which) {
            case WhichFile::conference:
                return ConferenceRecord::size;
            case WhichFile::header:
                return MsgHeader::size;
            case WhichFile::index:
                break;
        }
        return MsgIndexEntry::size;
    }
    // Record 2 moved between the file and record_.
    template <typename Layout>
    void move(RecordFile<Layout>& records) {
        // The handle moves only its own Layout, so the bytes pass through a local record. It is
        // filled from record_ for a read as well: bytes that a read failed to deliver would stay
        // 0x5A and fail the comparison.
        Layout record;
        std::copy(record_.begin(), record_.end(), record.bytes.begin());
        if (GetParam().direction == Transfer::write) {
            records.write(2, record);
            return;
        }
        records.read(2, record);
        std::copy(record.bytes.begin(), record.bytes.end(), record_.begin());
    }
    void transfer() {
        switch (GetParam().which) {
            case WhichFile::conference:
                return move(conferences.conference_file);
            case WhichFile::header:
                return move(conferences.header_file);
            case WhichFile::index:
                return move(conferences.index_file);
        }
    }
    // `transfers` is the number of attempts to spoil. For a refused lock each attempt lasts one
    // minute of recorded waiting, so 10 means ten minutes and a microsecond. The end is counted
    // from the time already waited, which lets a test arm a second time after an earlier run has
    // used up its minutes.
    void arm(Fault fault, Transfer direction, int transfers) {
        switch (fault) {
            case Fault::failed_transfer:
                faults.failed_transfers = transfers;
                break;
            case Fault::short_transfer:
                (direction == Transfer::read ? faults.short_reads : faults.short_writes) = transfers;
                break;
            case Fault::refused_lock:
                // A moment past the minutes, so that the last attempt at the end
                // of each is refused too.
                faults.refuse_locks_until_us = recorder.waited_us + transfers * retry_minute_us + 1;
                break;
        }
    }
    std::vector<std::uint8_t> before_, record_;
};

TEST_P(TransferFaultTest, ClosesReopensAndCompletes) {
    const TransferCase& c = GetParam();
    arm(c.fault, c.direction, 1);
    // SetUp has already opened the file, so only the difference counts: one spoiled transfer must
    // cost exactly one more open.
    const int opens_before = times_opened(mwork(c.file_name));
    transfer();
    EXPECT_EQ(times_opened(mwork(c.file_name)), opens_before + 1) << "reopened once, by its own name";
    const std::size_t size = record_size();
    file().close();
    // A read must leave the file as it was. A write changes only the bytes from size up to 2 *
    // size, even though its first attempt was cut short or failed.
    std::vector<std::uint8_t> expected = before_;
    if (c.direction == Transfer::read)
        EXPECT_TRUE(std::equal(record_.begin(), record_.end(), before_.begin() + size));
    else
        std::fill(expected.begin() + size, expected.begin() + 2 * size, 0x5A);
    EXPECT_EQ(read_file(mwork(c.file_name)), expected);
    // A failed or short transfer is tried again at once. Only waiting for a lock takes time.
    if (c.fault != Fault::refused_lock) {
        EXPECT_EQ(recorder.waited_us, 0u);
        return;
    }
    // The reopened attempt takes the lock after its first wait.
    EXPECT_GT(recorder.waited_us, retry_minute_us);
    // The lock is refused until 1 microsecond past the first minute, so a single further slice of
    // waiting gets beyond it.
    EXPECT_LE(recorder.waited_us, retry_minute_us + testing::blocked_slice_us);
}

TEST_P(TransferFaultTest, EndsTheRunAfterTenFailedAttempts) {
    const TransferCase& c = GetParam();
    // As many faults as there are attempts, so that none of the ten can succeed.
    arm(c.fault, c.direction, 10);
    const std::optional<Failure> failure = failure_of([&] { transfer(); });
    ASSERT_TRUE(failure);
    // The kind follows the direction and not the fault: a lock refused before a read is reported
    // as a read error too.
    EXPECT_EQ(failure->kind,
              c.direction == Transfer::read ? FailureKind::disk_read_error : FailureKind::disk_write_error);
    EXPECT_EQ(failure->file, c.file);
    EXPECT_EQ(recorder.waited_us, c.fault == Fault::refused_lock ? 10 * retry_minute_us : 0);
    // With nine attempts spoiled the tenth must go through. Together with the ten above, this
    // fixes the bound from both sides.
    arm(c.fault, c.direction, 9);
    // The second run needs an open file again, under the same path and conference number as the
    // first.
    file().open(file().path(), file().conference());
    EXPECT_FALSE(failure_of([&] { transfer(); })) << "the tenth attempt still counts";
}

// Six of the 18 possible combinations: each fault appears once for a read and once for a write,
// and each file twice. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, TransferFaultTest,
                         ::testing::Values(TransferCase{"HeaderReadFails", Fault::failed_transfer, Transfer::read,
                                                        WhichFile::header, "M0007.PTR", BoardFileId::conference_ptr},
                                           TransferCase{"HeaderReadShort", Fault::short_transfer, Transfer::read,
                                                        WhichFile::header, "M0007.PTR", BoardFileId::conference_ptr},
                                           TransferCase{"IndexReadLock", Fault::refused_lock, Transfer::read,
                                                        WhichFile::index, "M0007.IDX", BoardFileId::conference_idx},
                                           TransferCase{"IndexWriteShort", Fault::short_transfer, Transfer::write,
                                                        WhichFile::index, "M0007.IDX", BoardFileId::conference_idx},
                                           TransferCase{"ConferenceWriteFails", Fault::failed_transfer, Transfer::write,
                                                        WhichFile::conference, "MCONF.DAT", BoardFileId::mconf},
                                           TransferCase{"ConferenceWriteLock", Fault::refused_lock, Transfer::write,
                                                        WhichFile::conference, "MCONF.DAT", BoardFileId::mconf}),
                         [](const auto& info) { return std::string(info.param.label); });

class SystemFileTest : public BoardTest {};

// Unlike the record files under MWORK, which an open creates, the system record is required: the
// failed read must not leave an empty SYSDAT1.DAT behind for the next run to find.
TEST_F(SystemFileTest, MissingSysdat1IsReportedAndNotCreated) {
    EXPECT_EQ(failure_message_of([&] { system.read_sysdat1(); }), "Unable to open: SYSDAT1.DAT");
    EXPECT_FALSE(file_exists(dir_.file("SYSDAT1.DAT")));
}

// A look-up that fails while the path is resolved leaves the file unopened:
// the run ends with the file's message, not with a transfer on nothing. (The
// file stands in another case, so that its name must be looked up.)
TEST_F(SystemFileTest, FailedLookUpWhileResolvingItsPathEndsWithItsMessage) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows' names ignore case: no name is looked up on the way to a file";
#endif
    write_file(dir_.file("Sysdat1.dat"), noise(layout::system_record_size, 3));
    // The file is there under its other spelling, so what fails is the look-up alone; it still
    // ends in the same message as a missing file.
    recorder.fail_look_ups = true;
    EXPECT_EQ(failure_message_of([&] { system.read_sysdat1(); }), "Unable to open: SYSDAT1.DAT");
}

TEST_F(SystemFileTest, ShortSysdat1EndsTheRunAfterTenAttempts) {
    // One byte less than a record, so each attempt comes up short however often the file is opened
    // again.
    write_file(dir_.file("SYSDAT1.DAT"), noise(layout::system_record_size - 1, 3));
    EXPECT_EQ(failure_message_of([&] { system.read_sysdat1(); }), "Disk read error: SYSDAT1.DAT");
    // The first open is included: ten attempts are ten opens, nine of them reopens.
    EXPECT_EQ(times_opened(dir_.file("SYSDAT1.DAT")), 10);
}

TEST_F(SystemFileTest, RecordIsReadAndWrittenWholeAndBytesPastItAreLeftAlone) {
    const std::vector<std::uint8_t> before = noise(300, 4);
    write_file(dir_.file("SYSDAT1.DAT"), before);
    // The first attempt delivers only part of the record. The comparison then shows that the retry
    // filled it from its first byte and did not go on from where the short read stopped.
    faults.short_reads = 1;
    system.read_sysdat1();
    EXPECT_TRUE(std::equal(system.sysdat1_record.bytes.begin(), system.sysdat1_record.bytes.end(), before.begin()));
    // Numbers are stored low byte first: 0xBEEF becomes 0xEF at message_total_at and 0xBE right
    // after it. These are the only two bytes of the file that may differ at the end.
    system.sysdat1_record.set(SysDat1Record::message_total, 0xBEEF);
    faults.short_writes = 1;
    system.write_sysdat1();
    std::vector<std::uint8_t> expected = before;
    expected[layout::message_total_at] = 0xEF;
    expected[layout::message_total_at + 1] = 0xBE;
    EXPECT_EQ(read_file(dir_.file("SYSDAT1.DAT")), expected);
}

TEST_F(SystemFileTest, MainDirIsTakenUpToItsNulAndRefusedWithoutOne) {
    system.sysdat2_record.bytes.fill('x');
    // The directory starts at byte 0 of the record, so a NUL at byte 80 leaves 80 characters, the
    // longest name accepted.
    system.sysdat2_record.bytes[80] = 0;
    system.take_bbs_dir();
    EXPECT_EQ(std::string(board.place.bbs_dir), std::string(80, 'x'));
    // Now the record holds no NUL at all. The name is refused at the limit instead of being cut to
    // 80 characters or read on into the bytes that follow.
    system.sysdat2_record.bytes[80] = 'x';
    EXPECT_EQ(failure_message_of([&] { system.take_bbs_dir(); }),
              "Main directory in SYSDAT2.DAT is longer than 80 characters");
}

}  // namespace
}  // namespace corvale::testing
