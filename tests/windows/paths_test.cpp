// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/board_file.h"
#include "platform/dos_path.h"
#include "platform/windows_paths.h"
#include "platform/write_access.h"
#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

TEST(WindowsPaths, DirectoryOfAPath) {
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"MSG.TXT", "."},
        {"C:MSG.TXT", "C:"},
        {"\\MSG.TXT", "\\"},
        {"C:\\MSG.TXT", "C:\\"},
        {"C:\\BBS\\MSG.TXT", "C:\\BBS"},
        {"BBS\\MWORK\\X.DAT", "BBS\\MWORK"},
    };
    for (const auto& c : cases) EXPECT_EQ(directory_of_path(c.path), c.directory) << c.path;
}

// DOS names are Windows names: a slash is a backslash, the case of a name
// does not matter, and nothing maps a drive.
TEST(WindowsPaths, DosNamesAreNative) {
    ScratchDirectory dir;
    dir.write("MSG.TXT", "hello");
    std::string host;
    std::string name = dir / "msg.txt";
    for (char& c : name)
        if (c == '\\') c = '/';
    ASSERT_EQ(look_up_dos_path(name.c_str(), PathIntent::existing, host), PathLookup::resolved);
    std::int64_t length = 0;
    EXPECT_TRUE(regular_file_length(name.c_str(), length));
    EXPECT_EQ(length, 5);
    const std::string missing = dir / "NEW.DAT";
    EXPECT_EQ(look_up_dos_path(missing.c_str(), PathIntent::existing, host), PathLookup::missing);
    EXPECT_EQ(look_up_dos_path(missing.c_str(), PathIntent::create, host), PathLookup::resolved);
    const std::string no_directory = dir / "NODIR\\NEW.DAT";
    EXPECT_EQ(look_up_dos_path(no_directory.c_str(), PathIntent::create, host), PathLookup::missing);
    std::string variable;
    std::string value;
    EXPECT_FALSE(drive_variable("C:\\BBS", variable, value));
}

TEST(WindowsPaths, LongPathsGoThroughThePrefix) {
    ScratchDirectory dir;
    std::string path = dir.path().string();
    for (int level = 0; level < 12; ++level) {
        path += "\\A-DIRECTORY-NAME-OF-TWENTY-SIX";
        ASSERT_TRUE(CreateDirectoryW(windows_path(path).c_str(), nullptr)) << path;
    }
    ASSERT_GT(path.size(), 300u);
    const std::string file_name = path + "\\MSG.DAT";
    OpenStatus status;
    auto file = BoardFile::open(file_name.c_str(), "w+b", ShareMode::deny_write, status);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->write("12345", 5), 5u);
    file.reset();
    std::int64_t length = 0;
    EXPECT_TRUE(regular_file_length(file_name.c_str(), length));
    EXPECT_EQ(length, 5);
    EXPECT_EQ(check_write_access(file_name.c_str()).access, WriteAccess::may_write);
}

TEST(WindowsPaths, WriteAccessAsWindowsShowsIt) {
    ScratchDirectory dir;
    dir.write("USERS", "x");
    dir.write("READONLY", "x");
    SetFileAttributesW((dir.path() / "READONLY").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
    const struct {
        const char* name;
        WriteAccess access;
        int error;
    } cases[] = {
        {"USERS", WriteAccess::may_write, 0},
        {"NEW.DAT", WriteAccess::may_create, 0},
        {"READONLY", WriteAccess::refused, EACCES},
        {"NODIR\\NEW.DAT", WriteAccess::no_directory, ENOENT},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        const WriteCheck check = check_write_access(path.c_str());
        EXPECT_EQ(check.access, c.access) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
    }
    SetFileAttributesW((dir.path() / "READONLY").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
