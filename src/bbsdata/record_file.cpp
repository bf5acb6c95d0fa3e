// SPDX-License-Identifier: MIT
#include "bbsdata/record_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bbsdata/board_messages.h"
#include "platform/fatal.h"

namespace corvale {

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
        fatal(board_messages::path_too_long, whole.c_str());
    }
    va_end(again);
}

void BoardPlace::format_mwork_path(BoardPath& path, const char* file_name) const {
    format_board_path(path, "%s\\MWORK\\%s", bbs_dir, file_name);
}

void BoardPlace::format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) const {
    format_board_path(path, "%s\\MWORK\\M%04d.%s", bbs_dir, conference, extension);
}

void report_disk_error(Transfer direction, const char* name) {
    if (direction == Transfer::read) fatal(board_messages::disk_read_error, name);
    fatal(board_messages::disk_write_error, name);
}

bool transfer_block(Stream* stream, Transfer direction, void* buffer, std::uint16_t size, bool lock,
                    WaitBudget* budget) {
    if (!lock) {
        const std::size_t moved =
            direction == Transfer::read ? stream->read(buffer, size) : stream->write(buffer, size);
        return moved == size;
    }
    const std::uint16_t moved = direction == Transfer::read ? locked_read(buffer, size, 1, stream, budget)
                                                            : locked_write(buffer, size, 1, stream, budget);
    return moved == 1;
}

bool transfer_at(Stream* stream, std::int32_t position, Transfer direction, void* buffer, std::uint16_t size, bool lock,
                 WaitBudget* budget) {
    return stream->seek(position, platform::SeekFrom::start) &&
           transfer_block(stream, direction, buffer, size, lock, budget);
}

namespace {

StreamPtr open_shared(BoardPlace& place, const char* path, Creation creation, FileUse use) {
    WaitBudget* budget = place.holding.budget();
    const bool reading = place.read_only || use == FileUse::reading;
    bool missing = false;
    StreamPtr stream = shared_open(path, reading ? "rb" : "r+b", share_deny_none, &missing, budget);
    if (stream || !missing || creation == Creation::existing_only || place.read_only) return stream;
    // "c+b" rather than "w+b": a file that another node created since the
    // first open found nothing keeps what that node wrote.
    stream = shared_open(path, "c+b", share_deny_none, nullptr, budget);
    // A new file is for every node of the board, whoever runs this program
    // and with whatever umask: it takes MCONF.DAT's permissions.
    if (stream && stream->created()) {
        BoardPath board_files_like;
        place.format_mwork_path(board_files_like, "MCONF.DAT");
        stream->take_permissions_of(board_files_like.text);
    }
    return stream;
}

}  // namespace

RecordFile::RecordFile(BoardPlace& place, const char* name, std::uint16_t record_size, Creation creation)
    : place_(place), name_(name), record_size_(record_size), creation_(creation) {}

void RecordFile::open(const BoardPath& path, std::int16_t conference, FileUse use) {
    check_not_held();
    path_ = path;
    conference_ = conference;
    use_ = use;
    reopen();
}

void RecordFile::reopen() {
    handle_.reset();
    handle_ = open_shared(place_, path_.text, creation_, use_);
    if (!handle_) fatal(board_messages::unable_to_open, name_);
}

void RecordFile::close() {
    check_not_held();
    handle_.reset();
}

namespace {

std::int32_t records_of(std::int64_t length, std::uint16_t record_size) {
    return length <= 0 ? 0 : static_cast<std::int32_t>(std::min<std::int64_t>(length / record_size, INT32_MAX));
}

}  // namespace

// A length that cannot be had is asked again, then reported: taken as 0 it
// would put the next header over the first.
std::int32_t RecordFile::whole_records() const {
    for (int tried = 0; tried < record_attempt_limit; ++tried)
        if (const std::int64_t length = handle_->length(); length >= 0) return records_of(length, record_size_);
    report_disk_error(Transfer::read, name_);
}

std::int32_t RecordFile::whole_records_at_open() const { return records_of(handle_->length_at_open(), record_size_); }

