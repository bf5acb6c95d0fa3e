// SPDX-License-Identifier: MIT
#include "platform/board_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/error_text.h"
#include "platform/signals.h"
#include "platform/stop_event.h"
#include "platform/system_calls.h"
#include "platform/text_input.h"
#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

// How a lock request that should be refused ended: a failure for another
// reason than another's lock is not the refusal wanted.
IoStatus refusal(const IoResult<Done>& locked) { return locked ? IoStatus::failed : locked.error().status; }

// How a wait that should not fail ended.
LockWait ended(IoResult<LockWait> wait) {
    // The conditional keeps error() from being called on a result that holds a value, since the
    // message is there for the failed case alone.
    EXPECT_TRUE(wait.ok()) << "errno " << (wait ? 0 : wait.error().error);
    return std::move(wait).value_or(LockWait::interrupted);
}

// GoogleTest builds this anew for each test, so no test sees files another has left. The BoardFile
// objects are locals of the test bodies and are destroyed before dir_ is.
class WindowsBoardFileTest : public ::testing::Test {
protected:
    // Ten bytes, each the digit of its own offset: the lengths and contents expected below count
    // on exactly this.
    void SetUp() override { dir_.write("DATA.DAT", "0123456789"); }

    // Keeps the error, for tests that check why an open failed; open() below drops it and leaves
    // only null.
    IoResult<std::unique_ptr<BoardFile>> open_result(OpenMode mode, ShareMode share, const char* name = "DATA.DAT") {
        const std::string path = dir_ / name;
        return BoardFile::open(path.c_str(), mode, share);
    }

    // The file opened, or null.
    std::unique_ptr<BoardFile> open(OpenMode mode, ShareMode share, const char* name = "DATA.DAT") {
        // The result must be moved from, as a unique_ptr cannot be copied out of it.
        return std::move(open_result(mode, share, name)).value_or(nullptr);
    }

    ScratchDirectory dir_;
};

// Windows checks the share flags of every open against the others: a
// deny-write open keeps writers out and is refused beside one.
TEST_F(WindowsBoardFileTest, SharingModesConflictAsOnDos) {
    constexpr OpenMode read = OpenMode::read;
    constexpr OpenMode read_write = OpenMode::read_write;
    constexpr OpenMode replace = OpenMode::replace;
    // Each row holds the first open while the second is tried. Rows four and five are the same
    // conflict from both sides: a writer is refused beside a deny-write reader, and a deny-write
    // reader is refused beside a writer. The last row shows that replacing a file needs only that
    // the open reader did not deny writing.
    struct Case {
        OpenMode first_mode;
        ShareMode first_share;
        OpenMode second_mode;
        ShareMode second_share;
        bool second_opens;
    } cases[] = {
        {read_write, ShareMode::deny_none, read_write, ShareMode::deny_none, true},
        {read, ShareMode::deny_write, read, ShareMode::deny_write, true},
        {read, ShareMode::deny_write, read, ShareMode::deny_none, true},
        {read, ShareMode::deny_write, read_write, ShareMode::deny_none, false},
        {read_write, ShareMode::deny_none, read, ShareMode::deny_write, false},
        {replace, ShareMode::deny_write, read, ShareMode::deny_write, false},
        {read, ShareMode::deny_none, replace, ShareMode::deny_write, true},
    };
    for (const Case& c : cases) {
        // The rows have no label, so a failure is traced by its index from 0: a 3 is the fourth
        // row.
        SCOPED_TRACE(static_cast<int>(&c - cases));
        // Both opens end with the loop's body, so no row meets a handle of the row before.
        auto first = open(c.first_mode, c.first_share);
        ASSERT_NE(first, nullptr);
        const auto second = open_result(c.second_mode, c.second_share);
        EXPECT_EQ(second.ok(), c.second_opens);
        // An open that wrongly succeeded has failed the check above and has no error to read.
        if (!c.second_opens && !second) {
            EXPECT_EQ(second.error().status, IoStatus::refused);
            EXPECT_EQ(second.error().error, EAGAIN) << "a sharing violation is waited out";
        }
    }
}

