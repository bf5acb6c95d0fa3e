// SPDX-License-Identifier: MIT
// The file layer's tests of the one-minute retry and the locked transfers:
// a file of 1024 bytes in a scratch directory, opened as a board opens its
// files, with the recorder counting the waits instead of making them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fileio/shared_file.h"
#include "support/board_builder.h"
#include "support/syscall_recorder.h"

namespace corvale::testing {

class SharedFileTest : public ::testing::Test {
protected:
    // Whether locks work, and the retries' generator, as a board holds them.
    FileAccess access_;
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << std::string(1024, 'x');
        access_.set_locks_work(true);
    }
    void TearDown() override { access_.set_locks_work(false); }
    // A locked write that its lock's failures refuse: it waits the minute
    // out and leaves the file as it was.
    void expect_write_refused_for_its_minute(Stream* stream, const std::string& why) {
        recorder_.clear();
        ASSERT_TRUE(stream->seek(0, platform::SeekFrom::start)) << why;
        EXPECT_FALSE(locked_write(access_, "abcd", 4, 1, stream)) << why;
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << why;
        EXPECT_EQ(contents(), std::string(1024, 'x')) << why;
    }
    // An open that a refusal which waiting cannot mend ends at its first
    // attempt, with the refusal's reason, a missing file said to be missing.
    void expect_open_ended_at_once(const std::string& name, int error, bool missing) {
        recorder_.clear();
        const auto opened = shared_open(access_, name.c_str(), OpenMode::read_write, ShareMode::deny_none);
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().error, error) << std::strerror(opened.error().error);
        EXPECT_EQ(opened.error().status == platform::IoStatus::not_found, missing);
        EXPECT_EQ(recorder_.waits, 0);
    }
    // An open that a refusal which may pass keeps out for the minute, with
    // the refusal's reason.
    void expect_open_refused_for_its_minute(int error, const std::string& why) {
        recorder_.clear();
        const auto opened = shared_open(access_, path_.c_str(), OpenMode::read_write, ShareMode::deny_none);
        ASSERT_FALSE(opened) << why;
        EXPECT_EQ(opened.error().error, error) << why;
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << why;
    }
    std::string contents() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Counts the waits of the one-minute retry instead of sleeping; a test may
    // act on a given wait (release a conflicting handle, for instance).
    SystemCallRecorder recorder_;
    TempDir scratch_;
    std::string dir_;
    std::string path_;
};

}  // namespace corvale::testing