void RecordFile::check_not_held() const {
    if (held_regions_ == 0) return;
    // A programming error, not a board's fault: going on would release the
    // held lock and let another node's write in.
    std::fprintf(stderr, "internal error: a plain transfer on %s inside a held region\n", name_);
    std::abort();
}

void RecordFile::transfer_bytes(Transfer direction, std::int32_t position, void* buffer, std::uint16_t size) {
    attempts(direction, [&](Stream* stream, bool lock) {
        return transfer_at(stream, position, direction, buffer, size, lock, wait_budget());
    });
}

void RecordFile::transfer_record(Transfer direction, std::int16_t n, void* buffer) {
    transfer_bytes(direction, record_position(n, record_size_), buffer, record_size_);
}

void RecordFile::move_record(Transfer direction, std::int16_t n, void* buffer) {
    check_not_held();
    transfer_record(direction, n, buffer);
}

void RecordFile::read_record(std::int16_t n, void* buffer) { move_record(Transfer::read, n, buffer); }

void RecordFile::write_record(std::int16_t n, const void* buffer) {
    move_record(Transfer::write, n, const_cast<void*>(buffer));
}

void RecordFile::read_at(std::int32_t position, void* buffer, std::uint16_t size) {
    check_not_held();
    transfer_bytes(Transfer::read, position, buffer, size);
}

void RecordFile::write_at(std::int32_t position, const void* buffer, std::uint16_t size) {
    check_not_held();
    transfer_bytes(Transfer::write, position, const_cast<void*>(buffer), size);
}

HeldRegion RecordFile::hold(std::int32_t position, std::uint32_t length) {
    check_not_held();
    return HeldRegion(*this, position, length);
}

HeldRegion RecordFile::hold_record(std::int16_t n) { return hold(record_position(n, record_size_), record_size_); }

// A held lock waits no longer than the one-minute retry: a peer that holds
// the record longer has stopped, since every poster lets go of what it holds
// within its hold budget. Once held, the region starts that budget.
HeldRegion::HeldRegion(RecordFile& file, std::int32_t position, std::uint32_t length)
    : file_(file), position_(position), length_(length) {
    if (!lock_with_retry(file.stream(), position, length, &locked_, platform::LockKind::exclusive, file.wait_budget()))
        fatal(board_messages::record_locked, file.name());
    ++file_.held_regions_;
    file_.place_.holding.begin();
}

HeldRegion::~HeldRegion() {
    file_.place_.holding.end();
    --file_.held_regions_;
    if (locked_) file_.stream()->unlock(position_, length_);
}

void HeldRegion::read_record(std::int16_t n, void* buffer) { file_.transfer_record(Transfer::read, n, buffer); }

void HeldRegion::write_record(std::int16_t n, const void* buffer) {
    file_.transfer_record(Transfer::write, n, const_cast<void*>(buffer));
}

void transfer_one_shot(BoardPlace& place, const BoardPath& path, const char* name, Transfer direction, void* record) {
    RecordFile file(place, name, one_shot_record_size, Creation::existing_only);
    file.open(path, 0, direction == Transfer::read ? FileUse::reading : FileUse::reading_and_writing);
    file.move_record(direction, 1, record);
}

// The table is read under a shared lock on exactly its bytes, which the close
// of its handle right after releases: an unlock of its own would be one
// request more for the same moment.
void read_whole_table(BoardPlace& place, const BoardPath& path, const char* name, void* table, std::uint16_t entry_size,
                      std::uint16_t count) {
    StreamPtr stream = open_shared(place, path.text, Creation::create_missing, FileUse::reading);
    if (!stream) fatal(board_messages::unable_to_open, name);
    const std::uint32_t length = std::uint32_t{entry_size} * count;
    bool locked = false;
    if (!lock_with_retry(stream.get(), 0, length, &locked, platform::LockKind::shared) ||
        stream->read(table, length) < length)
        fatal(board_messages::disk_read_error, name);
}

}  // namespace corvale
