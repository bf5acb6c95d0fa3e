// SPDX-License-Identifier: MIT
#include "fileio_streams/file_copy.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "fileio/shared_file.h"

namespace corvale {
namespace {

using platform::Done;

// One item moved, or the error of the transfer that failed; one that moved
// no item reported no errno.
IoResult<Done> moved_one(const IoResult<std::uint16_t>& items) {
    if (!items) return items.error();
    if (items.value() != 1) return IoError{IoStatus::failed, 0};
    return Done{};
}

// Moves one item of count bytes from source to target under the region locks
// of the two files, one after the other.
IoResult<Done> copy_chunk(FileAccess& access, std::uint8_t* buffer, std::uint16_t count, Stream* source,
                          Stream* target) {
    const IoResult<Done> read = moved_one(locked_read(access, buffer, count, 1, source));
    if (!read) return read;
    return moved_one(locked_write(access, buffer, count, 1, target));
}

IoResult<Done> copy_bytes(FileAccess& access, std::uint8_t* buffer, std::int32_t remaining, Stream* source,
                          Stream* target) {
    for (; remaining >= copy_buffer_size; remaining -= copy_buffer_size)
        if (IoResult<Done> chunk = copy_chunk(access, buffer, copy_buffer_size, source, target); !chunk) return chunk;
    if (remaining == 0) return Done{};
    return copy_chunk(access, buffer, static_cast<std::uint16_t>(remaining), source, target);
}

}  // namespace

IoResult<Done> copy_file(FileAccess& access, const char* source, const char* target) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[copy_buffer_size]);
    if (!buffer) return IoError{IoStatus::failed, ENOMEM};
    IoResult<StreamPtr> from = shared_open(access, source, OpenMode::read, ShareMode::deny_write);
    if (!from) return from.error();
    const IoResult<platform::DosStamp> stamp = from.value()->get_stamp();
    IoResult<StreamPtr> to = shared_open(access, target, OpenMode::replace, ShareMode::deny_write);
    if (!to) return to.error();
    // The failure path: nothing known to copy.
    const IoResult<std::int64_t> length = from.value()->length();
    if (!length) return length.error();
    if (length.value() > INT32_MAX) return IoError{IoStatus::failed, EFBIG};
    const IoResult<Done> copied = copy_bytes(access, buffer.get(), static_cast<std::int32_t>(length.value()),
                                             from.value().get(), to.value().get());
    if (!copied) return copied;
    // The target is unbuffered, so every byte is already written and nothing
    // after this changes its date and time again.
    if (!stamp) return stamp.error();
    return to.value()->set_stamp(stamp.value());
}

char* join_path(char* out, std::size_t out_size, const char* dir, const char* name) {
    const std::size_t dir_length = std::strlen(dir);
    const bool separator = dir_length == 0 || dir[dir_length - 1] != '\\';
    const std::size_t name_length = std::strlen(name);
    const std::size_t needed = dir_length + (separator ? 1 : 0) + name_length + 1;
    if (needed > out_size) {
        if (out_size > 0) out[0] = '\0';
        return out;
    }
    char* end = out;
    std::memcpy(end, dir, dir_length);
    end += dir_length;
    if (separator) *end++ = '\\';
    std::memcpy(end, name, name_length);
    end[name_length] = '\0';
    return out;
}

}  // namespace corvale
