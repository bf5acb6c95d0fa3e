// SPDX-License-Identifier: MIT
// Two small file utilities of the shared-file layer: a copier that moves a
// file in large region-locked chunks and keeps its date and time on the copy,
// and the joining of a directory and a file name with a backslash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/io_result.h"

namespace corvale {

class FileAccess;

inline constexpr std::uint16_t copy_buffer_size = 61440;  // 60 x 1,024

// Copies source into target (created or truncated), both opened deny-write,
// then gives the target the source's DOS date and time. A copy that fails
// midway leaves the target with the bytes written so far and the date and
// time of its last write, and gives the IoError of the call that failed (one
// with no errno where the source ended early or a write fell short); one
// whose date and time cannot be had or set gives that error, its bytes
// copied. Memory short for the buffer fails with ENOMEM, nothing opened.
platform::IoResult<platform::Done> copy_file(FileAccess& access, const char* source, const char* target);

// Writes dir, a backslash unless dir already ends in one, and name into out,
// a buffer of out_size bytes, and returns out. When the joined path and its
// NUL do not fit, out receives an empty string instead (nothing at all when
// out_size is 0).
char* join_path(char* out, std::size_t out_size, const char* dir, const char* name);

}  // namespace corvale
