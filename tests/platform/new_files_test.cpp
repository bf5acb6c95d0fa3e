// SPDX-License-Identifier: MIT
// The directories and files a program makes from nothing: made where they
// are missing, a directory already there no failure, anything in the way
// refused with its errno, and a file's content written whole.
#include "platform/new_files.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board_builder.h"

namespace corvale::testing {
namespace {

TEST(NewFiles, MakeDirectoriesMakesWhatIsMissingAndRefusesAFileInTheWay) {
    struct Case {
        const char* label;
        const char* file_first;  // a file already there, or nullptr
        const char* made;        // the path asked for, under a fresh directory
        bool succeeds;
        int error;
    } cases[] = {
        {"one new level", nullptr, "NEW", true, 0},
        {"several new levels", nullptr, "A/B/C", true, 0},
        {"a trailing slash", nullptr, "A/B/", true, 0},
        {"a file where the directory goes", "NEW", "NEW", false, EEXIST},
        {"a file where a parent goes", "A", "A/B", false, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        if (c.file_first != nullptr) write_text(dir.file(c.file_first), "x");
        int error = 0;
        EXPECT_EQ(platform::make_directories(dir.file(c.made).c_str(), error), c.succeeds);
        EXPECT_EQ(error, c.error);
        if (c.succeeds) {
            // Made again, what is there is no failure.
            EXPECT_TRUE(platform::make_directories(dir.file(c.made).c_str(), error));
            write_text(dir.file(std::string(c.made) + "/probe"), "y");
            EXPECT_TRUE(file_exists(dir.file(std::string(c.made) + "/probe")));
        }
    }
}

TEST(NewFiles, HoldsAnythingOnlyForAnEntryOrAByte) {
    TempDir dir;
    EXPECT_FALSE(platform::holds_anything(dir.file("missing").c_str()));
    EXPECT_FALSE(platform::holds_anything(dir.path().c_str()));
    write_text(dir.file("empty"), "");
    EXPECT_FALSE(platform::holds_anything(dir.file("empty").c_str()));
    EXPECT_TRUE(platform::holds_anything(dir.path().c_str()));
    write_text(dir.file("full"), "z");
    EXPECT_TRUE(platform::holds_anything(dir.file("full").c_str()));
}

TEST(NewFiles, WriteNewFileReplacesTheContentWholeAndSaysWhyItCannot) {
    TempDir dir;
    const std::string path = dir.file("KESTR.CFG");
    int error = 0;
    ASSERT_TRUE(platform::write_new_file(path.c_str(), std::string(70000, 'a'), error));
    ASSERT_TRUE(platform::write_new_file(path.c_str(), "MSG.TXT NAMES.TXT 2\n", error));
    const std::vector<std::uint8_t> written = read_file(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), "MSG.TXT NAMES.TXT 2\n");

    EXPECT_FALSE(platform::write_new_file(dir.file("none/KESTR.CFG").c_str(), "x", error));
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
}  // namespace corvale::testing
