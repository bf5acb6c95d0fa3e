// SPDX-License-Identifier: MIT
#include "fileio/shared_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "fileio/wait_notice.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace corvale {
namespace {

// The minute of one retry, and the short waits between attempts where the
// system cannot be waited in. Both the minute and a shared budget are time
// passed on the monotonic clock from the first refusal: the attempts, the
// work between them and any oversleep count, not only the waits asked for.
// Each wait is drawn between half its length and its length, and the last is
// cut to what is left, so that a retry that gives up ends at its minute (or
// the end of the shared budget). Its last word is an attempt: one follows
// every wait, and one is made once the time is up, so that a waiter that was
// suspended past its deadline takes a file or region let go meanwhile.
//
// A stop signal that came while a copy is written leaves the retry no more
// than the hold budget from its first refusal, and a second one no time at
// all: the run is to stop, and the copy in hand is cut where it waits.
class RetryWaits {
public:
    RetryWaits(FileAccess& access, WaitBudget* shared)
        : access_(access),
          shared_(shared),
          start_(platform::monotonic_us()),
          deadline_(start_ + allowed(shared)),
          last_attempt_made_(allowed(shared) == 0) {}
    ~RetryWaits() {
        if (shared_ != nullptr) shared_->spend(passed());
    }
    RetryWaits(const RetryWaits&) = delete;
    RetryWaits& operator=(const RetryWaits&) = delete;

    std::int64_t left_us() const { return std::max<std::int64_t>(deadline() - platform::monotonic_us(), 0); }

    // The time the retry may take in all, from its first refusal.
    std::int64_t allowed_us() const { return deadline() - start_; }

    // True when a stop signal ended the retry before its own time.
    bool cut_by_stop() const { return deadline() < deadline_; }

    // Waits before the next attempt; false when the time was up already at
    // the last attempt. A stop signal ends the wait when no copy is being
    // written.
    bool wait() {
        platform::stop_if_requested();
        std::int64_t left = left_us();
        if (left == 0 && last_attempt_made_) return false;
        if (left > 0) {
            platform::wait_us(static_cast<unsigned>(std::min<std::int64_t>(jittered(next_), left)));
            next_ = std::min(next_ * 2, longest_retry_wait_us);
            left = left_us();
        }
        last_attempt_made_ = left == 0;
        return true;
    }

private:
    static std::int64_t allowed(const WaitBudget* shared) {
        return shared != nullptr ? std::min(retry_minute_us, shared->left()) : retry_minute_us;
    }
    // The deadline as the stop signals leave it.
    std::int64_t deadline() const {
        if (!platform::stop_signals_held()) return deadline_;
        switch (platform::stop_signals_caught()) {
            case 0:
                return deadline_;
            case 1:
                return std::min(deadline_, start_ + hold_budget_us);
            default:
                return start_;
        }
    }
    unsigned passed() const {
        const std::int64_t passed = platform::monotonic_us() - start_;
        return static_cast<unsigned>(std::clamp<std::int64_t>(passed, 0, UINT32_MAX));
    }
    unsigned jittered(unsigned wait) {
        if (wait < 2) return wait;
        return wait - wait / 2 + access_.next_random() % (wait / 2 + 1);
    }

    FileAccess& access_;
    WaitBudget* shared_;
    std::int64_t start_;
    std::int64_t deadline_;
    bool last_attempt_made_;
    unsigned next_ = first_retry_wait_us;
};

// The errno a retry that gives up leaves: EINTR where a stop signal cut it
// short, else the reason of its last refusal.
int reason_of_give_up(const RetryWaits& waits, int last_error) { return waits.cut_by_stop() ? EINTR : last_error; }

// What a wait for a region lock waits for, as its notice names it.
std::string region_waited_for(const Stream* stream, std::int32_t offset, std::uint32_t length) {
    const std::string bytes =
        "bytes " + std::to_string(offset) + " to " + std::to_string(std::int64_t{offset} + length - 1);
    const std::string region =
        offset % static_cast<std::int64_t>(length) == 0
            ? "record " + std::to_string(offset / static_cast<std::int64_t>(length) + 1) + " (" + bytes + ")"
            : bytes;
    return region + " of " + stream->dos_name();
}

// Whether an attempt at an open settles it (opened, missing, no regular
// file, refused for a reason that waiting cannot mend), or was refused and
// may be tried again.
bool settles_open(const IoResult<StreamPtr>& attempt) { return attempt || attempt.error().status != IoStatus::refused; }

// The region of a transfer, when it lies within the signed 32-bit positions
// that board files use; a region past them is refused rather than cut.
bool region_fits(std::int64_t position, std::uint32_t length) {
    return position >= 0 && position <= std::int64_t{INT32_MAX} - length;
}

// The shared steps of a locked transfer: lock exactly the bytes at the
// stream's position, move them, unlock the same region.
template <typename Move>
IoResult<std::uint16_t> locked_transfer(FileAccess& access, std::uint16_t size, std::uint16_t count, Stream* stream,
                                        platform::LockKind kind, WaitBudget* shared_budget, Move move) {
    const std::int64_t position = stream->tell();
    const std::uint32_t length = std::uint32_t{size} * count;
    if (length == 0 || !region_fits(position, length)) return std::uint16_t{0};
    const IoResult<bool> locked =
        lock_with_retry(access, stream, static_cast<std::int32_t>(position), length, kind, shared_budget);
    if (!locked) return locked.error();
    const IoResult<std::size_t> moved = move(length);
    // An unlock that fails leaves the region to the close, which lets it go.
    if (locked.value()) static_cast<void>(stream->unlock(static_cast<std::int32_t>(position), length));
    if (!moved) return moved.error();
    return static_cast<std::uint16_t>(moved.value() / size);
}

}  // namespace

