// SPDX-License-Identifier: MIT
#include "fileio_streams/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>

namespace corvale {
namespace {

constexpr std::uint8_t ctrl_z = 26;
constexpr std::uint8_t cr = 13;
constexpr std::uint8_t lf = 10;

ReaderSlot* free_slot() {
    for (ReaderSlot& slot : reader_table)
        if (slot.in_use == 0) return &slot;
    return nullptr;
}

// Reads the next chunk of the file into the start of the buffer. A failed
// read leaves the buffer empty and bytes_loaded where it was, so that the
// next call tries the same chunk again. False at the end of the text; a
// read that finds the file shorter than at the open fails with no errno.
IoResult<bool> refill(LineReader* reader) {
    if (reader->bytes_loaded == reader->file_length) return false;
    const std::int32_t chunk = std::min(reader->file_length - reader->bytes_loaded, reader_chunk_size);
    reader->bytes_left = static_cast<std::int16_t>(chunk);
    const IoResult<std::uint16_t> read =
        locked_read(*reader->access, reader->buffer.get(), static_cast<std::uint16_t>(chunk), 1, reader->stream.get());
    if (!read || read.value() != 1) {
        reader->bytes_left = 0;
        return read ? IoError{IoStatus::failed, 0} : read.error();
    }
    reader->next_byte = reader->buffer.get();
    reader->bytes_loaded += chunk;
    return true;
}

// ^Z: the text ends here, for this call and every later one.
void end_text(LineReader* reader) {
    reader->bytes_left = 0;
    reader->bytes_loaded = reader->file_length;
}

void consume(LineReader* reader, std::int16_t count) {
    reader->next_byte += count;
    reader->bytes_left = static_cast<std::int16_t>(reader->bytes_left - count);
}

std::int16_t leading_crs(const LineReader* reader) {
    std::int16_t run = 0;
    while (run < reader->bytes_left && reader->next_byte[run] == cr) ++run;
    return run;
}

// After a consumed CR: a run of CRs that ends in LF is one LF, a CR followed
// by anything else (or by the end of the data) is itself. The run is looked
// along without recursion, so a long run costs neither stack nor rescanning,
// and when it crosses into later chunks its earlier CRs are counted in
// pending_crs rather than pushed back past the start of the new buffer.
int after_cr(LineReader* reader) {
    std::int32_t crs_behind = 0;  // CRs of the run left behind in earlier chunks
    for (;;) {
        const std::int16_t run = leading_crs(reader);
        if (run < reader->bytes_left) {
            if (reader->next_byte[run] == lf) {
                consume(reader, static_cast<std::int16_t>(run + 1));
                return lf;
            }
            // The run's other CRs are all delivered as CRs: count them
            // instead of scanning the run again at each one.
            reader->pending_crs = crs_behind + run;
            consume(reader, run);
            return cr;
        }
        crs_behind += run;
        consume(reader, run);
        // A refill that fails delivers the run as CRs; the next call asks again.
        if (const IoResult<bool> refilled = refill(reader); !refilled || !refilled.value()) {
            reader->pending_crs = crs_behind;
            return cr;
        }
    }
}

void release(LineReader* reader) { delete reader; }  // closes the stream, frees the buffer

}  // namespace

std::array<ReaderSlot, reader_slot_count> reader_table{};

IoResult<LineReader*> reader_open(FileAccess& access, const char* name) {
    constexpr IoError out_of_memory{IoStatus::failed, ENOMEM};
    ReaderSlot* slot = free_slot();
    if (slot == nullptr) return IoError{IoStatus::refused, EMFILE};
    std::unique_ptr<LineReader> reader(new (std::nothrow) LineReader);
    if (!reader) return out_of_memory;
    reader->access = &access;
    IoResult<StreamPtr> opened = shared_open(access, name, OpenMode::read, ShareMode::deny_none);
    if (!opened) return opened.error();
    reader->stream = std::move(opened).value();
    reader->buffer.reset(new (std::nothrow) std::uint8_t[reader_buffer_size]);
    if (!reader->buffer) return out_of_memory;
    const IoResult<std::int64_t> length = reader->stream->length();
    if (!length) return length.error();
    if (length.value() > std::numeric_limits<std::int32_t>::max()) return IoError{IoStatus::failed, EFBIG};
    reader->file_length = static_cast<std::int32_t>(length.value());
    slot->in_use = 1;
    slot->reader = reader.release();
    return slot->reader;
}

void reader_close(LineReader* reader) {
    for (ReaderSlot& slot : reader_table) {
        if (slot.in_use != 0 && slot.reader == reader) {
            slot.in_use = 0;
            break;
        }
    }
    release(reader);
}

void reader_close_all() {
    for (ReaderSlot& slot : reader_table) {
        if (slot.in_use == 0) continue;
        slot.in_use = 0;
        release(slot.reader);
    }
}

IoResult<int> reader_getc(LineReader* reader) {
    if (reader->pending_crs > 0) {
        --reader->pending_crs;
        return int{cr};
    }
    if (reader->bytes_left == 0) {
        const IoResult<bool> refilled = refill(reader);
        if (!refilled) return refilled.error();
        if (!refilled.value()) return reader_end_of_data;
    }
    const std::uint8_t byte = *reader->next_byte;
    if (byte == ctrl_z) {
        end_text(reader);
        return reader_end_of_data;
    }
    consume(reader, 1);
    return byte == cr ? after_cr(reader) : int{byte};
}

IoResult<char*> reader_gets(char* buffer, std::int16_t n, LineReader* reader) {
    if (n < 1) return IoError{IoStatus::failed, EINVAL};
    int stored = 0;
    int c = 0;
    while (stored < n - 1) {
        const IoResult<int> next = reader_getc(reader);
        if (!next) return next.error();
        c = next.value();
        if (c == reader_end_of_data) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == lf) break;
    }
    if (c == reader_end_of_data && stored == 0) return static_cast<char*>(nullptr);
    buffer[stored] = '\0';
    return buffer;
}

}  // namespace corvale
