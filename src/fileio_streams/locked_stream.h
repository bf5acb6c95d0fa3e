// SPDX-License-Identifier: MIT
// Character, line, string and formatted transfers on a shared stream, each
// made under a region lock over the whole file as it stands at the start of
// the call. When the lock stays refused for a minute the call does nothing
// and gives its refusal result (noted at each operation).
#pragma once

#include <cstdint>

#include "fileio/shared_file.h"

namespace corvale {

// The next byte, 0 to 255; -1 at end of file, on an error or when refused.
int locked_getc(FileAccess& access, Stream* stream);

// Writes the low byte of c and returns it (0 to 255); -1 on an error or when
// refused.
int locked_putc(FileAccess& access, int c, Stream* stream);

// Reads at most n - 1 bytes, stopping after a newline (kept), and ends them
// with a NUL. Null when end of file came before any byte, on an error, when
// refused, or when n is below 1 (the buffer could not hold even the NUL).
char* locked_gets(FileAccess& access, char* buffer, std::int16_t n, Stream* stream);

// Writes the string without a newline: non-negative on success; -1 on an
// error or when refused.
int locked_puts(FileAccess& access, const char* string, Stream* stream);

// Writes the formatted arguments: the number of bytes written; -1 on a format
// or write error or when refused.
int locked_printf(FileAccess& access, Stream* stream, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Reads a NUL-terminated string of at most n bytes into buffer, which holds
// n + 1 bytes. A NUL byte, n bytes or the end of the file end it. Returns a
// pointer to the string's terminating NUL; when refused, buffer holding an
// empty string.
char* locked_read_string(FileAccess& access, char* buffer, std::uint16_t n, Stream* stream);

}  // namespace corvale
