#include "bbsdata/record_file.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bbsdata/board_messages.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/test_seams.h"

namespace corvale {

char bbs_dir[bbs_dir_size] = "";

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

bool transfer_block(Stream* stream, Transfer direction, void* buffer, std::uint16_t size, Locking locking) {
    if (locking == Locking::held_by_caller) {
        const std::size_t moved = direction == Transfer::read ? stream->read(buffer, size) : stream->write(buffer, size);
        return moved == size;
    }
    const std::uint16_t moved = direction == Transfer::read ? locked_read(buffer, size, 1, stream)
                                                            : locked_write(buffer, size, 1, stream);
    return moved == 1;
}

bool transfer_at(Stream* stream, std::int32_t position, Transfer direction, void* buffer,
                 std::uint16_t size, Locking locking) {
    return stream->seek(position, platform::SeekFrom::start) &&
           transfer_block(stream, direction, buffer, size, locking);
}

namespace {
bool read_only_board = false;
}  // namespace

void set_board_files_read_only(bool read_only) { read_only_board = read_only; }
bool board_files_read_only() { return read_only_board; }

void format_mwork_path(BoardPath& path, const char* file_name) {
    format_board_path(path, "%s\\MWORK\\%s", bbs_dir, file_name);
}

void format_conference_path(BoardPath& path, std::int16_t conference, const char* extension) {
    format_board_path(path, "%s\\MWORK\\M%04d.%s", bbs_dir, conference, extension);
}

StreamPtr open_or_create(const char* path) {
    if (read_only_board) return shared_open(path, "rb", share_deny_none);
    bool missing = false;
    StreamPtr stream = shared_open(path, "r+b", share_deny_none, &missing);
    if (stream || !missing) return stream;
    // "c+b" rather than "w+b": a file that another node created since the
    // first open found nothing keeps what that node wrote.
    return shared_open(path, "c+b", share_deny_none);
}

void report_disk_error(Transfer direction, const char* name) {
    if (direction == Transfer::read) fatal(board_messages::disk_read_error, name);
    fatal(board_messages::disk_write_error, name);
}

bool HeldRegion::take(Stream* stream, std::int32_t position, std::uint32_t length) {
    release();
    stream_ = stream;
    position_ = position;
    length_ = length;
    if (platform::exclusion_disabled()) return true;
    return lock_with_retry(stream, position, length, &held_);
}

void HeldRegion::release() {
    if (held_) stream_->unlock(position_, length_);
    held_ = false;
}

void widen_counter_window() {
    if (!platform::exclusion_disabled()) return;
    const unsigned window = platform::exclusion_window_ms();
    if (window > 0) platform::wait_ms(window);
}

RecordFile* RecordFile::first_ = nullptr;

RecordFile::RecordFile(const char* name, const char* file_name, bool per_conference,
                       std::uint16_t record_size)
    : name_(name),
      file_name_(file_name),
      per_conference_(per_conference),
      record_size_(record_size),
      next_(first_) {
    first_ = this;
}

void RecordFile::open() { open_path(); }

void RecordFile::open(std::int16_t conference) {
    conference_ = conference;
    open_path();
}

void RecordFile::format_path(BoardPath& path) const {
    if (per_conference_)
        format_conference_path(path, conference_, file_name_);
    else
        format_mwork_path(path, file_name_);
}

void RecordFile::open_path() {
    BoardPath path;
    format_path(path);
    handle_ = open_or_create(path.text);
    if (!handle_) fatal(board_messages::unable_to_open, name_);
}

void RecordFile::close() { handle_.reset(); }

void RecordFile::reopen() {
    close();
    open_path();
}

std::int32_t RecordFile::whole_records() const {
    const std::int64_t length = handle_->length();
    if (length <= 0) return 0;
    return static_cast<std::int32_t>(length / record_size_);
}

void RecordFile::read_record(std::int16_t n, void* buffer) {
    attempts(Transfer::read, [&](Stream* stream) {
        return transfer_at(stream, record_position(n, record_size_), Transfer::read, buffer, record_size_);
    });
}

void RecordFile::write_record(std::int16_t n, const void* buffer) {
    attempts(Transfer::write, [&](Stream* stream) {
        return transfer_at(stream, record_position(n, record_size_), Transfer::write,
                           const_cast<void*>(buffer), record_size_);
    });
}

// A held lock waits no longer than the one-minute retry: a peer that holds
// the record longer has stopped, and peers waiting on our own held locks give
// up after their minute too.
void RecordFile::hold(HeldRegion& region, std::int32_t position, std::uint32_t length) {
    if (!region.take(stream(), position, length)) fatal(board_messages::record_locked, name_);
}

void RecordFile::read_record_held(HeldRegion& region, std::int16_t n, void* buffer) {
    region.attempts(Transfer::read, name_, [&](Stream* stream, Locking locking) {
        return transfer_at(stream, record_position(n, record_size_), Transfer::read, buffer, record_size_, locking);
    });
}

void RecordFile::write_record_held(HeldRegion& region, std::int16_t n, const void* buffer) {
    region.attempts(Transfer::write, name_, [&](Stream* stream, Locking locking) {
        return transfer_at(stream, record_position(n, record_size_), Transfer::write, const_cast<void*>(buffer),
                           record_size_, locking);
    });
}

void RecordFile::close_all() {
    for (RecordFile* file = first_; file != nullptr; file = file->next_) file->close();
}

void transfer_one_shot(const char* path, const char* name, Transfer direction, void* record) {
    for (int tried = 0; tried < record_attempt_limit; ++tried) {
        StreamPtr stream = shared_open(path, read_only_board ? "rb" : "r+b", share_deny_none);
        if (!stream) fatal(board_messages::unable_to_open, name);
        if (transfer_block(stream.get(), direction, record, one_shot_record_size)) return;
    }
    report_disk_error(direction, name);
}

void update_one_shot(const char* path, const char* name, void* record, void (*change)()) {
    StreamPtr stream = shared_open(path, "r+b", share_deny_none);
    if (!stream) fatal(board_messages::unable_to_open, name);
    HeldRegion region;  // released before the stream closes
    if (!region.take(stream.get(), 0, one_shot_record_size)) fatal(board_messages::record_locked, name);
    auto move = [&](Transfer direction) {
        region.attempts(direction, name, [&](Stream* held, Locking locking) {
            return transfer_at(held, 0, direction, record, one_shot_record_size, locking);
        });
    };
    move(Transfer::read);
    change();
    widen_counter_window();
    move(Transfer::write);
    region.release();
}

void read_whole_table(const char* path, const char* name, void* table, std::uint16_t entry_size,
                      std::uint16_t count) {
    StreamPtr stream = open_or_create(path);
    if (!stream) fatal(board_messages::unable_to_open, name);
    if (locked_read(table, entry_size, count, stream.get()) < count) fatal(board_messages::disk_read_error, name);
}

void close_board_files() { RecordFile::close_all(); }

}  // namespace corvale
