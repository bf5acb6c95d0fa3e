// SPDX-License-Identifier: MIT
// The dry run's questions of the disk, and the file that --report replaces
// whole, on Windows.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/whole_file.h"
#include "platform/write_access.h"
#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

// A file and its missing neighbour are on one disk with room left; growing
// the file past its last cluster takes whole clusters, and Windows keeps no
// marks that forbid a write.
TEST(WindowsFileRoom, TellsTheDisksRoomInClusters) {
    ScratchDirectory dir;
    dir.write("MSG.TXT", std::string(10, 'x'));
    const FileRoom file = file_room((dir / "MSG.TXT").c_str());
    const FileRoom missing = file_room((dir / "NEW.TXT").c_str());
    ASSERT_TRUE(file.known);
    ASSERT_TRUE(missing.known);
    EXPECT_EQ(file.file_system, missing.file_system);
    EXPECT_EQ(file.length, 10);
    EXPECT_EQ(missing.length, 0);
    EXPECT_GT(file.free_blocks, 0u);
    ASSERT_GE(file.block_size, 512u);
    EXPECT_EQ(blocks_to_grow(file, 10), 0u);
    EXPECT_EQ(blocks_to_grow(file, static_cast<std::int64_t>(file.block_size)), 0u);
    EXPECT_EQ(blocks_to_grow(file, static_cast<std::int64_t>(2 * file.block_size + 1)), 2u);
    EXPECT_FALSE(file_marks(dir / "MSG.TXT").any());
    EXPECT_FALSE(file_room((dir / "NO\\SUCH\\X.TXT").c_str()).known);
}

// The new content replaces the old whole and no temporary file stays; a
// replace that cannot be made leaves the old file as it was.
TEST(WindowsWholeFile, ReplacesTheFileOrLeavesItUntouched) {
    ScratchDirectory dir;
    dir.write("R.JSON", "old");
    int error = 0;
    ASSERT_TRUE(replace_file_whole(dir / "R.JSON", "{\"new\": 1}\n", error)) << error;
    EXPECT_EQ(dir.read("R.JSON"), "{\"new\": 1}\n");
    ASSERT_TRUE(replace_file_whole(dir / "NEW.JSON", "made", error)) << error;
    EXPECT_EQ(dir.read("NEW.JSON"), "made");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    EXPECT_FALSE(replace_file_whole(dir / "MISSING\\R.JSON", "x", error));
    EXPECT_EQ(error, ENOENT);
    std::filesystem::create_directory(dir.path() / "D.JSON");
    EXPECT_FALSE(replace_file_whole(dir / "D.JSON", "x", error));
    EXPECT_NE(error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "D.JSON"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3) << "no temporary file left";
}

}  // namespace