FileAccess::FileAccess() : state_(platform::process_seed() | 1u) {}

bool FileAccess::check_locking(const char* board_directory) {
    locks_work_ = platform::share_installation_check(board_directory) == 0xFF;
    return locks_work_;
}

// A xorshift generator: enough to spread posters refused together.
std::uint32_t FileAccess::next_random() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// A refused open is tried again in short waits: a sharing refusal is no
// lock request that the system could wait in. A retry that gives up reports
// the errno of its last refused attempt, whatever the waits after it did.
IoResult<StreamPtr> shared_open(FileAccess& access, const char* name, OpenMode mode, ShareMode share,
                                WaitBudget* shared_budget) {
    IoResult<StreamPtr> attempt = Stream::open(name, mode, share);
    if (settles_open(attempt)) return attempt;
    RetryWaits waits(access, shared_budget);
    WaitNotice notice(
        access.wait_notices(), [&] { return std::string("the open of ") + name; },
        [] { return std::string("refused by another's sharing mode"); }, [&] { return waits.allowed_us(); });
    int last_error = attempt.error().error;
    while (waits.wait()) {
        attempt = Stream::open(name, mode, share);
        if (settles_open(attempt)) return attempt;
        last_error = attempt.error().error;
        notice.say_if_due();
    }
    access.count_retry_given_up();
    return IoError{IoStatus::refused, reason_of_give_up(waits, last_error)};
}

// A refused lock is waited for in the system until the holder lets go or the
// time is up. A request that fails outright (a full lock table, a lock
// daemon that is down) is made again after short waits, within the same time.
// Once the time is up the region is asked for once more without waiting.
IoResult<bool> lock_with_retry(FileAccess& access, Stream* stream, std::int32_t offset, std::uint32_t length,
                               platform::LockKind kind, WaitBudget* shared_budget) {
    if (!access.locks_work() || length == 0) return false;
    const IoResult<platform::Done> first = stream->lock(offset, length, kind);
    if (first) return true;
    int last_error = first.error().error;
    RetryWaits waits(access, shared_budget);
    WaitNotice notice(
        access.wait_notices(), [&] { return region_waited_for(stream, offset, length); },
        [&] { return stream->holder_of(offset, length, kind); }, [&] { return waits.allowed_us(); });
    bool waited = false;
    for (std::int64_t left; (left = waits.left_us()) > 0;) {
        notice.say_if_due();
        // A stop signal that came before the request began to wait
        // interrupts nothing, so it is asked first. The wait is not cut into
        // slices to catch one that lands in between: on Gluster's FUSE mounts,
        // lock requests interrupted every 200 ms left posters waiting on each
        // other for good. It wakes once, when its notice is due.
        platform::stop_if_requested();
        waited = true;
        const IoResult<platform::LockWait> wait =
            stream->wait_for_lock(offset, length, kind, std::min(left, notice.until_due_us()));
        if (!wait) {
            last_error = wait.error().error;
            waits.wait();
            continue;
        }
        switch (wait.value()) {
            case platform::LockWait::locked:
                return true;
            case platform::LockWait::timed_out:
                last_error = EAGAIN;
                continue;
            case platform::LockWait::interrupted:
                // A stop signal ends the run here when no copy is being
                // written; inside a copy the wait goes on for what the
                // signal leaves of its time.
                platform::stop_if_requested();
                continue;
        }
    }
    if (waited) {
        const IoResult<platform::Done> last = stream->lock(offset, length, kind);
        if (last) return true;
        last_error = last.error().error;
    }
    access.count_retry_given_up();
    return IoError{IoStatus::refused, reason_of_give_up(waits, last_error)};
}

IoResult<std::uint16_t> locked_read(FileAccess& access, void* buffer, std::uint16_t size, std::uint16_t count,
                                    Stream* stream, WaitBudget* shared_budget) {
    return locked_transfer(access, size, count, stream, platform::LockKind::shared, shared_budget,
                           [&](std::size_t length) { return stream->read(buffer, length); });
}

IoResult<std::uint16_t> locked_write(FileAccess& access, const void* buffer, std::uint16_t size, std::uint16_t count,
                                     Stream* stream, WaitBudget* shared_budget) {
    return locked_transfer(access, size, count, stream, platform::LockKind::exclusive, shared_budget,
                           [&](std::size_t length) { return stream->write(buffer, length); });
}

}  // namespace corvale
