// SPDX-License-Identifier: MIT
// Reads for the work that goes through the whole of a conference's files (a
// search for copies already posted, a listing, a check of the files): large
// transfers under one shared region lock on the bytes read, not a lock, a
// read and an unlock for each 16- or 239-byte record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bbsdata/record_file.h"

namespace corvale {

// The whole records at the start of a record file, at most most_records of
// them, as one moment shows them.
struct RecordsRead {
    std::vector<std::uint8_t> bytes;
    std::uint16_t record_size = 0;
    std::int32_t count = 0;    // the records read
    std::int32_t in_file = 0;  // the whole records the file held, however many were read
    const std::uint8_t* record(std::int32_t n) const {
        return bytes.data() + static_cast<std::size_t>(n - 1) * record_size;
    }
};
RecordsRead read_records(BoardFileHandle& file, std::uint16_t record_size, std::int32_t in_file,
                         std::int32_t most_records);

template <RecordLayout Layout>
RecordsRead read_records(RecordFile<Layout>& file, std::int32_t most_records) {
    return read_records(file, Layout::size, file.whole_records(), most_records);
}

// Reads scattered over the first length bytes of a file (the text blocks of
// a conference's messages), served from windows of large_transfer bytes
// read with read_region: blocks read in about the order they lie cost one
// transfer for each window, not one for each block.
class WindowedReads {
public:
    WindowedReads(BoardFileHandle& file, std::int64_t length);
    std::int64_t length() const { return length_; }
    // size bytes at position into buffer; false, with nothing read, when they
    // do not lie within the length.
    bool read(std::int64_t position, void* buffer, std::size_t size);

private:
    BoardFileHandle& file_;
    std::int64_t length_;
    std::int64_t window_start_ = 0;
    std::vector<std::uint8_t> window_;
};

}  // namespace corvale
