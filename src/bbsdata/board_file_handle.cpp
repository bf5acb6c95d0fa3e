// SPDX-License-Identifier: MIT
#include "bbsdata/board_file_handle.h"

#include <cerrno>
#include <cstdlib>
#include <type_traits>

#include "platform/console.h"
#include "platform/signals.h"

namespace corvale {

bool wait_cut_by_stop(int error) {
    return error == EINTR && platform::stop_signals_held() && platform::stop_signals_caught() > 0;
}

namespace {

// One transfer of the bytes at position, under their own region lock when
// lock is set. Reads fill bytes of uint8_t, writes send bytes of const
// uint8_t.
template <typename Byte>
AttemptResult transfer_at(FileAccess& access, Stream* stream, std::int32_t position, std::span<Byte> bytes, bool lock,
                          WaitBudget* budget) {
    constexpr bool reading = !std::is_const_v<Byte>;
    if (const IoResult<std::int64_t> at = stream->seek(position, platform::SeekFrom::start); !at) return at.error();
    const auto size = static_cast<std::uint16_t>(bytes.size());
    const auto move = [&]() -> IoResult<std::size_t> {
        if constexpr (reading)
            return stream->read(bytes.data(), size);
        else
            return stream->write(bytes.data(), size);
    };
    const auto locked_move = [&]() -> IoResult<std::uint16_t> {
        if constexpr (reading)
            return locked_read(access, bytes.data(), size, 1, stream, budget);
        else
            return locked_write(access, bytes.data(), size, 1, stream, budget);
    };
    if (!lock) {
        const IoResult<std::size_t> moved = move();
        if (!moved) return moved.error();
        return moved.value() == size;
    }
    const IoResult<std::uint16_t> moved = locked_move();
    if (!moved) return moved.error();
    return moved.value() == 1;
}

// The failure's errno; a wait that a stop signal cut short makes the stop
// its cause.
Failure& with_reason(Failure& failure, int error) {
    failure.because(error);
    if (wait_cut_by_stop(error)) failure.with_cause(FailureCause::stopped_by_signal);
    return failure;
}

bool missing(const IoResult<StreamPtr>& opened) { return !opened && opened.error().status == IoStatus::not_found; }

IoResult<StreamPtr> open_shared(BoardPlace& place, const char* path, Creation creation, FileUse use) {
    WaitBudget* budget = place.holding.budget();
    const bool reading = place.read_only || use == FileUse::reading;
    IoResult<StreamPtr> opened =
        shared_open(place.access, path, reading ? OpenMode::read : OpenMode::read_write, ShareMode::deny_none, budget);
    if (!missing(opened) || creation == Creation::existing_only || place.read_only) return opened;
    // Creating, not replacing: a file that another node created since the
    // first open found nothing keeps what that node wrote.
    opened = shared_open(place.access, path, OpenMode::read_write_creating, ShareMode::deny_none, budget);
    // A new file is for every node of the board, whoever runs this program
    // and with whatever umask. It takes MCONF.DAT's permissions.
    if (opened && opened.value()->created()) {
        BoardPath board_files_like;
        place.format_mwork_path(board_files_like, "MCONF.DAT");
        // One that cannot take them keeps the runner's: the file is there either way.
        static_cast<void>(opened.value()->take_permissions_of(board_files_like.text));
    }
    return opened;
}

// Reads the bytes at position in transfers of at most large_transfer bytes.
AttemptResult read_in_parts(Stream* stream, std::int32_t position, std::span<std::uint8_t> bytes) {
    if (const IoResult<std::int64_t> at = stream->seek(position, platform::SeekFrom::start); !at) return at.error();
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t transfer = std::min<std::size_t>(bytes.size() - done, large_transfer);
        const IoResult<std::size_t> moved = stream->read(bytes.data() + done, transfer);
        if (!moved) return moved.error();
        if (moved.value() != transfer) return false;
        done += transfer;
    }
    return true;
}

}  // namespace

