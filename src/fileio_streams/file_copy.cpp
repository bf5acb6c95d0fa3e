// SPDX-License-Identifier: MIT
#include "fileio_streams/file_copy.h"

#include <cstring>
#include <memory>
#include <new>

#include "fileio/shared_file.h"

namespace corvale {
namespace {

// Moves one item of count bytes from source to target under the region locks
// of the two files, one after the other.
bool copy_chunk(FileAccess& access, std::uint8_t* buffer, std::uint16_t count, Stream* source, Stream* target) {
    return locked_read(access, buffer, count, 1, source).value_or(0) == 1 &&
           locked_write(access, buffer, count, 1, target).value_or(0) == 1;
}

bool copy_bytes(FileAccess& access, std::uint8_t* buffer, std::int32_t remaining, Stream* source, Stream* target) {
    for (; remaining >= copy_buffer_size; remaining -= copy_buffer_size)
        if (!copy_chunk(access, buffer, copy_buffer_size, source, target)) return false;
    return remaining == 0 || copy_chunk(access, buffer, static_cast<std::uint16_t>(remaining), source, target);
}

}  // namespace

void copy_file(FileAccess& access, const char* source, const char* target) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[copy_buffer_size]);
    if (!buffer) return;
    StreamPtr from = shared_open(access, source, OpenMode::read, ShareMode::deny_write).value_or(nullptr);
    if (!from) return;
    const IoResult<platform::DosStamp> stamp = from->get_stamp();
    StreamPtr to = shared_open(access, target, OpenMode::replace, ShareMode::deny_write).value_or(nullptr);
    if (!to) return;
    const std::int64_t length = from->length().value_or(-1);
    if (length < 0 || length > INT32_MAX) return;  // the failure path: nothing known to copy
    if (!copy_bytes(access, buffer.get(), static_cast<std::int32_t>(length), from.get(), to.get())) return;
    // The target is unbuffered, so every byte is already written and nothing
    // after this changes its date and time again.
    if (stamp) (void)to->set_stamp(stamp.value());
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
