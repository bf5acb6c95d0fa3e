// SPDX-License-Identifier: MIT
// Character, line, string and formatted transfers on a shared stream, each
// made under a region lock over the whole file as it stands at the start of
// the call. When the lock stays refused for a minute the call does nothing
// and gives the refusal's IoError; a transfer that fails gives the IoError
// of its read or write, with the errno of the call that failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileio/shared_file.h"

namespace corvale {

// What locked_getc gives at end of file.
inline constexpr int stream_end_of_file = -1;

// The next byte, 0 to 255, or stream_end_of_file.
IoResult<int> locked_getc(FileAccess& access, Stream* stream);

// Writes the low byte of c and gives it (0 to 255).
IoResult<std::uint8_t> locked_putc(FileAccess& access, int c, Stream* stream);

// Reads at most n - 1 bytes, stopping after a newline (kept), and ends them
// with a NUL: buffer, or null when end of file came before any byte. A read
// that fails gives its error, with the bytes before it in buffer unended.
// An n below 1 (the buffer could not hold even the NUL) fails with EINVAL,
// nothing read.
IoResult<char*> locked_gets(FileAccess& access, char* buffer, std::int16_t n, Stream* stream);

// Writes the string without a newline.
IoResult<platform::Done> locked_puts(FileAccess& access, const char* string, Stream* stream);

// Writes the formatted arguments: the number of bytes written. A format that
// cannot be formatted fails with the formatter's errno, nothing locked.
IoResult<std::size_t> locked_printf(FileAccess& access, Stream* stream, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reads a NUL-terminated string of at most n bytes into buffer, which holds
// n + 1 bytes. A NUL byte, n bytes or the end of the file end it. Gives a
// pointer to the string's terminating NUL. When refused or when a read fails,
// buffer holds the string read so far, ended, and the call gives the error.
IoResult<char*> locked_read_string(FileAccess& access, char* buffer, std::uint16_t n, Stream* stream);

}  // namespace corvale
