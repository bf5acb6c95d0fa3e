// SPDX-License-Identifier: MIT
// The recorder the file-layer tests stand on: what it lets through, what it
// records and what it leaves behind.
#include "support/syscall_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/board_file.h"
#include "support/board_builder.h"
#include "support/clock_seams.h"
#include "support/system_calls_guard.h"

namespace {

using namespace corvale;
using corvale::testing::Call;
using corvale::testing::CallKind;

int outer_waits = 0;
void outer_wait(unsigned) { ++outer_waits; }

TEST(SystemCallRecorderTest, ShortensRefusesRecordsAndPutsBackWhatItFound) {
    const corvale::testing::TempDir dir;
    const std::string path = dir.file("DATA.DAT");
    std::ofstream(path) << "12345678";
    const platform::SystemCallsGuard guard;
    platform::system_calls().nanosleep = corvale::testing::waits_at_once<outer_wait>;
    const platform::SystemCalls before = platform::system_calls();
    {
        corvale::testing::SystemCallRecorder recorder;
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
        // The sharing markers the open claimed are not among the calls.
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
    EXPECT_EQ(platform::system_calls().pwrite, before.pwrite);
    EXPECT_EQ(platform::system_calls().fcntl_lock, before.fcntl_lock);
    platform::wait_ms(1000);
    EXPECT_EQ(outer_waits, 1);
}

}  // namespace
