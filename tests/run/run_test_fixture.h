// A scratch directory that is the working directory for one test, and a
// fatal reporter that throws instead of ending the test program.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/fatal.h"
#include "support/throwing_fatal.h"

namespace corvale::testing {

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvale-run-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
        saved_hook_ = fatal_hook;
        fatal_hook = throwing_fatal;
    }
    void TearDown() override {
        fatal_hook = saved_hook_;
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }
    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path directory_;
    std::filesystem::path previous_;
    FatalHook saved_hook_ = nullptr;
};

}  // namespace corvale::testing
