// SPDX-License-Identifier: MIT
// The recorder the file-layer tests stand on: what it lets through, what it
// records and what it leaves behind.
#include "support/syscall_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileio/syscall_recorder_test.h"
#include "platform/board_file.h"
#include "platform/clock.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {
namespace {

using namespace corvale;

TEST(SystemCallRecorderTest, ShortensRefusesRecordsAndPutsBackWhatItFound) {
    const TempDir dir;
    const std::string path = dir.file("DATA.DAT");
    std::ofstream(path) << "12345678";
    const platform::SystemCallsGuard guard;
    int outer_waits = 0;
    count_outer_waits(outer_waits);
    const platform::SystemCalls before = platform::system_calls();
    {
        SystemCallRecorder recorder;
        recorder.shorten = [](const Call& transfer) -> std::size_t { return transfer.start == 0 ? 3 : 100; };
        recorder.refuse = [](const Call& lock) { return lock.start == 4; };
        auto file =
            platform::BoardFile::open(path.c_str(), platform::OpenMode::read_write, platform::ShareMode::deny_none)
                .value_or(nullptr);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->write("abcdefgh", 8).value_or(0), 8u);
        EXPECT_FALSE(file->lock(4, 2).ok());
        EXPECT_TRUE(file->lock(0, 2).ok());
        EXPECT_TRUE(file->unlock(0, 2).ok());
        platform::wait_ms(1000);
        // Sharing markers, where the host claims them at the open, are not
        // among the calls.
        EXPECT_EQ(recorder.calls, (std::vector<Call>{{CallKind::write, 0, 3},
                                                     {CallKind::write, 3, 5},
                                                     {CallKind::write_lock, 0, 2},
                                                     {CallKind::unlock, 0, 2}}));
        EXPECT_EQ(recorder.opens, 1);
        EXPECT_EQ(recorder.waits, 1);
        EXPECT_EQ(recorder.waited_us, 1'000'000u);
        EXPECT_EQ(outer_waits, 0);
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abcdefgh");
    EXPECT_TRUE(same_transfer_lock_and_clock_entries(platform::system_calls(), before));
    platform::wait_ms(1000);
    EXPECT_EQ(outer_waits, 1);
}

// The rest of what a test may ask of it: the file each call was made on (not
// compared), the paths opened, a step just before a creating open, each
// wait's length, and a transfer, a file's status or a look-up that fails.
TEST(SystemCallRecorderTest, NamesTheFilesAndFailsWhatTheTestChooses) {
    const TempDir dir;
    const std::string path = dir.file("DATA.DAT");
    const platform::SystemCallsGuard guard;
    SystemCallRecorder recorder;
    std::vector<std::string> created;
    recorder.before_create = [&](const char* host_path) { created.emplace_back(host_path); };
    recorder.fail = [](const Call& transfer) { return transfer.kind == CallKind::read; };
    auto file =
        platform::BoardFile::open(path.c_str(), platform::OpenMode::read_write_creating, platform::ShareMode::deny_none)
            .value_or(nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(recorder.opened[0]), std::filesystem::path(path).lexically_normal())
        << "as the host spells it";
    EXPECT_EQ(created, recorder.opened);
    EXPECT_EQ(file->write("abcd", 4).value_or(0), 4u);
    char bytes[4];
    const auto read = file->read(bytes, 4);
    ASSERT_FALSE(read) << "the read fails";
    EXPECT_EQ(read.error().error, EIO);
    ASSERT_EQ(recorder.calls, (std::vector<Call>{{CallKind::write, 0, 4}})) << "a failed transfer is not recorded";
    EXPECT_EQ(recorder.calls[0].file, "DATA.DAT");
    EXPECT_TRUE(recorder.calls[0].positioned);
    EXPECT_EQ(recorder.file_of(-1), "");
    EXPECT_EQ(file->length().value_or(0), 4);
    recorder.fail_status = [](const std::string& file) { return file == "DATA.DAT"; };
    EXPECT_FALSE(file->length());
    recorder.fail_look_ups = true;
    EXPECT_TRUE(look_ups_fail(path, dir.path()));
    platform::wait_ms(3);
    platform::wait_ms(5);
    EXPECT_EQ(recorder.wait_lengths, (std::vector<unsigned>{3000, 5000}));
}

}  // namespace
}  // namespace corvale::testing
