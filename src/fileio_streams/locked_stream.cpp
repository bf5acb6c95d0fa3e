// SPDX-License-Identifier: MIT
#include "fileio_streams/locked_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace corvale {
namespace {

using platform::Done;

// The region [0, L) of one call, L being the file's length when the call
// starts. The unlock uses the same L even when the call made the file grow.
class WholeFileLock {
public:
    WholeFileLock(FileAccess& access, Stream* stream) : stream_(stream) {
        const IoResult<std::int64_t> length = stream->length();
        if (!length) {  // a file whose length is unknown cannot be locked
            refusal_ = length.error();
            return;
        }
        length_ = static_cast<std::uint32_t>(
            std::min<std::int64_t>(length.value(), std::numeric_limits<std::int32_t>::max()));
        const IoResult<bool> locked = lock_with_retry(access, stream, 0, length_);
        if (!locked) {
            refusal_ = locked.error();
            return;
        }
        held_ = true;
        locked_ = locked.value();
    }
    ~WholeFileLock() {
        // An unlock that fails leaves the region to the close, which lets it go.
        if (locked_) static_cast<void>(stream_->unlock(0, length_));
    }
    WholeFileLock(const WholeFileLock&) = delete;
    WholeFileLock& operator=(const WholeFileLock&) = delete;

    // False when the lock stayed refused: the call must leave the file alone.
    bool held() const { return held_; }
    // Only when !held().
    const IoError& refusal() const { return refusal_; }

private:
    Stream* stream_;
    std::uint32_t length_ = 0;
    bool locked_ = false;
    bool held_ = false;
    IoError refusal_;
};

// The byte read, or stream_end_of_file.
IoResult<int> read_byte(Stream* stream) {
    unsigned char byte = 0;
    const IoResult<std::size_t> moved = stream->read(&byte, 1);
    if (!moved) return moved.error();
    return moved.value() == 1 ? int{byte} : stream_end_of_file;
}

// A write that moves fewer bytes than asked fails with no errno: no call
// reported one.
IoResult<Done> write_all(Stream* stream, const void* bytes, std::size_t count) {
    const IoResult<std::size_t> moved = stream->write(bytes, count);
    if (!moved) return moved.error();
    if (moved.value() != count) return IoError{IoStatus::failed, 0};
    return platform::Done{};
}

IoResult<std::string> format_text(const char* format, std::va_list arguments) {
    std::va_list sizing;
    va_copy(sizing, arguments);
    errno = 0;
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    const int error = errno;
    va_end(sizing);
    if (length < 0) return IoError{IoStatus::failed, error != 0 ? error : EINVAL};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

}  // namespace

IoResult<int> locked_getc(FileAccess& access, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    return read_byte(stream);
}

IoResult<std::uint8_t> locked_putc(FileAccess& access, int c, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    const auto byte = static_cast<std::uint8_t>(c);
    const IoResult<Done> written = write_all(stream, &byte, 1);
    if (!written) return written.error();
    return byte;
}

IoResult<char*> locked_gets(FileAccess& access, char* buffer, std::int16_t n, Stream* stream) {
    if (n < 1) return IoError{IoStatus::failed, EINVAL};
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    int stored = 0;
    while (stored < n - 1) {
        const IoResult<int> c = read_byte(stream);
        if (!c) return c.error();
        if (c.value() == stream_end_of_file) break;
        buffer[stored++] = static_cast<char>(c.value());
        if (c.value() == '\n') break;
    }
    if (stored == 0 && n > 1) return static_cast<char*>(nullptr);
    buffer[stored] = '\0';
    return buffer;
}

IoResult<Done> locked_puts(FileAccess& access, const char* string, Stream* stream) {
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    return write_all(stream, string, std::strlen(string));
}

IoResult<std::size_t> locked_printf(FileAccess& access, Stream* stream, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const IoResult<std::string> text = format_text(format, arguments);
    va_end(arguments);
    if (!text) return text.error();
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    const IoResult<Done> written = write_all(stream, text.value().data(), text.value().size());
    if (!written) return written.error();
    return text.value().size();
}

IoResult<char*> locked_read_string(FileAccess& access, char* buffer, std::uint16_t n, Stream* stream) {
    buffer[0] = '\0';
    const WholeFileLock lock(access, stream);
    if (!lock.held()) return lock.refusal();
    std::size_t stored = 0;
    while (stored < n) {
        // End of file before the NUL ends the string as it stands: the
        // end-of-file result is no character to store.
        const IoResult<int> c = read_byte(stream);
        if (!c) return c.error();
        if (c.value() == stream_end_of_file || c.value() == '\0') break;
        buffer[stored++] = static_cast<char>(c.value());
        buffer[stored] = '\0';
    }
    return buffer + stored;
}

}  // namespace corvale
