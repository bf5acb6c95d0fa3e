// SPDX-License-Identifier: MIT
// The recorder over the Windows call table: what it lets through, what it
// records and what it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/board_file.h"
#include "platform/clock.h"
#include "support/board_builder.h"
#include "support/syscall_recorder.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {
namespace {

using namespace corvale;

int outer_waits = 0;
void outer_sleep(DWORD) { ++outer_waits; }

TEST(SystemCallRecorderTest, ShortensRefusesRecordsAndPutsBackWhatItFound) {
    const TempDir dir;
    const std::string path = dir.file("DATA.DAT");
    std::ofstream(path) << "12345678";
    const platform::SystemCallsGuard guard;
    platform::system_calls().sleep = outer_sleep;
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
    EXPECT_EQ(platform::system_calls().write_file, before.write_file);
    EXPECT_EQ(platform::system_calls().lock_file, before.lock_file);
    EXPECT_EQ(platform::system_calls().query_performance_counter, before.query_performance_counter);
    platform::wait_ms(1000);
    EXPECT_EQ(outer_waits, 1);
}

// The rest of what a test may ask of it: the file each call was made on (not
// compared), the paths opened, a step just before a creating open, each
// wait's length, and a transfer, a file's length or a look-up that fails.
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
    EXPECT_EQ(std::filesystem::path(recorder.opened[0]), std::filesystem::path(path).lexically_normal());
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
    WIN32_FILE_ATTRIBUTE_DATA data;
    EXPECT_FALSE(platform::system_calls().get_file_attributes(std::filesystem::path(path).wstring().c_str(),
                                                              GetFileExInfoStandard, &data));
    EXPECT_EQ(platform::errno_from_last_error(), EIO);
    WIN32_FIND_DATAW found;
    EXPECT_EQ(
        platform::system_calls().find_first_file((std::filesystem::path(dir.path()) / "*").wstring().c_str(), &found),
        INVALID_HANDLE_VALUE);
    platform::wait_ms(3);
    platform::wait_ms(5);
    EXPECT_EQ(recorder.wait_lengths, (std::vector<unsigned>{3000, 5000}));
}

}  // namespace
}  // namespace corvale::testing
