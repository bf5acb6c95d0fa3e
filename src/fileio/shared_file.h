// Share-aware open with its one-minute retry, and region-locked block
// transfers: the layer through which every board file is opened and every
// record of it read or written.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/board_file.h"

namespace corvale {

using Stream = platform::BoardFile;
using StreamPtr = std::unique_ptr<Stream>;

// Sharing modes, as they stand in the sharing field of the DOS open mode.
inline constexpr int share_deny_none = 64;   // 40h
inline constexpr int share_deny_write = 32;  // 20h

// The one-minute retry: at most 60 attempts, 1,000 ms after each refused one.
inline constexpr int retry_attempts = 60;
inline constexpr unsigned retry_wait_ms = 1000;

// Non-zero once detect_share has found region locking: transfers lock.
extern std::int16_t share_installed;

std::int16_t detect_share();

// Null after 60 refused attempts, or at once when the file or a directory on
// its path does not exist. Otherwise an open stream at the start of the file.
// When given, *missing tells whether a null result meant the file or a
// directory on its path does not exist.
StreamPtr shared_open(const char* name, const char* mode, int share, bool* missing = nullptr);

// Transfer count items of size bytes at the stream's position under a region
// lock on exactly those bytes (while share_installed is set). The result is
// the number of whole items moved; 0 with nothing moved when the lock was
// refused for a minute.
std::uint16_t locked_read(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream);
std::uint16_t locked_write(const void* buffer, std::uint16_t size, std::uint16_t count,
                           Stream* stream);

// Takes a region lock under the one-minute retry. True when the region is
// locked or needs no lock (share_installed 0, a zero length, or a file system
// without byte-range locks: then *locked is false). False after 60 refusals.
bool lock_with_retry(Stream* stream, std::int32_t offset, std::uint32_t length, bool* locked);

}  // namespace corvale
