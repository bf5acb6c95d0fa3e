// SPDX-License-Identifier: MIT
#include "platform/board_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/signals.h"
#include "platform/stop_event.h"
#include "platform/system_calls.h"
#include "platform/text_input.h"
#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

class WindowsBoardFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_.write("DATA.DAT", "0123456789"); }

    std::unique_ptr<BoardFile> open(const char* mode, ShareMode share, OpenStatus* status = nullptr,
                                    const char* name = "DATA.DAT") {
        OpenStatus ignored;
        const std::string path = dir_ / name;
        return BoardFile::open(path.c_str(), mode, share, status ? *status : ignored);
    }

    ScratchDirectory dir_;
};

// Windows checks the share flags of every open against the others: a
// deny-write open keeps writers out and is refused beside one.
TEST_F(WindowsBoardFileTest, SharingModesConflictAsOnDos) {
    struct Case {
        const char* first_mode;
        ShareMode first_share;
        const char* second_mode;
        ShareMode second_share;
        bool second_opens;
    } cases[] = {
        {"r+b", ShareMode::deny_none, "r+b", ShareMode::deny_none, true},
        {"rb", ShareMode::deny_write, "rb", ShareMode::deny_write, true},
        {"rb", ShareMode::deny_write, "rb", ShareMode::deny_none, true},
        {"rb", ShareMode::deny_write, "r+b", ShareMode::deny_none, false},
        {"r+b", ShareMode::deny_none, "rb", ShareMode::deny_write, false},
        {"wb", ShareMode::deny_write, "rb", ShareMode::deny_write, false},
        {"rb", ShareMode::deny_none, "wb", ShareMode::deny_write, true},
    };
    for (const Case& c : cases) {
        auto first = open(c.first_mode, c.first_share);
        ASSERT_NE(first, nullptr);
        OpenStatus status;
        errno = 0;
        auto second = open(c.second_mode, c.second_share, &status);
        EXPECT_EQ(second != nullptr, c.second_opens) << c.first_mode << " then " << c.second_mode;
        if (!c.second_opens) {
            EXPECT_EQ(status, OpenStatus::refused);
            EXPECT_EQ(errno, EAGAIN) << "a sharing violation is waited out";
        }
    }
}

// The same open results as on other systems, so that the floors above say
// the same.
TEST_F(WindowsBoardFileTest, FailedOpensSayWhy) {
    CreateDirectoryW((dir_.path() / "SUB").wstring().c_str(), nullptr);
    struct Case {
        const char* name;
        const char* mode;
        OpenStatus status;
        int error;
    } cases[] = {
        {"MISSING.DAT", "rb", OpenStatus::not_found, ENOENT},
        {"NODIR\\MISSING.DAT", "wb", OpenStatus::not_found, ENOENT},
        {"SUB", "rb", OpenStatus::not_a_file, EISDIR},
        {"BAD<NAME>.DAT", "rb", OpenStatus::not_found, ENOENT},
    };
    for (const Case& c : cases) {
        OpenStatus status;
        EXPECT_EQ(open(c.mode, ShareMode::deny_none, &status, c.name), nullptr) << c.name;
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(errno, c.error) << c.name;
    }
    OpenStatus status;
    EXPECT_EQ(BoardFile::open("NUL", "rb", ShareMode::deny_none, status), nullptr);
    EXPECT_EQ(status, OpenStatus::not_a_file) << "a device is no board file";
}

TEST_F(WindowsBoardFileTest, ModesCreateTruncateAndKeep) {
    auto kept = open("c+b", ShareMode::deny_none);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->created());
    EXPECT_EQ(kept->length_at_open(), 10);
    kept.reset();
    auto truncated = open("w+b", ShareMode::deny_write);
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->length(), 0);
    truncated.reset();
    auto made = open("wb", ShareMode::deny_write, nullptr, "NEW.DAT");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->created());
    EXPECT_NE(open("rb", ShareMode::deny_none, nullptr, "new.dat"), nullptr) << "readers may join a deny-write open";
    EXPECT_EQ(open("r+b", ShareMode::deny_none, nullptr, "new.dat"), nullptr) << "writers may not";
}

