// SPDX-License-Identifier: MIT
#include "fileio_streams/locked_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace corvale {
namespace {

constexpr int end_of_file = -1;

// The region [0, L) of one call, L being the file's length when the call
// starts. The unlock uses the same L even when the call made the file grow.
class WholeFileLock {
public:
    WholeFileLock(FileAccess& access, Stream* stream) : stream_(stream) {
        const std::int64_t length = stream->length().value_or(-1);
        if (length < 0) return;  // a file whose length is unknown cannot be locked
        length_ = static_cast<std::uint32_t>(
            length > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max() : length);
        const IoResult<bool> locked = lock_with_retry(access, stream, 0, length_);
        held_ = locked.ok();
        locked_ = held_ && locked.value();
    }
    ~WholeFileLock() {
        // An unlock that fails leaves the region to the close, which lets it go.
        if (locked_) static_cast<void>(stream_->unlock(0, length_));
    }
    WholeFileLock(const WholeFileLock&) = delete;
    WholeFileLock& operator=(const WholeFileLock&) = delete;

    // False when the lock stayed refused: the call must leave the file alone.
    bool held() const { return held_; }

private:
    Stream* stream_;
    std::uint32_t length_ = 0;
    bool locked_ = false;
    bool held_ = false;
};

int read_byte(Stream* stream) {
    unsigned char byte = 0;
    return stream->read(&byte, 1).value_or(0) == 1 ? byte : end_of_file;
}

bool write_all(Stream* stream, const void* bytes, std::size_t count) {
    return stream->write(bytes, count).value_or(0) == count;
}

bool format_text(std::string& text, const char* format, std::va_list arguments) {
    std::va_list sizing;
    va_copy(sizing, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length < 0) return false;
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return true;
}

}  // namespace

int locked_getc(FileAccess& access, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return end_of_file;
    return read_byte(stream);
}

int locked_putc(FileAccess& access, int c, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return end_of_file;
    const auto byte = static_cast<unsigned char>(c);
    return write_all(stream, &byte, 1) ? byte : end_of_file;
}

char* locked_gets(FileAccess& access, char* buffer, std::int16_t n, Stream* stream) {
    if (n < 1) return nullptr;
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return nullptr;
    int stored = 0;
    while (stored < n - 1) {
        const int c = read_byte(stream);
        if (c == end_of_file) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (stored == 0 && n > 1) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

int locked_puts(FileAccess& access, const char* string, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return end_of_file;
    return write_all(stream, string, std::strlen(string)) ? 0 : end_of_file;
}

int locked_printf(FileAccess& access, Stream* stream, const char* format, ...) {
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    const bool formatted = format_text(text, format, arguments);
    va_end(arguments);
    if (!formatted) return end_of_file;
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return end_of_file;
    return write_all(stream, text.data(), text.size()) ? static_cast<int>(text.size()) : end_of_file;
}

char* locked_read_string(FileAccess& access, char* buffer, std::uint16_t n, Stream* stream) {
    buffer[0] = '\0';
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return buffer;
    std::size_t stored = 0;
    while (stored < n) {
        // End of file before the NUL ends the string as it stands: the
        // end-of-file result is no character to store.
        const int c = read_byte(stream);
        if (c == end_of_file || c == '\0') break;
        buffer[stored++] = static_cast<char>(c);
        buffer[stored] = '\0';
    }
    return buffer + stored;
}

}  // namespace corvale
