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
    // Named by the process and the moment too: Wine gives a new process the
    // number of one that has ended.
    ScratchDirectory() {
        static int made = 0;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        path_ = std::filesystem::temp_directory_path() / ("corvale-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                          std::to_string(now.QuadPart) + "-" + std::to_string(++made));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDirectory() { remove_tree(L"\\\\?\\" + path_.wstring()); }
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
    // Removed through the \\?\ form of its path, so that what a test made
    // deeper than the classic limit goes too, which std::filesystem's
    // remove_all leaves.
    static void remove_tree(const std::wstring& path) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring entry = path + L"\\" + name;
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    remove_tree(entry);
                } else {
                    SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(entry.c_str());
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }

    std::filesystem::path path_;
};

}  // namespace corvale::testing
