// SPDX-License-Identifier: MIT
#include "platform/dos_path.h"
#include "support/board_builder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using corvale::platform::PathIntent;
using corvale::platform::resolve_dos_path;

namespace {

class DosPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "TRIBBS" / "MWORK");
        touch(root_ / "TRIBBS" / "MWORK" / "USERS.DAT");
        touch(root_ / "TRIBBS" / "MWORK" / "m0007.ptr");
        touch(root_ / "TRIBBS" / "MWORK" / "Mixed.txt");
        // Differs from Mixed.txt only in case, so the tree needs a case-sensitive file system to
        // hold both.
        touch(root_ / "TRIBBS" / "MWORK" / "MIXED.TXT");
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "TRIBBS");
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        unsetenv("CORVALE_DRIVE_D");
    }
    static void touch(const fs::path& p) { std::ofstream(p).put('x'); }
    std::string resolved(const std::string& name, PathIntent intent = PathIntent::existing) {
        const auto host = resolve_dos_path(name.c_str(), intent);
        if (!host) return "<none>";
        // A path to create does not exist yet, and plain canonical() would throw on it. Relative
        // results also become absolute here, so "." compares equal to the full TRIBBS path.
        return fs::weakly_canonical(host.value()).string();
    }
    std::string under_root(const std::string& rest) { return (root_ / rest).string(); }

    corvale::testing::TempDir scratch_;
    fs::path root_;
    fs::path old_cwd_;
};

// For mixed.TXT neither file matches exactly, and MIXED.TXT sorts first because 'I' (0x49) is
// below 'i' (0x69). A created name keeps the case asked for, but its directory must already exist.
TEST_F(DosPathTest, ResolvesCaseAndSeparators) {
    struct Case {
        std::string name;
        PathIntent intent;
        std::string expected;  // relative to the temporary root, or <none>
    } cases[] = {
        {"MWORK\\USERS.DAT", PathIntent::existing, "TRIBBS/MWORK/USERS.DAT"},
        {"mwork\\users.dat", PathIntent::existing, "TRIBBS/MWORK/USERS.DAT"},
        {"MWORK/M0007.PTR", PathIntent::existing, "TRIBBS/MWORK/m0007.ptr"},
        // Exact case wins; otherwise the first match in sorted order.
        {"MWORK\\Mixed.txt", PathIntent::existing, "TRIBBS/MWORK/Mixed.txt"},
        {"MWORK\\mixed.TXT", PathIntent::existing, "TRIBBS/MWORK/MIXED.TXT"},
        {"MWORK\\M0008.PTR", PathIntent::existing, "<none>"},
        {"MWORK\\M0008.PTR", PathIntent::create, "TRIBBS/MWORK/M0008.PTR"},
        {"NOWHERE\\M0008.PTR", PathIntent::create, "<none>"},
        {"C:\\TRIBBS\\MWORK\\USERS.DAT", PathIntent::existing, "TRIBBS/MWORK/USERS.DAT"},
        {"c:\\tribbs\\mwork\\users.dat", PathIntent::existing, "TRIBBS/MWORK/USERS.DAT"},
        {"C:\\OTHER\\MWORK\\USERS.DAT", PathIntent::existing, "<none>"},
    };
    for (const Case& c : cases) {
        const std::string expected = c.expected == "<none>" ? c.expected : under_root(c.expected);
        EXPECT_EQ(resolved(c.name, c.intent), expected) << c.name;
    }
}

TEST_F(DosPathTest, HostPathsWorkAsTheyAre) {
    EXPECT_EQ(resolved(under_root("TRIBBS/MWORK/USERS.DAT")), under_root("TRIBBS/MWORK/USERS.DAT"));
    EXPECT_EQ(resolved("."), under_root("TRIBBS"));
    EXPECT_EQ(resolved("./MWORK/USERS.DAT"), under_root("TRIBBS/MWORK/USERS.DAT"));
}

// D: stands for TRIBBS itself, so the names start at MWORK; either case of the letter finds the
// same variable.
TEST_F(DosPathTest, DriveMapFromEnvironmentWins) {
    setenv("CORVALE_DRIVE_D", (root_ / "TRIBBS").c_str(), 1);
    EXPECT_EQ(resolved("D:\\MWORK\\USERS.DAT"), under_root("TRIBBS/MWORK/USERS.DAT"));
    EXPECT_EQ(resolved("d:\\mwork\\users.dat"), under_root("TRIBBS/MWORK/USERS.DAT"));
    EXPECT_EQ(resolved("E:\\MWORK\\USERS.DAT"), "<none>");
}

}  // namespace
