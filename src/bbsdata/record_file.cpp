// SPDX-License-Identifier: MIT
#include "bbsdata/record_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/signals.h"

namespace corvale {

bool wait_cut_by_stop(int error) {
    return error == EINTR && platform::stop_signals_held() && platform::stop_signals_caught() > 0;
}

void format_board_path(BoardPath& path, const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(path.text, sizeof path.text, format, values);
    va_end(values);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof path.text) {
        std::string whole(length > 0 ? static_cast<std::size_t>(length) + 1 : 1, '\0');
        if (length > 0) std::vsnprintf(whole.data(), whole.size(), format, again);
        va_end(again);
        throw Failure(FailureKind::path_too_long).with_text(whole.c_str()).with_numbers(board_path_size - 1);
    }
    va_end(again);
}

void BoardPlace::format_mwork_path(BoardPath& path, const char* file_name) const {
    format_board_path(path, "%s\\MWORK\\%s", bbs_dir, file_name);
}

void BoardPlace::format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const {
    format_board_path(path, "%s\\MWORK\\M%04d.%s", bbs_dir, conference, extension);
}

namespace {

// One transfer of the bytes at position, under their own region lock when
// lock is set; true when all of them moved. Reads fill bytes of uint8_t,
// writes send bytes of const uint8_t.
template <typename Byte>
bool transfer_at(FileAccess& access, Stream* stream, std::int32_t position, std::span<Byte> bytes, bool lock,
                 WaitBudget* budget) {
    constexpr bool reading = !std::is_const_v<Byte>;
    if (!stream->seek(position, platform::SeekFrom::start)) return false;
    const auto size = static_cast<std::uint16_t>(bytes.size());
    if (!lock) {
        std::size_t moved = 0;
        if constexpr (reading)
            moved = stream->read(bytes.data(), size);
        else
            moved = stream->write(bytes.data(), size);
        return moved == size;
    }
    if constexpr (reading)
        return locked_read(access, bytes.data(), size, 1, stream, budget) == 1;
    else
        return locked_write(access, bytes.data(), size, 1, stream, budget) == 1;
}

// The failure's errno; a wait that a stop signal cut short makes the stop
// its cause.
Failure& with_reason(Failure& failure, int error) {
    failure.because(error);
    if (wait_cut_by_stop(error)) failure.with_cause(FailureCause::stopped_by_signal);
    return failure;
}

// missing_out, when given, tells whether an open that gave nothing found
// no file there.
StreamPtr open_shared(BoardPlace& place, const char* path, Creation creation, FileUse use,
                      bool* missing_out = nullptr) {
    WaitBudget* budget = place.holding.budget();
    const bool reading = place.read_only || use == FileUse::reading;
    bool missing = false;
    StreamPtr stream = shared_open(place.access, path, reading ? "rb" : "r+b", share_deny_none, &missing, budget);
    if (missing_out != nullptr) *missing_out = !stream && missing;
    if (stream || !missing || creation == Creation::existing_only || place.read_only) return stream;
    // "c+b" rather than "w+b": a file that another node created since the
    // first open found nothing keeps what that node wrote.
    stream = shared_open(place.access, path, "c+b", share_deny_none, nullptr, budget);
    // A new file is for every node of the board, whoever runs this program
    // and with whatever umask. It takes MCONF.DAT's permissions.
    if (stream && stream->created()) {
        BoardPath board_files_like;
        place.format_mwork_path(board_files_like, "MCONF.DAT");
        stream->take_permissions_of(board_files_like.text);
    }
    return stream;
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
    bool missing = false;
    handle_ = open_shared(place_, path_.text, Creation::existing_only, use_, &missing);
    if (handle_) return true;
    if (missing) return false;
    const int error = errno;
    Failure refused = failure(FailureKind::unable_to_open);
    throw with_reason(refused, error);
}

void BoardFileHandle::reopen() {
    handle_.reset();
    handle_ = open_shared(place_, path_.text, creates_ ? creation_ : Creation::existing_only, use_);
    if (!handle_) {
        const int error = errno;
        Failure refused = failure(FailureKind::unable_to_open);
        throw with_reason(refused, error);
    }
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
    for (int tried = 0; tried < record_attempt_limit; ++tried)
        if (const std::int64_t length = handle_->length(); length >= 0) return length;
    throw_disk_error(Transfer::read, errno);
}

std::int64_t BoardFileHandle::length_at_open() const { return handle_->length_at_open(); }

void BoardFileHandle::check_not_held() const {
    if (held_regions_ == 0) return;
    // Going on would release the held lock and let another node's write in.
    std::fprintf(stderr, "internal error: a plain transfer on %s inside a held region\n", name());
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
        bool locked = false;
        if (lock &&
            !lock_with_retry(access(), stream, position, length, &locked, platform::LockKind::shared, wait_budget()))
            return false;
        bool whole = stream->seek(position, platform::SeekFrom::start);
        for (std::uint32_t done = 0; whole && done < length;) {
            const std::uint32_t transfer = std::min(length - done, large_transfer);
            whole = stream->read(bytes.data() + done, transfer) == transfer;
            done += transfer;
        }
        if (locked) stream->unlock(position, length);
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
    if (!lock_with_retry(file.access(), file.handle_.get(), position, length, &locked_, platform::LockKind::exclusive,
                         file.wait_budget())) {
        Failure locked = file.failure(FailureKind::record_locked);
        const int error = errno;
        if (file.hold_budget_spent()) locked.with_cause(FailureCause::hold_budget_spent);
        throw with_reason(locked, error);
    }
    ++file_.held_regions_;
    file_.place_.holding.begin();
}

HeldRegion::~HeldRegion() {
    file_.place_.holding.end();
    --file_.held_regions_;
    if (locked_) file_.handle_->unlock(position_, length_);
}

void HeldRegion::check_inside(std::int32_t position, std::size_t size) const {
    const std::int64_t end = std::int64_t{position} + static_cast<std::int64_t>(size);
    if (position >= position_ && end <= std::int64_t{position_} + length_) return;
    std::fprintf(stderr, "internal error: a transfer on %s outside the region held\n", file_.name());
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
    bool missing = false;
    StreamPtr stream = open_shared(place, path.text, Creation::existing_only, FileUse::reading, &missing);
    if (!stream && missing) return false;
    if (!stream) {
        const int error = errno;
        Failure refused(FailureKind::unable_to_open, file);
        throw with_reason(refused.with_dos_path(path.text), error);
    }
    const auto length = static_cast<std::uint32_t>(table.size());
    bool locked = false;
    errno = 0;
    if (!lock_with_retry(place.access, stream.get(), 0, length, &locked, platform::LockKind::shared) ||
        stream->read(table.data(), length) < length) {
        Failure read_error(FailureKind::disk_read_error, file);
        const int error = errno;
        with_reason(read_error.with_dos_path(path.text), error);
        if (error == 0) read_error.with_cause(FailureCause::file_too_short);
        throw read_error;
    }
    return true;
}

}  // namespace corvale
