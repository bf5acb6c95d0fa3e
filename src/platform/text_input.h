// SPDX-License-Identifier: MIT
// Text-mode input for the job, names and message files: carriage returns are
// dropped and a Ctrl-Z byte ends the file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/io_result.h"

namespace corvale::platform {

class TextInput {
public:
    // The error says why the file cannot be opened.
    static IoResult<std::unique_ptr<TextInput>> open(const char* dos_name);
    // Reads the given bytes as if they were a file's.
    static std::unique_ptr<TextInput> from_bytes(std::string bytes);

    ~TextInput();
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;

    // Drops the UTF-8 byte-order mark (EF BB BF) that the input begins
    // with, if it has one; to be called before anything is read. True when
    // it had one.
    bool skip_byte_order_mark();

    // The next character, or -1 at the end (which also sets at_end()).
    int get();
    // Gives back the last character read (one character of push-back).
    void unget(int c);

    // Skips white space, then stores at most width characters of the next
    // word and a NUL into out (out holds width + 1 bytes). Returns the number
    // of characters stored, or -1 when no word could be read. What is left
    // of a longer word stays in the input.
    [[nodiscard]] int read_word(char* out, std::size_t width);
    // True when the next character continues the word just read.
    bool word_continues();
    // Skips the rest of the current word.
    void skip_word();
    // Skips white space.
    void skip_space();

    // Reads at most n - 1 characters, up to and including a line feed, and a
    // NUL. Null when nothing could be read.
    char* read_line(char* buffer, int n);

    // True once a read has met the end of the file, or failed.
    bool at_end() const { return at_end_; }
    // True when a read failed: what was read is not the whole file, and the
    // input ends where the failure came.
    bool failed() const { return failed_ != 0; }
    // The errno of the read that failed, or 0.
    int read_error() const { return failed_; }

private:
    explicit TextInput(int fd) : fd_(fd) {}
    bool fill();
    // One read of the file into buffer_, each host's own: the bytes it
    // brought, or 0 at the end and where it failed, whose errno it keeps in
    // failed_ unless an earlier failure is there.
    std::size_t read_file();
    int fd_;  // -1 when the bytes are in memory_
    std::string memory_;
    std::size_t memory_next_ = 0;
    bool at_end_ = false;
    int failed_ = 0;  // the errno of the read that failed
    int pushed_back_ = -1;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    std::size_t length_at_open_ = 0;
    std::size_t bytes_read_ = 0;
    // Large enough for the longest message file in one read.
    unsigned char buffer_[65536];
};

// White space as the C library's isspace knows it in the C locale.
inline bool is_white_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace corvale::platform
