// SPDX-License-Identifier: MIT
// A scratch directory that is the working directory for one test.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/system_calls.h"
#ifndef _WIN32
#include "support/board_builder.h"
#endif
#include "support/failure_of.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        static int made = 0;
        directory_ = std::filesystem::temp_directory_path() /
                     ("corvale-run-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
        ASSERT_TRUE(std::filesystem::create_directory(directory_));
#else
        directory_ = scratch_.path();
#endif
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(directory_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
#ifdef _WIN32
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
#endif
    }
    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
#ifndef _WIN32
    TempDir scratch_;  // the host's fixture builder is POSIX's
#endif
    std::filesystem::path directory_;
    std::filesystem::path previous_;
};

// Reads of the file of one name, while it lives: the first moves at most
// `first_bytes` (when not 0), every later one fails with EIO. Reads of other
// files pass.
// What the replaced read entries know, alike on both hosts: a table entry is
// a plain function, so it finds them in static storage.
class FailingReadsState {
protected:
    FailingReadsState(const std::string& file_name, std::size_t first_bytes) {
        name() = file_name;
        first() = first_bytes;
        reads() = 0;
    }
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
};

#ifdef _WIN32
// On Windows the reads are those of the Windows call table, of the handle
// the file was opened with.
class FailingReadsOf : private FailingReadsState {
public:
    FailingReadsOf(const std::string& file_name, std::size_t first_bytes) : FailingReadsState(file_name, first_bytes) {
        handle() = INVALID_HANDLE_VALUE;
        platform::system_calls().create_file = create_file;
        platform::system_calls().read_file = read_file;
    }

private:
    // The file's handle, known by the name it was opened with.
    static HANDLE& handle() {
        static HANDLE value;
        return value;
    }
    static HANDLE create_file(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE template_file) {
        const HANDLE file =
            platform::real_system_calls().create_file(path, access, share, security, disposition, flags, template_file);
        if (std::filesystem::path(path).filename() == name()) handle() = file;
        return file;
    }
    static BOOL read_file(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped) {
        if (file != handle()) return platform::real_system_calls().read_file(file, buffer, count, read, overlapped);
        if (reads()++ == 0 && first() > 0)
            return platform::real_system_calls().read_file(
                file, buffer, static_cast<DWORD>(std::min<std::size_t>(count, first())), read, overlapped);
        SetLastError(ERROR_CRC);  // EIO
        return FALSE;
    }
    platform::SystemCallsGuard guard_;
};
#else
class FailingReadsOf : private FailingReadsState {
public:
    FailingReadsOf(const std::string& file_name, std::size_t first_bytes) : FailingReadsState(file_name, first_bytes) {
        platform::system_calls().read = read;
    }

private:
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
#endif

}  // namespace corvale::testing
