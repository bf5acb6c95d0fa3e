#include "fileio/shared_file.h"

#include "platform/clock.h"

namespace corvale {
namespace {

platform::ShareMode platform_share(int share) {
    return share == share_deny_write ? platform::ShareMode::deny_write : platform::ShareMode::deny_none;
}

std::size_t read_bytes(Stream* stream, void* buffer, std::size_t count) {
    return stream->read(buffer, count);
}

std::size_t write_bytes(Stream* stream, void* buffer, std::size_t count) {
    return stream->write(buffer, count);
}

// The shared steps of a locked transfer: lock exactly the bytes at the
// stream's position, move them, unlock the same region.
std::uint16_t locked_transfer(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream,
                              std::size_t (*move)(Stream*, void*, std::size_t)) {
    const std::int64_t position = stream->tell();
    const std::uint32_t length = std::uint32_t{size} * count;
    if (length == 0) return 0;
    bool locked = false;
    if (!lock_with_retry(stream, static_cast<std::int32_t>(position), length, &locked)) return 0;
    const std::size_t moved = move(stream, buffer, length);
    if (locked) stream->unlock(static_cast<std::int32_t>(position), length);
    return static_cast<std::uint16_t>(moved / size);
}

}  // namespace

std::int16_t share_installed = 0;

std::int16_t detect_share() {
    share_installed = platform::share_installation_check() == 0xFF ? 1 : 0;
    return share_installed;
}

StreamPtr shared_open(const char* name, const char* mode, int share, bool* missing) {
    if (missing != nullptr) *missing = false;
    for (int attempt = 1; attempt <= retry_attempts; ++attempt) {
        platform::OpenStatus status;
        StreamPtr stream = platform::BoardFile::open(name, mode, platform_share(share), status);
        if (stream) return stream;
        if (status == platform::OpenStatus::not_found) {
            if (missing != nullptr) *missing = true;
            return nullptr;
        }
        platform::wait_ms(retry_wait_ms);
    }
    return nullptr;
}

bool lock_with_retry(Stream* stream, std::int32_t offset, std::uint32_t length, bool* locked) {
    *locked = false;
    if (share_installed == 0 || length == 0) return true;
    for (int attempt = 1; attempt <= retry_attempts; ++attempt) {
        switch (stream->lock(offset, length)) {
            case platform::LockStatus::locked:
                *locked = true;
                return true;
            case platform::LockStatus::unsupported:
                return true;  // as without SHARE: the transfer goes ahead unlocked
            case platform::LockStatus::refused:
                platform::wait_ms(retry_wait_ms);
                break;
        }
    }
    return false;
}

std::uint16_t locked_read(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream) {
    return locked_transfer(buffer, size, count, stream, read_bytes);
}

std::uint16_t locked_write(const void* buffer, std::uint16_t size, std::uint16_t count,
                           Stream* stream) {
    // The write path never changes the buffer; the cast lets both share one body.
    return locked_transfer(const_cast<void*>(buffer), size, count, stream, write_bytes);
}

}  // namespace corvale
