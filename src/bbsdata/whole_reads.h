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

// The largest single transfer of these reads.
inline constexpr std::uint32_t whole_read_transfer = 1u << 20;

// length bytes at position, read in transfers of up to whole_read_transfer
// under one shared lock on exactly those bytes, which keeps writers out for
// the moment of the read. An attempt that fails (a lock refused throughout
// its minute, a failed or short read) is tried again as any transfer of the
// file is; one that keeps failing ends the run with the file's read error.
// The region lies within the signed 32-bit positions of board files.
void read_region(RecordFile& file, std::int32_t position, std::uint32_t length, std::uint8_t* bytes);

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
RecordsRead read_records(RecordFile& file, std::int32_t most_records);

// Reads scattered over the first length bytes of a file (the text blocks of
// a conference's messages), served from windows of whole_read_transfer bytes
// read with read_region: blocks read in about the order they lie cost one
// transfer for each window, not one for each block.
class WindowedReads {
public:
    WindowedReads(RecordFile& file, std::int64_t length);
    std::int64_t length() const { return length_; }
    // size bytes at position into buffer; false, with nothing read, when they
    // do not lie within the length.
    bool read(std::int64_t position, void* buffer, std::size_t size);

private:
    RecordFile& file_;
    std::int64_t length_;
    std::int64_t window_start_ = 0;
    std::vector<std::uint8_t> window_;
};

}  // namespace corvale
