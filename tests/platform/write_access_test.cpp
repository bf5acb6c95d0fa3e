// SPDX-License-Identifier: MIT
#include "platform/write_access.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace {

using namespace corvale::platform;

// A directory of its own holding a file of the given length.
class WrittenFile : public ::testing::Test {
protected:
    // The 5000 bytes fill one block of 4096 and part of a second, so the tests have a length that
    // is not a whole number of blocks.
    void SetUp() override {
        directory_ = scratch_.path();
        path_ = directory_ + "/M0001.TXT";
        std::ofstream(path_) << std::string(5000, 'x');
    }
    corvale::testing::TempDir scratch_;
    std::string directory_, path_;
};

// statvfs's answer, as the seam gives it.
struct statvfs answer;
// Gives the same numbers whatever path is asked about, so a file and its directory seem to lie on
// equally full file systems.
int answered_statvfs(const char*, struct statvfs* status) {
    *status = answer;
    return 0;
}
uid_t effective_user = 0;
uid_t seam_geteuid() { return effective_user; }

// Root may take the blocks the file system keeps back from others.
TEST_F(WrittenFile, RoomIsTheFreeBlocksThisUserMayTake) {
    SystemCallsGuard guard;
    system_calls().statvfs = answered_statvfs;
    system_calls().geteuid = seam_geteuid;
    answer = {};
    // The two sizes differ on purpose: the free counts of statvfs are in units of f_frsize, and
    // the check for 4096 below fails if f_bsize is taken instead.
    answer.f_frsize = 4096;
    answer.f_bsize = 65536;
    answer.f_bfree = 30;
    answer.f_bavail = 12;
    // User 0 is to see all 30 free blocks, user 1000 only the 12 left to ordinary users.
    for (const auto& [user, free_blocks] : {std::pair<uid_t, std::uint64_t>{0, 30}, {1000, 12}}) {
        effective_user = user;
        const FileRoom room = file_room(path_.c_str());
        ASSERT_TRUE(room.known);
        EXPECT_EQ(room.free_blocks, free_blocks) << "user " << user;
        EXPECT_EQ(room.block_size, 4096u);
        EXPECT_EQ(room.length, 5000);
    }
    // A file still to be created is asked about by its directory.
    const FileRoom missing = file_room((directory_ + "/M0001.PTR").c_str());
    ASSERT_TRUE(missing.known);
    EXPECT_EQ(missing.length, 0);
    EXPECT_EQ(missing.host_path, directory_);
    // Both paths lie in one directory, so they must name the same file system even though one of
    // them does not exist yet.
    EXPECT_EQ(missing.file_system, file_room(path_.c_str()).file_system);

    // The comma expression sets errno and then yields -1, as a failing call does; the room must
    // then be reported as unknown.
    system_calls().statvfs = [](const char*, struct statvfs*) { return errno = EACCES, -1; };
    EXPECT_FALSE(file_room(path_.c_str()).known);
}

// Growth is the blocks needed for the new end less those the file has. From 5000 to 17288 bytes
// that is 5 less 2, so 3. A last block that is only partly filled and not held counts as one still
// to be taken: 5000 to 8192 costs 1 instead of 0. At 8192 no block is partly filled, so the flag
// changes nothing, and an end before the length costs 0.
TEST(BlocksToGrow, CountsTheBlocksAWriteAddsToTheFile) {
    const struct {
        std::int64_t length;
        bool last_block_held;
        std::int64_t end;
        std::uint64_t blocks;
    } cases[] = {
        {0, true, 1, 1},       {0, true, 4096, 1},
        {0, true, 4097, 2},    {5000, true, 8192, 0},
        {5000, true, 8193, 1}, {5000, false, 8192, 1},
        {8192, true, 8193, 1}, {8192, false, 8193, 1},
        {5000, true, 4000, 0}, {5000, true, 5000 + 3 * 4096, 3},
    };
    for (const auto& c : cases) {
        FileRoom room;
        room.known = true;
        room.block_size = 4096;
        room.length = c.length;
        room.last_block_held = c.last_block_held;
        EXPECT_EQ(blocks_to_grow(room, c.end), c.blocks) << c.length << " to " << c.end;
    }
}

int flags_answer = 0;
int answer_errno = 0;
// An error set in answer_errno is returned before the flags are written, so the caller's variable
// stays untouched. The ENOTTY row relies on this: its append-only flag never reaches the check.
int answered_flags(int, unsigned long request, int* flags) {
    if (request != FS_IOC_GETFLAGS) return errno = EINVAL, -1;
    if (answer_errno != 0) return errno = answer_errno, -1;
    *flags = flags_answer;
    return 0;
}

// A file marked append-only or immutable is refused whoever runs; where
// the file system does not answer, its permissions decide.
TEST_F(WrittenFile, MarkedFileCannotBeWrittenInPlace) {
    SystemCallsGuard guard;
    system_calls().ioctl_flags = answered_flags;
    const struct {
        int flags;
        int error;
        WriteAccess access;
        bool append_only, immutable;
    } cases[] = {
        {0, 0, WriteAccess::may_write, false, false},
        {FS_APPEND_FL, 0, WriteAccess::refused, true, false},
        {FS_IMMUTABLE_FL, 0, WriteAccess::refused, false, true},
        {FS_APPEND_FL | FS_IMMUTABLE_FL | FS_NODUMP_FL, 0, WriteAccess::refused, true, true},
        {FS_NODUMP_FL | FS_NOATIME_FL, 0, WriteAccess::may_write, false, false},
        {FS_APPEND_FL, ENOTTY, WriteAccess::may_write, false, false},
    };
    for (const auto& c : cases) {
        flags_answer = c.flags;
        answer_errno = c.error;
        const WriteCheck check = check_write_access(path_.c_str());
        EXPECT_EQ(check.access, c.access) << c.flags << " " << c.error;
        EXPECT_EQ(check.marks.append_only, c.append_only) << c.flags;
        EXPECT_EQ(check.marks.immutable, c.immutable) << c.flags;
        // A refusal by mark reports EPERM; a file system that gives no flags leaves the error at
        // 0, not at ENOTTY.
        EXPECT_EQ(check.error, c.access == WriteAccess::refused ? EPERM : 0) << c.flags;
    }
}

}  // namespace
