#include "platform/board_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_calls.h"

namespace {

using namespace corvale::platform;

class BoardFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvale-board-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << "0123456789";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<BoardFile> open(const char* mode, ShareMode share, OpenStatus* status = nullptr) {
        OpenStatus ignored;
        return BoardFile::open(path_.c_str(), mode, share, status ? *status : ignored);
    }
    std::string contents() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
    std::string path_;
};

TEST_F(BoardFileTest, SharingModesConflictAsOnDos) {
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
        auto second = open(c.second_mode, c.second_share, &status);
        EXPECT_EQ(second != nullptr, c.second_opens) << c.first_mode << " then " << c.second_mode;
        if (!c.second_opens) {
            EXPECT_EQ(status, OpenStatus::refused);
        }
    }
}

TEST_F(BoardFileTest, RefusedCreatingOpenDoesNotTruncate) {
    auto reader = open("rb", ShareMode::deny_write);
    EXPECT_EQ(open("w+b", ShareMode::deny_none), nullptr);
    EXPECT_EQ(contents(), "0123456789");
    reader.reset();  // the markers live as long as the handle
    EXPECT_NE(open("w+b", ShareMode::deny_none), nullptr);
    EXPECT_EQ(contents(), "");
}

TEST_F(BoardFileTest, MissingFileIsNotFound) {
    OpenStatus status;
    EXPECT_EQ(BoardFile::open((dir_ + "/NONE.DAT").c_str(), "r+b", ShareMode::deny_none, status), nullptr);
    EXPECT_EQ(status, OpenStatus::not_found);
    EXPECT_EQ(BoardFile::open((dir_ + "/NODIR/NONE.DAT").c_str(), "w+b", ShareMode::deny_none, status),
              nullptr);
    EXPECT_EQ(status, OpenStatus::not_found);
}

TEST_F(BoardFileTest, RegionLocksAreExclusiveForWritersAndSharedForReaders) {
    auto writer = open("r+b", ShareMode::deny_none);
    auto other_writer = open("r+b", ShareMode::deny_none);
    auto reader = open("rb", ShareMode::deny_none);
    auto other_reader = open("rb", ShareMode::deny_none);
    ASSERT_EQ(reader->lock(2, 4), LockStatus::locked);
    EXPECT_EQ(other_reader->lock(2, 4), LockStatus::locked);
    EXPECT_EQ(writer->lock(5, 1), LockStatus::refused);
    EXPECT_EQ(writer->lock(6, 4), LockStatus::locked);  // adjacent, not overlapping
    EXPECT_EQ(other_writer->lock(9, 1), LockStatus::refused);
    writer->unlock(6, 4);
    EXPECT_EQ(other_writer->lock(9, 1), LockStatus::locked);
}

// The system reads a zero length as "to end of file", which would reach the
// sharing markers: an empty region must neither cover nor release them.
TEST_F(BoardFileTest, EmptyRegionLeavesTheSharingMarkersAlone) {
    struct Case {
        const char* name;
        const char* holder_mode;
        bool unlock;  // else lock
        const char* second_mode;
        ShareMode second_share;
        bool second_opens;
    } cases[] = {
        {"a reader's empty lock", "rb", false, "rb", ShareMode::deny_write, true},
        {"a writer's empty lock", "r+b", false, "r+b", ShareMode::deny_none, true},
        {"a writer's empty unlock", "r+b", true, "rb", ShareMode::deny_write, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = open(c.holder_mode, ShareMode::deny_none);
        ASSERT_NE(holder, nullptr);
        if (c.unlock) {
            holder->unlock(0, 0);
        } else {
            EXPECT_EQ(holder->lock(0, 0), LockStatus::locked);
        }
        EXPECT_EQ(open(c.second_mode, c.second_share) != nullptr, c.second_opens);
    }
}

TEST_F(BoardFileTest, FileSystemWithoutLocksIsUnsupportedNotRefused) {
    auto writer = open("r+b", ShareMode::deny_none);
    SystemCallsGuard guard;
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = ENOLCK;
        return -1;
    };
    EXPECT_EQ(writer->lock(0, 4), LockStatus::unsupported);
    // An open on such a file system goes ahead without the sharing emulation.
    EXPECT_NE(open("r+b", ShareMode::deny_write), nullptr);
}

TEST_F(BoardFileTest, TransfersAndPositions) {
    auto file = open("r+b", ShareMode::deny_none);
    char buffer[4];
    ASSERT_TRUE(file->seek(8, SeekFrom::start));
    EXPECT_EQ(file->read(buffer, 4), 2u);  // short at end of file
    EXPECT_EQ(file->tell(), 10);
    EXPECT_EQ(file->write("ab", 2), 2u);
    EXPECT_EQ(file->length(), 12);
    EXPECT_EQ(contents(), "0123456789ab");
}

TEST_F(BoardFileTest, StampRoundTripsInTwoSecondSteps) {
    auto file = open("r+b", ShareMode::deny_none);
    // 14 July 1994, 13:45:33 is stored as 13:45:32.
    const DosStamp written{static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 16),
                           static_cast<std::uint16_t>(((1994 - 1980) << 9) | (7 << 5) | 14)};
    ASSERT_TRUE(file->set_stamp(written));
    DosStamp read_back;
    ASSERT_TRUE(file->get_stamp(read_back));
    EXPECT_EQ(read_back.time, written.time);
    EXPECT_EQ(read_back.date, written.date);
}

TEST(ShareCheckTest, AnswersFFOnlyWhereLocksWork) {
    EXPECT_EQ(share_installation_check(), 0xFF);
    SystemCallsGuard guard;
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = EINVAL;
        return -1;
    };
    EXPECT_EQ(share_installation_check(), 0x00);
}

}  // namespace