TEST_F(WindowsBoardFileTest, TransfersUseTheHandlesOwnPosition) {
    auto file = open("r+b", ShareMode::deny_none);
    auto other = open("rb", ShareMode::deny_none);
    ASSERT_NE(file, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(file->seek(4, SeekFrom::start));
    EXPECT_EQ(file->write("ab", 2), 2u);
    EXPECT_EQ(file->tell(), 6);
    ASSERT_TRUE(file->seek(12, SeekFrom::start));
    EXPECT_EQ(file->write("Z", 1), 1u) << "past the end the file grows";
    char bytes[16] = {};
    EXPECT_EQ(other->read(bytes, sizeof bytes), 13u);
    EXPECT_EQ(std::string(bytes, 13), std::string("0123ab6789\0\0Z", 13));
    ASSERT_TRUE(other->seek(-2, SeekFrom::end));
    EXPECT_EQ(other->read(bytes, sizeof bytes), 2u) << "a read at the end moves what is there";
    EXPECT_FALSE(other->seek(-1, SeekFrom::start));
}

// Locks are the handle's: another handle, in this process or another,
// meets them.
TEST_F(WindowsBoardFileTest, RegionLocksExcludeOtherHandles) {
    auto writer = open("r+b", ShareMode::deny_none);
    auto other = open("r+b", ShareMode::deny_none);
    auto reader = open("rb", ShareMode::deny_none);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(writer->lock(2, 4), LockStatus::locked);
    EXPECT_EQ(other->lock(5, 1), LockStatus::refused) << "overlapping";
    EXPECT_EQ(other->lock(6, 2), LockStatus::locked) << "beside it";
    EXPECT_EQ(reader->lock(0, 3, LockKind::shared), LockStatus::refused);
    EXPECT_EQ(other->holder_of(2, 4, LockKind::exclusive), "held by another process");
    writer->unlock(2, 4);
    EXPECT_EQ(other->holder_of(2, 4, LockKind::exclusive), "");
    EXPECT_EQ(reader->lock(0, 3, LockKind::shared), LockStatus::locked);
    EXPECT_EQ(writer->lock(0, 1, LockKind::shared), LockStatus::locked) << "shared locks go together";
    EXPECT_EQ(other->lock(0, 1), LockStatus::refused);
    EXPECT_EQ(writer->lock(100, 0), LockStatus::locked) << "an empty region needs no request";
}

TEST_F(WindowsBoardFileTest, WaitsForALockEndAtTheDeadlineOrTheRelease) {
    auto holder = open("r+b", ShareMode::deny_none);
    auto waiter = open("r+b", ShareMode::deny_none);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(waiter, nullptr);
    ASSERT_EQ(holder->lock(0, 4), LockStatus::locked);
    EXPECT_EQ(waiter->wait_for_lock(2, 4, LockKind::exclusive, 50'000), LockWait::timed_out);
    EXPECT_EQ(waiter->lock(4, 1), LockStatus::locked) << "a cancelled wait holds nothing";
    waiter->unlock(4, 1);
    std::thread release([&] {
        Sleep(100);
        holder->unlock(0, 4);
    });
    EXPECT_EQ(waiter->wait_for_lock(2, 4, LockKind::exclusive, 60'000'000), LockWait::locked);
    release.join();
    EXPECT_EQ(holder->lock(3, 1), LockStatus::refused) << "the waiter holds the region now";
}

// The event of the next stop request ends a wait for a lock inside a copy's
// hold as outside one: the caller then looks again at the time the stop
// leaves it (none outside a copy, the hold budget inside one).
TEST_F(WindowsBoardFileTest, TheNextStopEventEndsAWaitInsideAHoldAndOutside) {
    catch_stop_signals();
    auto holder = open("r+b", ShareMode::deny_none);
    auto waiter = open("r+b", ShareMode::deny_none);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(waiter, nullptr);
    ASSERT_EQ(holder->lock(0, 4), LockStatus::locked);
    ASSERT_NE(next_stop_event(), nullptr);
    for (const bool held : {false, true}) {
        StopSignalHold hold;
        if (held) hold.begin();
        EXPECT_EQ(waiter->wait_for_lock(0, 4, LockKind::exclusive, 50'000), LockWait::timed_out) << held;
        std::thread stop([] {
            Sleep(100);
            SetEvent(next_stop_event());
        });
        EXPECT_EQ(waiter->wait_for_lock(0, 4, LockKind::exclusive, 60'000'000), LockWait::interrupted) << held;
        stop.join();
        ResetEvent(next_stop_event());
    }
}

// Windows' errors as the floors above know them, and the open results they
// give.
TEST(WindowsErrors, MapToTheErrnoOfTheSameCause) {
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

TEST_F(WindowsBoardFileTest, StampsRoundTripInLocalTime) {
    auto file = open("r+b", ShareMode::deny_none);
    ASSERT_NE(file, nullptr);
    const DosStamp stamp{static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 10),
                         static_cast<std::uint16_t>((21 << 9) | (2 << 5) | 27)};
    ASSERT_TRUE(file->set_stamp(stamp));
    DosStamp read_back;
    ASSERT_TRUE(file->get_stamp(read_back));
    EXPECT_EQ(read_back.time, stamp.time);
    EXPECT_EQ(read_back.date, stamp.date);
}

TEST_F(WindowsBoardFileTest, TextInputDropsCarriageReturnsAndEndsAtCtrlZ) {
    dir_.write("JOB.TXT", "first line\r\nsecond\r\n\x1Aignored");
    const std::string path = dir_ / "job.txt";
    auto input = TextInput::open(path.c_str());
    ASSERT_NE(input, nullptr);
    char line[64];
    ASSERT_NE(input->read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "first line\n");
    ASSERT_NE(input->read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(input->read_line(line, sizeof line), nullptr);
    EXPECT_FALSE(input->failed());
    const std::string directory = dir_.path().string();
    errno = 0;
    EXPECT_EQ(TextInput::open(directory.c_str()), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST(WindowsShareCheck, RegionLocksAlwaysWork) { EXPECT_EQ(share_installation_check("C:\\"), 0xFF); }

}  // namespace
