// SPDX-License-Identifier: MIT
// The reading of text that every system shares, from memory or from a
// file's buffer; the file's opening and each read of it are each system's
// own (text_input_file.cpp).
#include "platform/text_input.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvale::platform {
namespace {
constexpr int ctrl_z = 0x1A;
constexpr int carriage_return = '\r';

// Bytes before the first c among the first length at bytes, or length.
std::size_t span_before(const unsigned char* bytes, std::size_t length, int c) {
    const void* found = std::memchr(bytes, c, length);
    return found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes) : length;
}
}  // namespace

std::unique_ptr<TextInput> TextInput::from_bytes(std::string bytes) {
    std::unique_ptr<TextInput> input(new TextInput(-1));
    input->memory_ = std::move(bytes);
    return input;
}

bool TextInput::fill() {
    next_ = 0;
    if (fd_ < 0) {
        filled_ = std::min(sizeof buffer_, memory_.size() - memory_next_);
        std::memcpy(buffer_, memory_.data() + memory_next_, filled_);
        memory_next_ += filled_;
        return filled_ > 0;
    }
    // A file read to the length its open found needs no read to learn that
    // it ends (a length of 0 says nothing: some files tell none).
    if (length_at_open_ > 0 && bytes_read_ >= length_at_open_) {
        filled_ = 0;
        return false;
    }
    filled_ = read_file();
    bytes_read_ += filled_;
    return filled_ > 0;
}

bool TextInput::skip_byte_order_mark() {
    static constexpr unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    if (bytes_read_ > 0 || memory_next_ > 0 || pushed_back_ >= 0 || at_end_) return false;
    if (!fill()) return false;
    // A file's first read brings its first bytes whole.
    if (filled_ < sizeof mark || std::memcmp(buffer_, mark, sizeof mark) != 0) return false;
    next_ = sizeof mark;
    return true;
}

int TextInput::get() {
    if (pushed_back_ >= 0) {
        const int c = pushed_back_;
        pushed_back_ = -1;
        return c;
    }
    for (;;) {
        if (at_end_) return -1;
        if (next_ == filled_ && !fill()) {
            at_end_ = true;
            return -1;
        }
        const int c = buffer_[next_++];
        if (c == carriage_return) continue;  // text mode drops carriage returns
        if (c == ctrl_z) {                   // and ends the file at a Ctrl-Z
            at_end_ = true;
            return -1;
        }
        return c;
    }
}

void TextInput::unget(int c) {
    if (c >= 0) pushed_back_ = c;
}

void TextInput::skip_space() {
    int c;
    do {
        c = get();
    } while (is_white_space(c));
    unget(c);
}

int TextInput::read_word(char* out, std::size_t width) {
    skip_space();
    std::size_t stored = 0;
    int c = get();
    if (c < 0) {
        out[0] = '\0';
        return -1;
    }
    while (c >= 0 && !is_white_space(c) && stored < width) {
        out[stored++] = static_cast<char>(c);
        c = get();
    }
    unget(c);
    out[stored] = '\0';
    return static_cast<int>(stored);
}

bool TextInput::word_continues() {
    const int c = get();
    unget(c);
    return c >= 0 && !is_white_space(c);
}

void TextInput::skip_word() {
    int c;
    do {
        c = get();
    } while (c >= 0 && !is_white_space(c));
    unget(c);
}

char* TextInput::read_line(char* buffer, int n) {
    if (n <= 0) return nullptr;
    const std::size_t room = static_cast<std::size_t>(n - 1);
    std::size_t stored = 0;
    bool line_ended = false;
    while (stored < room && !line_ended) {
        // Buffered characters that need no text-mode handling are copied
        // as one run: a message file is read afresh for every copy, so this
        // carries most of a long message's reading.
        if (pushed_back_ < 0 && !at_end_) {
            const unsigned char* from = buffer_ + next_;
            std::size_t run = std::min(filled_ - next_, room - stored);
            run = std::min(run, span_before(from, run, carriage_return));
            run = std::min(run, span_before(from, run, ctrl_z));
            const std::size_t to_line_feed = span_before(from, run, '\n');
            if (to_line_feed < run) {
                run = to_line_feed + 1;
                line_ended = true;
            }
            std::memcpy(buffer + stored, from, run);
            stored += run;
            next_ += run;
        }
        if (stored == room || line_ended) break;
        // A carriage return, a Ctrl-Z, a pushed-back character or a refill.
        const int c = get();
        if (c < 0) break;
        buffer[stored++] = static_cast<char>(c);
        line_ended = c == '\n';
    }
    buffer[stored] = '\0';
    return stored > 0 ? buffer : nullptr;
}

}  // namespace corvale::platform
