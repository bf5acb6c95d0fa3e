// SPDX-License-Identifier: MIT
// The directories and files the sample board makes from nothing, on
// Windows: made where they are missing, a directory already there no
// failure, anything in the way refused with its errno, a file's content
// written whole.
#include "platform/new_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

// Runs the calls that make directories, tell whether a path holds anything and write a file, all
// against real entries in a scratch directory. Each test builds the state it needs, makes the
// call, and then looks at the result through std::filesystem or by reading the bytes back.
// Failures are judged by the errno handed out beside the false result.
TEST(WindowsNewFiles, MakeDirectoriesMakesWhatIsMissingAndRefusesAFileInTheWay) {
    const struct {
        const char* label;
        const char* file_first;  // a file already there, or nullptr
        const char* made;
        bool succeeds;
        int error;
    } cases[] = {
        {"one new level", nullptr, "NEW", true, 0},
        {"several new levels, either slash", nullptr, "A\\B/C", true, 0},
        {"a trailing backslash", nullptr, "A\\B\\", true, 0},
        {"a file where the directory goes", "NEW", "NEW", false, EEXIST},
        {"a file where a parent goes", "A", "A\\B", false, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh directory for each row, so that A or NEW made by one row is not found by the
        // next.
        ScratchDirectory dir;
        if (c.file_first != nullptr) dir.write(c.file_first, "x");
        // Starting from 0 means a successful row also shows that the call leaves no error behind.
        int error = 0;
        EXPECT_EQ(make_directories((dir / c.made).c_str(), error), c.succeeds);
        EXPECT_EQ(error, c.error);
        // With a file in the way there is no directory to make again or look for.
        if (!c.succeeds) continue;
        EXPECT_TRUE(make_directories((dir / c.made).c_str(), error)) << "made again, what is there is no failure";
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / c.made));
    }
    int error = 0;
    const std::string drive_root = std::filesystem::temp_directory_path().root_path().string();
    EXPECT_TRUE(make_directories(drive_root.c_str(), error)) << "a drive's root is there: " << drive_root;
}

TEST(WindowsNewFiles, HoldsAnythingOnlyForAnEntryOrAByte) {
    ScratchDirectory dir;
    EXPECT_FALSE(holds_anything((dir / "missing").c_str()));
    // This has to come before the first write, while the directory is still empty. Once the
    // zero-byte file is there, the directory holds an entry, although that file itself holds
    // nothing.
    EXPECT_FALSE(holds_anything(dir.path().string().c_str()));
    dir.write("empty", "");
    EXPECT_FALSE(holds_anything((dir / "empty").c_str()));
    EXPECT_TRUE(holds_anything(dir.path().string().c_str()));
    EXPECT_TRUE(holds_anything((dir.path().string() + "\\").c_str())) << "named with its trailing backslash";
    dir.write("full", "z");
    EXPECT_TRUE(holds_anything((dir / "full").c_str()));
}

TEST(WindowsNewFiles, WriteNewFileReplacesTheContentWholeAndSaysWhyItCannot) {
    ScratchDirectory dir;
    const std::string path = dir / "KESTR.CFG";
    int error = 0;
    // The long content goes first so that leftovers would show: the second write is 20 bytes, and
    // without truncation 69,980 old ones would follow it.
    ASSERT_TRUE(write_new_file(path.c_str(), std::string(70000, 'a'), error));
    ASSERT_TRUE(write_new_file(path.c_str(), "MSG.TXT NAMES.TXT 2\n", error));
    EXPECT_EQ(dir.read("KESTR.CFG"), "MSG.TXT NAMES.TXT 2\n") << "its line feeds as they are";
    // The parent directory is missing, and the call is expected to report that, not to make it.
    EXPECT_FALSE(write_new_file((dir / "none\\KESTR.CFG").c_str(), "x", error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