// The same open results as on other systems, so that the floors above say
// the same.
TEST_F(WindowsBoardFileTest, FailedOpensSayWhy) {
    CreateDirectoryW((dir_.path() / "SUB").wstring().c_str(), nullptr);
    // The second row shows that replace, though it creates files, does not create a missing
    // directory. The last has characters Windows allows in no file name, and counts as a missing
    // file too.
    struct Case {
        const char* name;
        OpenMode mode;
        IoStatus status;
        int error;
    } cases[] = {
        {"MISSING.DAT", OpenMode::read, IoStatus::not_found, ENOENT},
        {"NODIR\\MISSING.DAT", OpenMode::replace, IoStatus::not_found, ENOENT},
        {"SUB", OpenMode::read, IoStatus::not_a_file, EISDIR},
        {"BAD<NAME>.DAT", OpenMode::read, IoStatus::not_found, ENOENT},
    };
    for (const Case& c : cases) {
        const auto opened = open_result(c.mode, ShareMode::deny_none, c.name);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().status, c.status) << c.name;
        EXPECT_EQ(opened.error().error, c.error) << c.name;
    }
    // Opened directly, as open_result() would put the scratch directory before the name.
    const auto device = BoardFile::open("NUL", OpenMode::read, ShareMode::deny_none);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().status, IoStatus::not_a_file) << "a device is no board file";
}

TEST_F(WindowsBoardFileTest, ModesCreateTruncateAndKeep) {
    auto kept = open(OpenMode::read_write_creating, ShareMode::deny_none);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->created());
    EXPECT_EQ(kept->length_at_open(), 10);
    // The handle has to go first: it can write, and the deny-write open that follows would be
    // refused beside it.
    kept.reset();
    auto truncated = open(OpenMode::replace, ShareMode::deny_write);
    ASSERT_NE(truncated, nullptr);
    // The fallback of -1 keeps a failed length() from passing as an empty file.
    EXPECT_EQ(truncated->length().value_or(-1), 0);
    truncated.reset();
    auto made = open(OpenMode::replace, ShareMode::deny_write, "NEW.DAT");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->created());
    // The name in lower case finds NEW.DAT, as Windows ignores case here. This open also proves
    // the name good, so that the null expected next can only come from the sharing mode.
    EXPECT_NE(open(OpenMode::read, ShareMode::deny_none, "new.dat"), nullptr) << "readers may join a deny-write open";
    EXPECT_EQ(open(OpenMode::read_write, ShareMode::deny_none, "new.dat"), nullptr) << "writers may not";
    auto created = open(OpenMode::read_write_creating, ShareMode::deny_none, "MADE.DAT");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->created()) << "a creating open of a missing file makes it";
}

TEST_F(WindowsBoardFileTest, TransfersUseTheHandlesOwnPosition) {
    auto file = open(OpenMode::read_write, ShareMode::deny_none);
    auto other = open(OpenMode::read, ShareMode::deny_none);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(other, nullptr);
    // From offset 4 the two bytes replace "45" and leave the position at 6.
    ASSERT_TRUE(file->seek(4, SeekFrom::start));
    EXPECT_EQ(file->write("ab", 2).value_or(0), 2u);
    EXPECT_EQ(file->tell(), 6);
    // Two past the end of the ten bytes: one byte written at 12 makes the length 13, and the gap
    // at 10 and 11 reads as zeros.
    ASSERT_TRUE(file->seek(12, SeekFrom::start));
    EXPECT_EQ(file->write("Z", 1).value_or(0), 1u) << "past the end the file grows";
    char bytes[16] = {};
    // This handle has not moved yet, so it reads from 0 whatever the writer's position is.
    EXPECT_EQ(other->read(bytes, sizeof bytes).value_or(0), 13u);
    // The length is given because the zeros inside the literal would otherwise end the string at
    // ten characters.
    EXPECT_EQ(std::string(bytes, 13), std::string("0123ab6789\0\0Z", 13));
    // From 13 back to 11, so a request for 16 bytes gets two and leaves the position at 13. The
    // failed seek and the failed write below must both leave it there.
    ASSERT_TRUE(other->seek(-2, SeekFrom::end));
    EXPECT_EQ(other->read(bytes, sizeof bytes).value_or(0), 2u) << "a read at the end moves what is there";
    const auto before_start = other->seek(-1, SeekFrom::start);
    ASSERT_FALSE(before_start);
    EXPECT_EQ(before_start.error().error, EINVAL);
    EXPECT_FALSE(other->write("x", 1)) << "a read-only handle cannot write";
    EXPECT_EQ(other->tell(), 13) << "and a failed transfer moves nothing";
}

