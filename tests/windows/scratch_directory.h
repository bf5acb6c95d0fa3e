// SPDX-License-Identifier: MIT
// A directory of the test's own under the system's temporary directory,
// removed with what it holds at the end of the test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_calls.h"

namespace corvale::testing {

class ScratchDirectory {
public:
    ScratchDirectory() {
        static int made = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("corvale-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    // The path of a name in it, with backslashes, as a DOS name.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path path_;
};

}  // namespace corvale::testing
