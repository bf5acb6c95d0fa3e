// SPDX-License-Identifier: MIT
#include "platform/text_input.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace {

using corvale::platform::TextInput;

std::string write_temp(const std::string& bytes) {
    char pattern[] = "/tmp/corvale-text-XXXXXX";
    const int fd = mkstemp(pattern);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return pattern;
}

std::string read_all_lines(const std::string& bytes, int n) {
    const std::string path = write_temp(bytes);
    auto input = TextInput::open(path.c_str()).value_or(nullptr);
    std::string out;
    char line[300];
    while (input->read_line(line, n) != nullptr) out += std::string("[") + line + "]";
    std::filesystem::remove(path);
    return out;
}

TEST(TextInputTest, LinesDropCarriageReturnsAndEndAtCtrlZ) {
    struct Case {
        std::string bytes;
        int n;
        std::string lines;
    } cases[] = {
        {"ab\r\ncd\n", 256, "[ab\n][cd\n]"},
        {"ab\r\ncd", 256, "[ab\n][cd]"},
        {"ab\x1a"
         "cd\n",
         256, "[ab]"},
        {"abcdefg\n", 5, "[abcd][efg\n]"},
        {"", 256, ""},
        {"a\r\rb\n", 256, "[ab\n]"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_all_lines(c.bytes, c.n), c.lines) << c.bytes;
}

TEST(TextInputTest, WordsSkipWhiteSpaceAndStopAtWidth) {
    const std::string path = write_temp("  first\r\n\tsecond-long-word third");
    auto input = TextInput::open(path.c_str()).value_or(nullptr);
    char word[8];
    EXPECT_EQ(input->read_word(word, 7), 5);
    EXPECT_STREQ(word, "first");
    EXPECT_FALSE(input->word_continues());
    EXPECT_EQ(input->read_word(word, 7), 7);
    EXPECT_STREQ(word, "second-");
    EXPECT_TRUE(input->word_continues());
    input->skip_word();
    EXPECT_EQ(input->read_word(word, 7), 5);
    EXPECT_STREQ(word, "third");
    EXPECT_EQ(input->read_word(word, 7), -1);
    EXPECT_TRUE(input->at_end());
    std::filesystem::remove(path);
}

// A directory opens on this system but reads as nothing: taken as a text
// file it would pass for an empty message or names file. A FIFO would block
// the run waiting for a writer, a device swallow or invent the text.
TEST(TextInputTest, OnlyARegularFileOpens) {
    const corvale::testing::TempDir scratch;
    const std::string dir = scratch.path();
    const std::string fifo = dir + "/MSG.TXT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name :
         {std::string("/tmp/corvale-no-such-file-here"), dir, dir + "/", fifo, std::string("/dev/zero")})
        EXPECT_FALSE(TextInput::open(name.c_str())) << name;
    const auto missing = TextInput::open("/tmp/corvale-no-such-file-here");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, corvale::platform::IoStatus::not_found);
    EXPECT_EQ(missing.error().error, ENOENT);
    const auto directory = TextInput::open(dir.c_str());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().status, corvale::platform::IoStatus::not_a_file);
    EXPECT_EQ(directory.error().error, EISDIR);
}

// Reads of the file: the first moves its first line (11 bytes), every
// later one fails with EIO.
int reads_made = 0;
ssize_t line_then_failing_read(int fd, void* buffer, size_t count) {
    if (reads_made++ == 0) return corvale::platform::real_system_calls().read(fd, buffer, std::min<size_t>(count, 11));
    errno = EIO;
    return -1;
}

// A read that fails is no end of the file: the input ends where the failure
// came and says that it failed, so that no caller takes what came before for
// the whole file.
TEST(TextInputTest, FailedReadIsNoEndOfTheFile) {
    const std::string path = write_temp("john smith\njane doe\n");
    {
        corvale::platform::SystemCallsGuard guard;
        corvale::platform::system_calls().read = line_then_failing_read;
        reads_made = 0;
        auto input = TextInput::open(path.c_str()).value_or(nullptr);
        char line[64];
        ASSERT_NE(input->read_line(line, sizeof line), nullptr);
        EXPECT_STREQ(line, "john smith\n");
        EXPECT_EQ(input->read_line(line, sizeof line), nullptr);
        EXPECT_TRUE(input->at_end());
        EXPECT_TRUE(input->failed());
        EXPECT_EQ(input->read_error(), EIO) << "the reason is the failed read's, not whatever errno holds later";
    }
    auto input = TextInput::open(path.c_str()).value_or(nullptr);
    char line[64];
    while (input->read_line(line, sizeof line) != nullptr) {}
    EXPECT_TRUE(input->at_end());
    EXPECT_FALSE(input->failed()) << "the end of a file read whole";
    EXPECT_EQ(input->read_error(), 0);
    std::filesystem::remove(path);
}

// An open or a read that a signal interrupted is made again at once.
TEST(TextInputTest, InterruptedOpenAndReadAreMadeAgain) {
    const std::string path = write_temp("Hello\n");
    corvale::platform::SystemCallsGuard guard;
    static bool open_interrupted, read_interrupted;
    open_interrupted = read_interrupted = false;
    corvale::platform::system_calls().open = [](const char* name, int flags, mode_t mode) {
        if (!open_interrupted) {
            open_interrupted = true;
            errno = EINTR;
            return -1;
        }
        return corvale::platform::real_system_calls().open(name, flags, mode);
    };
    corvale::platform::system_calls().read = [](int fd, void* buffer, size_t count) -> ssize_t {
        if (!read_interrupted) {
            read_interrupted = true;
            errno = EINTR;
            return -1;
        }
        return corvale::platform::real_system_calls().read(fd, buffer, count);
    };
    auto input = TextInput::open(path.c_str()).value_or(nullptr);
    ASSERT_NE(input, nullptr);
    char line[64];
    ASSERT_NE(input->read_line(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "Hello\n");
    EXPECT_FALSE(input->failed());
    std::filesystem::remove(path);
}

}  // namespace