// Locks are the handle's: another handle, in this process or another,
// meets them.
TEST_F(WindowsBoardFileTest, RegionLocksExcludeOtherHandles) {
    auto writer = open(OpenMode::read_write, ShareMode::deny_none);
    auto other = open(OpenMode::read_write, ShareMode::deny_none);
    auto reader = open(OpenMode::read, ShareMode::deny_none);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(reader, nullptr);
    // Offset and length: bytes 2 to 5 are held. Byte 5 is therefore the last to conflict and byte
    // 6 the first that is free.
    ASSERT_TRUE(writer->lock(2, 4).ok());
    const IoResult<Done> overlapping = other->lock(5, 1);
    EXPECT_EQ(refusal(overlapping), IoStatus::refused) << "overlapping";
    if (!overlapping) {
        EXPECT_EQ(overlapping.error().error, EAGAIN) << "a lock violation is waited out";
    }
    EXPECT_TRUE(other->lock(6, 2).ok()) << "beside it";
    // Bytes 0 to 2 meet the writer's region at byte 2 alone, which is enough to refuse even a
    // shared lock.
    EXPECT_EQ(refusal(reader->lock(0, 3, LockKind::shared)), IoStatus::refused);
    EXPECT_EQ(other->holder_of(2, 4, LockKind::exclusive), "held by another process");
    EXPECT_TRUE(writer->unlock(2, 4).ok());
    EXPECT_EQ(other->holder_of(2, 4, LockKind::exclusive), "");
    EXPECT_TRUE(reader->lock(0, 3, LockKind::shared).ok());
    // Byte 0 is inside the reader's shared region. The request after this one names no kind and is
    // refused, so the default is not a shared lock.
    EXPECT_TRUE(writer->lock(0, 1, LockKind::shared).ok()) << "shared locks go together";
    EXPECT_EQ(refusal(other->lock(0, 1)), IoStatus::refused);
    EXPECT_TRUE(writer->lock(100, 0).ok()) << "an empty region needs no request";
}

