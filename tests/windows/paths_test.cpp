// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/board_file.h"
#include "platform/dos_path.h"
#include "platform/windows_paths.h"
#include "platform/write_access.h"
#include "support/system_calls_guard.h"
#include "windows/scratch_directory.h"

namespace {

using namespace corvale::platform;
using corvale::testing::ScratchDirectory;

// Checks how Windows path names are split, resolved, measured and tested for write access. Most
// cases use real files in a scratch directory, so the answers come from the system itself. The
// look-up failures that are hard to set up on a disk are played through the call table instead.
// Results carry either a value or an error with a status and an errno, and the tests look at both
// sides.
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
    // The root keeps its backslash, since "C:" alone means the current directory of drive C:
    // "C:\MSG.TXT" gives "C:\", while "C:MSG.TXT" gives "C:".
    for (const auto& c : cases) EXPECT_EQ(directory_of_path(c.path), c.directory) << c.path;
}

// DOS names are Windows names: a slash is a backslash, the case of a name
// does not matter, and nothing maps a drive.
TEST(WindowsPaths, DosNamesAreNative) {
    ScratchDirectory dir;
    dir.write("MSG.TXT", "hello");
    std::string name = dir / "msg.txt";
    // Every separator is turned round and the name is in lower case, while the file was written as
    // MSG.TXT, so one look-up tests both differences.
    for (char& c : name)
        if (c == '\\') c = '/';
    const IoResult<std::string> found = resolve_dos_path(name.c_str(), PathIntent::existing);
    ASSERT_TRUE(found);
    // The slashes come back as backslashes, but the letters stay as they were asked for and do not
    // take the case stored on the disk.
    EXPECT_EQ(found.value(), dir / "msg.txt") << "the name as Windows writes it";
    // The fallback of -1 can't be mistaken for a length, so a failed look-up shows as a mismatch.
    EXPECT_EQ(regular_file_length(name.c_str()).value_or(-1), 5);
    const std::string missing = dir / "NEW.DAT";
    const IoResult<std::string> not_there = resolve_dos_path(missing.c_str(), PathIntent::existing);
    ASSERT_FALSE(not_there);
    EXPECT_EQ(not_there.error().status, IoStatus::not_found);
    EXPECT_EQ(not_there.error().error, ENOENT);
    // The same missing name is accepted here, because for create only the directory has to exist.
    EXPECT_TRUE(resolve_dos_path(missing.c_str(), PathIntent::create));
    const std::string no_directory = dir / "NODIR\\NEW.DAT";
    const IoResult<std::string> nowhere = resolve_dos_path(no_directory.c_str(), PathIntent::create);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().status, IoStatus::not_found);
    // The parent exists but is a file, and the status is the same as for a parent that is missing.
    const std::string in_a_file = dir / "MSG.TXT\\NEW.DAT";
    const IoResult<std::string> under_file = resolve_dos_path(in_a_file.c_str(), PathIntent::create);
    ASSERT_FALSE(under_file);
    EXPECT_EQ(under_file.error().status, IoStatus::not_found);
    const IoResult<std::int64_t> of_directory = regular_file_length(dir.path().string().c_str());
    ASSERT_FALSE(of_directory);
    EXPECT_EQ(of_directory.error().status, IoStatus::not_a_file);
    EXPECT_FALSE(host_path_as_written(""));
    std::string variable;
    std::string value;
    EXPECT_FALSE(drive_variable("C:\\BBS", variable, value));
}

// Read at the time of each call, so a test can change the error without installing the function
// again.
DWORD failing_with = ERROR_SUCCESS;

BOOL failing_attributes(LPCWSTR, GET_FILEEX_INFO_LEVELS, LPVOID) {
    SetLastError(failing_with);
    return FALSE;
}

// A name whose look-up meets a link that leads round in a loop resolves to
// itself, so that the open's own error (and its remedy) is what the sysop
// hears; a look-up refused for another reason is that reason.
TEST(WindowsPaths, ALinkThatLoopsResolvesToItsName) {
    const SystemCallsGuard guard;
    system_calls().get_file_attributes = failing_attributes;
    const std::string name = "C:\\BBS\\MWORK\\M0001.TXT";
    // Both intents have to treat the two errors alike: the loop gives the name back, the refusal
    // is passed on as EACCES.
    for (const PathIntent intent : {PathIntent::existing, PathIntent::create}) {
        failing_with = ERROR_CANT_RESOLVE_FILENAME;
        EXPECT_EQ(resolve_dos_path(name.c_str(), intent).value_or(""), name);
        failing_with = ERROR_ACCESS_DENIED;
        const IoResult<std::string> denied = resolve_dos_path(name.c_str(), intent);
        ASSERT_FALSE(denied);
        EXPECT_EQ(denied.error().error, EACCES);
    }
}

TEST(WindowsPaths, LongPathsGoThroughThePrefix) {
    ScratchDirectory dir;
    std::string path = dir.path().string();
    // Each level adds 31 characters, so twelve add 372 and pass the classic limit of 260 however
    // short the temporary directory's path is. They are made one by one because CreateDirectoryW
    // creates only the last part of a path.
    for (int level = 0; level < 12; ++level) {
        path += "\\A-DIRECTORY-NAME-OF-TWENTY-SIX";
        ASSERT_TRUE(CreateDirectoryW(windows_path(path).c_str(), nullptr)) << path;
    }
    ASSERT_GT(path.size(), 300u);
    const std::string file_name = path + "\\MSG.DAT";
    IoResult<std::unique_ptr<BoardFile>> file =
        BoardFile::open(file_name.c_str(), OpenMode::replace, ShareMode::deny_write);
    ASSERT_TRUE(file);
    EXPECT_EQ(file.value()->write("12345", 5).value_or(0), 5u);
    // Closing the file ends its deny_write sharing, so the checks that follow meet no handle still
    // open from this test.
    file.value().reset();
    EXPECT_EQ(regular_file_length(file_name.c_str()).value_or(-1), 5);
    EXPECT_EQ(check_write_access(file_name.c_str()).access, WriteAccess::may_write);
}

TEST(WindowsPaths, WriteAccessAsWindowsShowsIt) {
    ScratchDirectory dir;
    dir.write("USERS", "x");
    dir.write("READONLY", "x");
    // The attribute is set after the content is written, since a read-only file can't be opened
    // for writing.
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
    // The two missing names differ only in their directory: NEW.DAT could be made where it is,
    // while NODIR has to exist first.
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        const WriteCheck check = check_write_access(path.c_str());
        EXPECT_EQ(check.access, c.access) << c.name;
        EXPECT_EQ(check.error, c.error) << c.name;
    }
    SetFileAttributesW((dir.path() / "READONLY").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
