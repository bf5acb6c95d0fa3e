#include "fileio/shared_file.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/signals.h"

namespace corvale {
namespace {

platform::ShareMode platform_share(int share) {
    return share == share_deny_write ? platform::ShareMode::deny_write : platform::ShareMode::deny_none;
}

// The waits of one retry: short at first, doubling up to their longest, each
// drawn between half its length and its length; the last is cut to what is
// left of the minute, so that a retry that gives up has waited exactly one
// minute (or what was left of the shared budget).
class RetryWaits {
public:
    explicit RetryWaits(WaitBudget* shared) : shared_(shared) {}

    // Waits before the next attempt; false when no attempt is left. A stop
    // signal ends the wait when no copy is being written.
    bool wait() {
        platform::stop_if_requested();
        const unsigned left = shared_ != nullptr ? std::min(minute_.left(), shared_->left()) : minute_.left();
        if (left == 0) return false;
        const unsigned wait = std::min(jittered(next_), left);
        platform::wait_us(wait);
        minute_.spend(wait);
        if (shared_ != nullptr) shared_->spend(wait);
        next_ = std::min(next_ * 2, longest_retry_wait_us);
        return wait < left;
    }

private:
    static unsigned jittered(unsigned wait) {
        if (wait < 2) return wait;
        return wait - wait / 2 + next_random() % (wait / 2 + 1);
    }
    static std::uint32_t next_random() {
        static std::uint32_t state = platform::process_seed() | 1u;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    WaitBudget minute_{retry_minute_us};
    WaitBudget* shared_;
    unsigned next_ = first_retry_wait_us;
};

// The region of a transfer, when it lies within the signed 32-bit positions
// that board files use; a region past them is refused rather than cut.
bool region_fits(std::int64_t position, std::uint32_t length) {
    return position >= 0 && position <= std::int64_t{INT32_MAX} - length;
}

// The shared steps of a locked transfer: lock exactly the bytes at the
// stream's position, move them, unlock the same region.
template <typename Move>
std::uint16_t locked_transfer(std::uint16_t size, std::uint16_t count, Stream* stream, platform::LockKind kind,
                              WaitBudget* shared_budget, Move move) {
    const std::int64_t position = stream->tell();
    const std::uint32_t length = std::uint32_t{size} * count;
    if (length == 0 || !region_fits(position, length)) return 0;
    bool locked = false;
    if (!lock_with_retry(stream, static_cast<std::int32_t>(position), length, &locked, kind, shared_budget)) return 0;
    const std::size_t moved = move(length);
    if (locked) stream->unlock(static_cast<std::int32_t>(position), length);
    return static_cast<std::uint16_t>(moved / size);
}

}  // namespace

std::int16_t share_installed = 0;

std::int16_t detect_share(const char* board_directory) {
    share_installed = platform::share_installation_check(board_directory) == 0xFF ? 1 : 0;
    return share_installed;
}

StreamPtr shared_open(const char* name, const char* mode, int share, bool* missing, WaitBudget* shared_budget) {
    if (missing != nullptr) *missing = false;
    RetryWaits waits(shared_budget);
    do {
        platform::OpenStatus status;
        StreamPtr stream = platform::BoardFile::open(name, mode, platform_share(share), status);
        if (stream) return stream;
        if (status == platform::OpenStatus::not_a_file) return nullptr;
        if (status == platform::OpenStatus::not_found) {
            if (missing != nullptr) *missing = true;
            return nullptr;
        }
    } while (waits.wait());
    return nullptr;
}

bool lock_with_retry(Stream* stream, std::int32_t offset, std::uint32_t length, bool* locked, platform::LockKind kind,
                     WaitBudget* shared_budget) {
    *locked = false;
    if (share_installed == 0 || length == 0) return true;
    RetryWaits waits(shared_budget);
    do {
        if (stream->lock(offset, length, kind) == platform::LockStatus::locked) {
            *locked = true;
            return true;
        }
    } while (waits.wait());
    return false;
}

std::uint16_t locked_read(void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream,
                          WaitBudget* shared_budget) {
    return locked_transfer(size, count, stream, platform::LockKind::shared, shared_budget,
                           [&](std::size_t length) { return stream->read(buffer, length); });
}

std::uint16_t locked_write(const void* buffer, std::uint16_t size, std::uint16_t count, Stream* stream,
                           WaitBudget* shared_budget) {
    return locked_transfer(size, count, stream, platform::LockKind::exclusive, shared_budget,
                           [&](std::size_t length) { return stream->write(buffer, length); });
}

}  // namespace corvale