BoardFileHandle::BoardFileHandle(BoardPlace& place, BoardFileId file, Creation creation)
    : place_(place), file_(file), creation_(creation) {}

Failure BoardFileHandle::failure(FailureKind kind) const {
    Failure failure(kind, file_);
    failure.with_dos_path(path_.text);
    return failure;
}

void BoardFileHandle::open(const BoardPath& path, std::int16_t conference, FileUse use) {
    check_not_held();
    path_ = path;
    conference_ = conference;
    use_ = use;
    creates_ = true;
    reopen();
}

bool BoardFileHandle::open_if_present(const BoardPath& path, FileUse use) {
    check_not_held();
    path_ = path;
    conference_ = 0;
    use_ = use;
    creates_ = false;
    handle_.reset();
    IoResult<StreamPtr> opened = open_shared(place_, path_.text, Creation::existing_only, use_);
    if (missing(opened)) return false;
    if (!opened) {
        Failure refused = failure(FailureKind::unable_to_open);
        throw with_reason(refused, opened.error().error);
    }
    handle_ = std::move(opened).value();
    return true;
}

void BoardFileHandle::reopen() {
    handle_.reset();
    IoResult<StreamPtr> opened = open_shared(place_, path_.text, creates_ ? creation_ : Creation::existing_only, use_);
    if (!opened) {
        Failure refused = failure(FailureKind::unable_to_open);
        throw with_reason(refused, opened.error().error);
    }
    handle_ = std::move(opened).value();
}

void BoardFileHandle::close() {
    check_not_held();
    handle_.reset();
}

bool BoardFileHandle::hold_budget_spent() const {
    const WaitBudget* budget = wait_budget();
    return budget != nullptr && budget->left() == 0;
}

// A transfer that failed for want of its lock while the poster held another
// region failed because the hold budget ran out, whatever errno says; a read
// that failed with no errno found the file too short.
void BoardFileHandle::throw_disk_error(Transfer direction, int error) const {
    Failure disk_error =
        failure(direction == Transfer::read ? FailureKind::disk_read_error : FailureKind::disk_write_error);
    disk_error.because(error);
    if (hold_budget_spent())
        disk_error.with_cause(FailureCause::hold_budget_spent);
    else if (direction == Transfer::read && error == 0)
        disk_error.with_cause(FailureCause::file_too_short);
    // A stop signal that cut the wait short is the cause, whatever the budget.
    throw with_reason(disk_error, error);
}

// A length that cannot be had is asked again, then reported: taken as 0 it
// would put the next header over the first.
std::int64_t BoardFileHandle::length() const {
    int error = 0;
    for (int tried = 0; tried < record_attempt_limit; ++tried) {
        const IoResult<std::int64_t> length = handle_->length();
        if (length) return length.value();
        error = length.error().error;
    }
    throw_disk_error(Transfer::read, error);
}

std::int64_t BoardFileHandle::length_at_open() const { return handle_->length_at_open(); }

void BoardFileHandle::check_not_held() const {
    if (held_regions_ == 0) return;
    // Going on would release the held lock and let another node's write in.
    platform::console_error_printf("internal error: a plain transfer on %s inside a held region\n", name());
    std::abort();
}

template <typename Byte>
void BoardFileHandle::transfer_bytes(std::int32_t position, std::span<Byte> bytes) {
    const Transfer direction = std::is_const_v<Byte> ? Transfer::write : Transfer::read;
    attempts(direction, [&](Stream* stream, bool lock) {
        return transfer_at(access(), stream, position, bytes, lock, wait_budget());
    });
}

void BoardFileHandle::read_bytes(std::int32_t position, std::span<std::uint8_t> bytes) {
    check_not_held();
    transfer_bytes(position, bytes);
}

void BoardFileHandle::write_bytes(std::int32_t position, std::span<const std::uint8_t> bytes) {
    check_not_held();
    transfer_bytes(position, bytes);
}

