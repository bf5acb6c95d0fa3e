#include "bbsdata/whole_reads.h"

#include <algorithm>
#include <cstring>

namespace corvale {

void read_region(RecordFile& file, std::int32_t position, std::uint32_t length, std::uint8_t* bytes) {
    if (length == 0) return;
    file.attempts(Transfer::read, [&](Stream* stream, bool lock) {
        bool locked = false;
        if (lock && !lock_with_retry(stream, position, length, &locked, platform::LockKind::shared, file.wait_budget()))
            return false;
        bool whole = stream->seek(position, platform::SeekFrom::start);
        for (std::uint32_t done = 0; whole && done < length;) {
            const std::uint32_t transfer = std::min(length - done, whole_read_transfer);
            whole = stream->read(bytes + done, transfer) == transfer;
            done += transfer;
        }
        if (locked) stream->unlock(position, length);
        return whole;
    });
}

// The records read are cut to what the signed 32-bit positions reach.
RecordsRead read_records(RecordFile& file, std::int32_t most_records) {
    RecordsRead read;
    read.record_size = file.record_size();
    read.in_file = file.whole_records();
    const std::int32_t reachable = static_cast<std::int32_t>(INT32_MAX / read.record_size);
    read.count = std::min({read.in_file, std::max(most_records, 0), reachable});
    const std::uint32_t length = static_cast<std::uint32_t>(read.count) * read.record_size;
    read.bytes.resize(length);
    read_region(file, 0, length, read.bytes.data());
    return read;
}

WindowedReads::WindowedReads(RecordFile& file, std::int64_t length)
    : file_(file), length_(std::clamp<std::int64_t>(length, 0, INT32_MAX)) {}

bool WindowedReads::read(std::int64_t position, void* buffer, std::size_t size) {
    if (position < 0 || position > length_ || static_cast<std::int64_t>(size) > length_ - position) return false;
    if (size == 0) return true;
    const std::int64_t end = position + static_cast<std::int64_t>(size);
    if (position < window_start_ || end > window_start_ + static_cast<std::int64_t>(window_.size())) {
        const std::int64_t window_end =
            std::min(length_, position + std::max<std::int64_t>(whole_read_transfer, static_cast<std::int64_t>(size)));
        window_start_ = position;
        window_.resize(static_cast<std::size_t>(window_end - position));
        read_region(file_, static_cast<std::int32_t>(position), static_cast<std::uint32_t>(window_.size()),
                    window_.data());
    }
    std::memcpy(buffer, window_.data() + (position - window_start_), size);
    return true;
}

}  // namespace corvale
