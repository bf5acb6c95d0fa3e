#include "platform/text_input.h"

#include <cerrno>
#include <string>

#include "platform/dos_path.h"
#include "platform/system_calls.h"

namespace corvale::platform {
namespace {
constexpr int ctrl_z = 0x1A;
constexpr int carriage_return = '\r';
}  // namespace

std::unique_ptr<TextInput> TextInput::open(const char* dos_name) {
    std::string host;
    if (!resolve_dos_path(dos_name, PathIntent::existing, host)) return nullptr;
    const int fd = system_calls().open(host.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return std::unique_ptr<TextInput>(new TextInput(fd));
}

TextInput::~TextInput() { system_calls().close(fd_); }

bool TextInput::fill() {
    for (;;) {
        const ssize_t n = system_calls().read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        next_ = 0;
        filled_ = n > 0 ? static_cast<std::size_t>(n) : 0;
        return filled_ > 0;
    }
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
    int stored = 0;
    while (stored < n - 1) {
        const int c = get();
        if (c < 0) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[stored] = '\0';
    return stored > 0 ? buffer : nullptr;
}

}  // namespace corvale::platform
