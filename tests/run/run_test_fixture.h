// SPDX-License-Identifier: MIT
// A scratch directory that is the working directory for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/failure_of.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        directory_ = scratch_.path();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    TempDir scratch_;
    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// Reads of the file of one name, while it lives: the first moves at most
// `first_bytes` (when not 0), every later one fails with EIO. Reads of other
// files pass.
class FailingReadsOf {
public:
    FailingReadsOf(const std::string& file_name, std::size_t first_bytes) {
        name() = file_name;
        first() = first_bytes;
        reads() = 0;
        platform::system_calls().read = read;
    }

private:
    static std::string& name() {
        static std::string value;
        return value;
    }
    static std::size_t& first() {
        static std::size_t value;
        return value;
    }
    static int& reads() {
        static int value;
        return value;
    }
    static bool is_the_file(int fd) {
        char link[4096];
        const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
        if (length <= 0) return false;
        return std::filesystem::path(std::string(link, static_cast<std::size_t>(length))).filename() == name();
    }
    static ssize_t read(int fd, void* buffer, size_t count) {
        if (!is_the_file(fd)) return platform::real_system_calls().read(fd, buffer, count);
        if (reads()++ == 0 && first() > 0)
            return platform::real_system_calls().read(fd, buffer, std::min(count, first()));
        errno = EIO;
        return -1;
    }

    platform::SystemCallsGuard guard_;
};

}  // namespace corvale::testing
