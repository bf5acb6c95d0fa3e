// SPDX-License-Identifier: MIT
// A reader of a shared text file, character by character or line by line,
// through a large buffer refilled in region-locked chunks, so that a long
// file costs few locks and few reads. CR LF is folded into LF and ^Z ends
// the text. Open readers are registered in a fixed table of slots so that
// all of them can be closed at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "fileio/shared_file.h"

namespace corvale {

inline constexpr std::size_t reader_buffer_size = 32000;
inline constexpr std::int32_t reader_chunk_size = 30720;  // the most one refill reads
inline constexpr std::size_t reader_slot_count = 20;
inline constexpr int reader_end_of_data = -1;

struct LineReader {
    FileAccess* access = nullptr;             // what its opens and locks share
    StreamPtr stream;                         // opened "rb", deny none
    std::unique_ptr<std::uint8_t[]> buffer;   // reader_buffer_size bytes
    const std::uint8_t* next_byte = nullptr;  // the next unread byte
    std::int16_t bytes_left = 0;              // unread bytes from next_byte on
    std::int32_t bytes_loaded = 0;            // file bytes moved into the buffer so far
    std::int32_t file_length = 0;             // the file's length at open: the text ends there
    // CRs of a run that began in an earlier chunk and is known to end in
    // something other than LF: delivered as CRs before the buffer goes on.
    std::int32_t pending_crs = 0;
};

struct ReaderSlot {
    std::int16_t in_use = 0;
    LineReader* reader = nullptr;
};

extern std::array<ReaderSlot, reader_slot_count> reader_table;

// A reader of the file, nothing read yet; refused with EMFILE when every
// slot is in use, failed with ENOMEM when memory runs short, or the open's
// or the length's IoError (missing, refused for a minute, ...).
IoResult<LineReader*> reader_open(FileAccess& access, const char* name);

// Frees the reader's slot, closes its file and releases it.
void reader_close(LineReader* reader);
void reader_close_all();

// The next character, 0 to 255, with CR LF delivered as LF, or
// reader_end_of_data. A refill that fails gives its error and the next call
// tries it again; one that fails after a CR delivers the CR first.
IoResult<int> reader_getc(LineReader* reader);

// The next line, at most n - 1 characters ending after an LF (kept), then a
// NUL: buffer, or null when end of data came before any character. A refill
// that fails gives its error, the characters before it stored but unended.
// An n below 1 fails with EINVAL, nothing read.
IoResult<char*> reader_gets(char* buffer, std::int16_t n, LineReader* reader);

}  // namespace corvale