TEST_F(WindowsBoardFileTest, WaitsForALockEndAtTheDeadlineOrTheRelease) {
    auto holder = open(OpenMode::read_write, ShareMode::deny_none);
    auto waiter = open(OpenMode::read_write, ShareMode::deny_none);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(waiter, nullptr);
    ASSERT_TRUE(holder->lock(0, 4).ok());
    // Bytes 2 to 5 overlap the held 0 to 3, and nobody releases them during this wait, so only the
    // deadline can end it.
    EXPECT_EQ(ended(waiter->wait_for_lock(2, 4, LockKind::exclusive, 50'000)), LockWait::timed_out);
    // Byte 4 was part of the region waited for but not of the holder's, so it would be refused if
    // the wait had left a lock behind.
    EXPECT_TRUE(waiter->lock(4, 1).ok()) << "a cancelled wait holds nothing";
    EXPECT_TRUE(waiter->unlock(4, 1).ok());
    // The thread uses holder by reference, so it is joined before holder is used again here.
    std::thread release([&] {
        Sleep(100);
        static_cast<void>(holder->unlock(0, 4));
    });
    EXPECT_EQ(ended(waiter->wait_for_lock(2, 4, LockKind::exclusive, 60'000'000)), LockWait::locked);
    release.join();
    // Byte 3 was the holder's own until the release; now it lies in the waiter's 2 to 5.
    EXPECT_EQ(refusal(holder->lock(3, 1)), IoStatus::refused) << "the waiter holds the region now";
}

// The event of the next stop request ends a wait for a lock inside a copy's
// hold as outside one: the caller then looks again at the time the stop
// leaves it (none outside a copy, the hold budget inside one).
TEST_F(WindowsBoardFileTest, TheNextStopEventEndsAWaitInsideAHoldAndOutside) {
    catch_stop_signals();
    auto holder = open(OpenMode::read_write, ShareMode::deny_none);
    auto waiter = open(OpenMode::read_write, ShareMode::deny_none);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(waiter, nullptr);
    ASSERT_TRUE(holder->lock(0, 4).ok());
    // Without an event the thread below could not end the long wait, which would run to its
    // deadline.
    ASSERT_NE(next_stop_event(), nullptr);
    for (const bool held : {false, true}) {
        StopSignalHold hold;
        if (held) hold.begin();
        // With no stop requested the wait runs out its time, which shows that the event was not
        // already set when the round began.
        EXPECT_EQ(ended(waiter->wait_for_lock(0, 4, LockKind::exclusive, 50'000)), LockWait::timed_out) << held;
        std::thread stop([] {
            Sleep(100);
            // Only the event is set and no signal is raised, so it is the event itself that ends
            // the wait.
            SetEvent(next_stop_event());
        });
        EXPECT_EQ(ended(waiter->wait_for_lock(0, 4, LockKind::exclusive, 60'000'000)), LockWait::interrupted) << held;
        stop.join();
        // An event left set would end the next round's first wait as interrupted instead of timed
        // out.
        ResetEvent(next_stop_event());
    }
}

// Windows' errors as the floors above know them, and the open results they
// give.
TEST(WindowsErrors, MapToTheErrnoOfTheSameCause) {
    // Several causes may share one errno. Sharing and lock violations both become EAGAIN, the
    // value the refused opens and locks above are checked for, while a denied access stays apart
    // as EACCES.
    const struct {
        DWORD windows_error;
        int error;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},
        {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_NAME, ENOENT},
        {ERROR_SHARING_VIOLATION, EAGAIN},
        {ERROR_LOCK_VIOLATION, EAGAIN},
        {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_WRITE_PROTECT, EROFS},
        {ERROR_DISK_FULL, ENOSPC},
        {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
        {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
        {ERROR_NO_DATA, EPIPE},
        {ERROR_CRC, EIO},
    };
    for (const auto& c : cases) EXPECT_EQ(errno_of_windows_error(c.windows_error), c.error) << c.windows_error;
}

// Every errno the layer gives has words of its own, where Windows' C
// library has none for some: "Unknown error" would tell a sysop nothing.
TEST(WindowsErrors, EachHasWordsOfItsOwn) {
    const DWORD windows_errors[] = {ERROR_FILE_NOT_FOUND,
                                    ERROR_SHARING_VIOLATION,
                                    ERROR_ACCESS_DENIED,
                                    ERROR_WRITE_PROTECT,
                                    ERROR_CANT_RESOLVE_FILENAME,
                                    ERROR_FILENAME_EXCED_RANGE,
                                    ERROR_TOO_MANY_OPEN_FILES,
                                    ERROR_OUTOFMEMORY,
                                    ERROR_DISK_FULL,
                                    ERROR_NO_DATA,
                                    ERROR_FILE_EXISTS,
                                    ERROR_OPERATION_ABORTED,
                                    ERROR_CRC};
    // No error has the number -1, so this is the library's text for an unknown one. It is copied
    // because a later strerror call may overwrite the buffer.
    const std::string unknown = std::strerror(-1);
    for (const DWORD windows_error : windows_errors) {
        const int error = errno_of_windows_error(windows_error);
        EXPECT_NE(error_text(error), unknown) << windows_error << " as errno " << error;
    }
    // These are asked for directly, not through a Windows error; EISDIR and EINVAL are among those
    // the file tests above expect.
    for (const int error : {EISDIR, ENXIO, ENOTDIR, EOVERFLOW, EINVAL}) EXPECT_NE(error_text(error), unknown) << error;
    EXPECT_STREQ(error_text(ELOOP), "Too many levels of symbolic links");
}

TEST_F(WindowsBoardFileTest, StampsRoundTripInLocalTime) {
    auto file = open(OpenMode::read_write, ShareMode::deny_none);
    ASSERT_NE(file, nullptr);
    // Packed as DOS does: hour, minute and two-second units, then years since 1980, month and day.
    // This is 13:45:20 on 27 February 2001; an odd second could not be expressed.
    const DosStamp stamp{static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 10),
                         static_cast<std::uint16_t>((21 << 9) | (2 << 5) | 27)};
    ASSERT_TRUE(file->set_stamp(stamp));
    const IoResult<DosStamp> read_back = file->get_stamp();
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back.value().time, stamp.time);
    EXPECT_EQ(read_back.value().date, stamp.date);
}

TEST_F(WindowsBoardFileTest, TextInputDropsCarriageReturnsAndEndsAtCtrlZ) {
    // The hex escape takes every hex digit that follows it, and ends here only because "i" is
    // none; other text after it may need a split literal.
    dir_.write("JOB.TXT", "first line\r\nsecond\r\n\x1Aignored");
    const std::string path = dir_ / "job.txt";
    IoResult<std::unique_ptr<TextInput>> opened = TextInput::open(path.c_str());
    ASSERT_TRUE(opened);
    TextInput* input = opened.value().get();
    char line[64];
    ASSERT_NE(input->read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first line\n");
    ASSERT_NE(input->read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "second\n");
    // Null alone could also mean a read error, so failed() is asked next to show that Ctrl-Z
    // counts as a plain end.
    EXPECT_EQ(input->read_line(line, sizeof line), nullptr);
    EXPECT_FALSE(input->failed());
    const std::string directory = dir_.path().string();
    const auto directory_opened = TextInput::open(directory.c_str());
    ASSERT_FALSE(directory_opened);
    EXPECT_EQ(directory_opened.error().status, IoStatus::not_a_file);
    EXPECT_EQ(directory_opened.error().error, EISDIR);
    const auto missing = TextInput::open((dir_ / "NONE.TXT").c_str());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, IoStatus::not_found);
}

TEST(WindowsShareCheck, RegionLocksAlwaysWork) { EXPECT_EQ(share_installation_check("C:\\"), 0xFF); }

}  // namespace