void BoardFileHandle::read_region(std::int32_t position, std::span<std::uint8_t> bytes) {
    check_not_held();
    const auto length = static_cast<std::uint32_t>(bytes.size());
    if (length == 0) return;
    attempts(Transfer::read, [&](Stream* stream, bool lock) {
        IoResult<bool> locked = false;
        if (lock)
            locked = lock_with_retry(access(), stream, position, length, platform::LockKind::shared, wait_budget());
        if (!locked) return AttemptResult(locked.error());
        AttemptResult whole = read_in_parts(stream, position, bytes);
        // An unlock that fails leaves the region to the close, which lets it go.
        if (locked.value()) static_cast<void>(stream->unlock(position, length));
        return whole;
    });
}

HeldRegion BoardFileHandle::hold(std::int32_t position, std::uint32_t length) {
    check_not_held();
    return HeldRegion(*this, position, length);
}

// A held lock waits no longer than the one-minute retry: a peer that holds
// the record longer has stopped, since every poster lets go of what it holds
// within its hold budget. Once held, the region starts that budget.
HeldRegion::HeldRegion(BoardFileHandle& file, std::int32_t position, std::uint32_t length)
    : file_(file), position_(position), length_(length) {
    const IoResult<bool> locked = lock_with_retry(file.access(), file.handle_.get(), position, length,
                                                  platform::LockKind::exclusive, file.wait_budget());
    if (!locked) {
        Failure refused = file.failure(FailureKind::record_locked);
        if (file.hold_budget_spent()) refused.with_cause(FailureCause::hold_budget_spent);
        throw with_reason(refused, locked.error().error);
    }
    locked_ = locked.value();
    ++file_.held_regions_;
    file_.place_.holding.begin();
}

HeldRegion::~HeldRegion() {
    file_.place_.holding.end();
    --file_.held_regions_;
    // An unlock that fails leaves the region to the close, which lets it go.
    if (locked_) static_cast<void>(file_.handle_->unlock(position_, length_));
}

void HeldRegion::check_inside(std::int32_t position, std::size_t size) const {
    const std::int64_t end = std::int64_t{position} + static_cast<std::int64_t>(size);
    if (position >= position_ && end <= std::int64_t{position_} + length_) return;
    platform::console_error_printf("internal error: a transfer on %s outside the region held\n", file_.name());
    std::abort();
}

void HeldRegion::read(std::int32_t position, std::span<std::uint8_t> bytes) {
    check_inside(position, bytes.size());
    file_.transfer_bytes(position, bytes);
}

void HeldRegion::write(std::int32_t position, std::span<const std::uint8_t> bytes) {
    check_inside(position, bytes.size());
    file_.transfer_bytes(position, bytes);
}

// The table is read under a shared lock on exactly its bytes, which the close
// of its handle right after releases: an unlock of its own would be one
// request more for the same moment.
bool read_whole_table(BoardPlace& place, const BoardPath& path, BoardFileId file, std::span<std::uint8_t> table) {
    IoResult<StreamPtr> opened = open_shared(place, path.text, Creation::existing_only, FileUse::reading);
    if (missing(opened)) return false;
    if (!opened) {
        Failure refused(FailureKind::unable_to_open, file);
        throw with_reason(refused.with_dos_path(path.text), opened.error().error);
    }
    Stream& stream = *opened.value();
    const auto length = static_cast<std::uint32_t>(table.size());
    const IoResult<bool> locked = lock_with_retry(place.access, &stream, 0, length, platform::LockKind::shared);
    int error = locked ? 0 : locked.error().error;
    if (locked) {
        const IoResult<std::size_t> moved = stream.read(table.data(), length);
        if (moved && moved.value() == length) return true;
        error = moved ? 0 : moved.error().error;
    }
    Failure read_error(FailureKind::disk_read_error, file);
    with_reason(read_error.with_dos_path(path.text), error);
    if (error == 0) read_error.with_cause(FailureCause::file_too_short);
    throw read_error;
}

}  // namespace corvale
