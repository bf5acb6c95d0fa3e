// SPDX-License-Identifier: MIT
#include "bbsdata/whole_reads.h"

#include <algorithm>
#include <cstring>

namespace corvale {

// The records read are cut to what the signed 32-bit positions reach.
RecordsRead read_records(BoardFileHandle& file, std::uint16_t record_size, std::int32_t in_file,
                         std::int32_t most_records) {
    RecordsRead read;
    read.record_size = record_size;
    read.in_file = in_file;
    // For 239-byte records this is 8,985,287, which end at byte 2,147,483,593. record_size must
    // not be zero.
    const std::int32_t reachable = static_cast<std::int32_t>(INT32_MAX / read.record_size);
    // A negative most_records reads nothing. in_file keeps the full count, so a caller can tell
    // when the read was cut.
    read.count = std::min({read.in_file, std::max(most_records, 0), reachable});
    const std::uint32_t length = static_cast<std::uint32_t>(read.count) * read.record_size;
    read.bytes.resize(length);
    file.read_region(0, read.bytes);
    return read;
}

WindowedReads::WindowedReads(BoardFileHandle& file, std::int64_t length)
    : file_(file), length_(std::clamp<std::int64_t>(length, 0, INT32_MAX)) {}

bool WindowedReads::read(std::int64_t position, void* buffer, std::size_t size) {
    // Comparing with what is left avoids adding position and size: at 90 of 100 bytes, a size of
    // 11 exceeds the 10 left.
    if (position < 0 || position > length_ || static_cast<std::int64_t>(size) > length_ - position) return false;
    if (size == 0) return true;
    const std::int64_t end = position + static_cast<std::int64_t>(size);
    // A block not wholly inside the window starts a new one at its own position, so reading
    // backwards reloads. A block longer than large_transfer widens the window to fit.
    if (position < window_start_ || end > window_start_ + static_cast<std::int64_t>(window_.size())) {
        const std::int64_t window_end =
            std::min(length_, position + std::max<std::int64_t>(large_transfer, static_cast<std::int64_t>(size)));
        window_start_ = position;
        window_.resize(static_cast<std::size_t>(window_end - position));
        file_.read_region(static_cast<std::int32_t>(position), window_);
    }
    std::memcpy(buffer, window_.data() + (position - window_start_), size);
    return true;
}

}  // namespace corvale
