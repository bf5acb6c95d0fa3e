// SPDX-License-Identifier: MIT
// The file layer's tests of the one-minute retry and the locked transfers:
// a file of 1024 bytes in a scratch directory, opened as a board opens its
// files, with the recorder counting the waits instead of making them.
#pragma once

#include <gtest/gtest.h>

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
