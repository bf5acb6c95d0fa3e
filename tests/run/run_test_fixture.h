// SPDX-License-Identifier: MIT
// A scratch directory that is the working directory for one test, and reads
// of one file that fail.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/board_builder.h"
#include "support/failure_of.h"
#include "support/syscall_recorder.h"

namespace corvale::testing {

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    TempDir scratch_;
    std::filesystem::path previous_;
};

// Reads of the file of one name, while it lives: the first moves at most
// `first_bytes` (when not 0), every later one fails with EIO. Reads of other
// files pass. Its waits pass at once.
class FailingReadsOf {
public:
    FailingReadsOf(const std::string& file_name, std::size_t first_bytes) {
        const auto of_the_file = [file_name](const Call& call) {
            return call.kind == CallKind::read && call.file == file_name;
        };
        recorder_.fail = [this, of_the_file, first_bytes](const Call& call) {
            return of_the_file(call) && (reads_++ > 0 || first_bytes == 0);
        };
        recorder_.shorten = [of_the_file, first_bytes](const Call& call) {
            return of_the_file(call) ? first_bytes : static_cast<std::size_t>(call.length);
        };
    }

private:
    SystemCallRecorder recorder_;
    int reads_ = 0;
};

}  // namespace corvale::testing
