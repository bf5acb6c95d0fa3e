// SPDX-License-Identifier: MIT
#include "bbsdata/posting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/posted_copies.h"
#include "coding/crc32.h"
#include "platform/clock.h"
#include "platform/signals.h"

namespace corvale {
namespace {

struct TextBlock {
    const std::uint8_t* data;
    std::uint16_t stored_length;
    std::uint16_t coded;
};

std::uint32_t pack_text(PackedTextCache& cache, const std::uint8_t* text, std::uint16_t length,
                        std::uint8_t* packed_buffer, std::uint8_t* work_area) {
    if (cache.holds(text, length)) {
        std::memcpy(packed_buffer, cache.packed.data(), cache.packed.size());
        return static_cast<std::uint32_t>(cache.packed.size());
    }
    const std::uint32_t packed_length = lzss_encode(text, length, packed_buffer, work_area);
    cache.remember(text, length, packed_buffer, packed_length);
    return packed_length;
}

// The block as it will be stored. A text longer than board readers unpack is
// stored plain whatever packing would give, so it is not packed at all.
TextBlock choose_form(PackedTextCache& cache, const std::uint8_t* text, std::uint16_t length,
                      std::uint8_t* packed_buffer, std::uint8_t* work_area) {
    if (length > longest_packed_text) return {text, length, MsgTextBlock::plain};
    const std::uint32_t packed_length = pack_text(cache, text, length, packed_buffer, work_area);
    if (stored_packed(packed_length, length))
        return {packed_buffer, static_cast<std::uint16_t>(packed_length), MsgTextBlock::packed};
    return {text, length, MsgTextBlock::plain};
}

// The block as it stands in the file, its prefix and then its data, laid
// out in bytes (which keep their memory from copy to copy).
const std::vector<std::uint8_t>& lay_out_block(const TextBlock& block, std::vector<std::uint8_t>& bytes) {
    bytes.resize(MsgTextBlock::prefix_size + block.stored_length);
    MsgTextBlock::set(bytes.data(), MsgTextBlock::stored_length, block.stored_length);
    MsgTextBlock::set(bytes.data(), MsgTextBlock::coded, block.coded);
    std::copy_n(block.data, block.stored_length, bytes.data() + MsgTextBlock::prefix_size);
    return bytes;
}

// Appends the block at the end of M####.TXT in one transfer and returns
// where it begins. A block that would end past the signed 32-bit offsets is
// refused before anything is written.
std::int32_t append_text_block(ByteFile& text_file, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    return text_file.append(bytes, [&](std::int64_t end) {
        if (!text_block_fits(end, size))
            throw Failure(FailureKind::text_file_full, BoardFileId::conference_txt).with_numbers(INT32_MAX);
    });
}

// What a conference cannot take, checked inside its lock before a copy is
// written, so that it is refused with nothing posted: message numbers used
// up, a header file as long as record numbers reach.
void refuse_full_conference(const ConferenceRecord& record, std::int32_t headers) {
    if (message_numbers_used_up(record.get(ConferenceRecord::last_message_number)))
        throw Failure(FailureKind::message_numbers_used_up).with_numbers(INT32_MAX);
    if (header_file_full(headers)) throw Failure(FailureKind::header_file_full).with_numbers(most_headers);
}

// The write of the read-modify-write of the conference's last message
// number, inside the same lock; the new number is the posted message's.
std::int32_t raise_last_message_number(HeldRegion& conference_lock, std::int16_t conference, ConferenceRecord& record) {
    const std::int32_t raised = record.get(ConferenceRecord::last_message_number) + 1;
    record.set(ConferenceRecord::last_message_number, raised);
    conference_lock.write_record(conference, record);
    return raised;
}

// One read-modify-write of the system's message total, modulo 65,536, under
// one lock on the record held across both transfers.
void raise_message_total(SystemFiles& system) {
    system.update_sysdat1([](SysDat1Record& record) {
        record.set(SysDat1Record::message_total,
                   static_cast<std::uint16_t>(record.get(SysDat1Record::message_total) + 1));
    });
}

// The conference's last header against its counter and its text file,
// inside the conference lock before anything is written: a counter behind
// it would number the copy as a message there already, and a text file
// that ends before its text has lost what the headers point at.
void refuse_conference_disagreeing(ConferenceFiles& files, std::int16_t headers) {
    MsgHeader last;
    if (!read_last_header(files, headers, last)) return;
    const std::int32_t counter = files.conference_record.get(ConferenceRecord::last_message_number);
    const std::int32_t last_number = last.get(MsgHeader::message_number);
    if (counter_behind_headers(counter, last_number))
        throw Failure(FailureKind::counter_behind_headers, BoardFileId::mconf).with_numbers(counter, last_number);
    const std::int64_t length = files.text_file.length();
    const std::int64_t last_end = text_end_of(files, last, length);
    if (text_file_shorter_than_messages(last_end, length))
        throw Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(last_end, length);
}

// The last two decimal digits of a clock value.
unsigned two_digits(int value) { return static_cast<unsigned>(value < 0 ? -value : value) % 100u; }

// "MM/DD/YY HH:MM" of the posting.
struct DateTimeStamp {
    char text[MsgHeader::date_time.width];
};

DateTimeStamp posting_date_time() {
    const platform::LocalDateTime now = platform::local_now();
    DateTimeStamp stamp;
    std::snprintf(stamp.text, sizeof stamp.text, "%02u/%02u/%02u %02u:%02u", two_digits(now.month), two_digits(now.day),
                  two_digits(now.year), two_digits(now.hour), two_digits(now.minute));
    return stamp;
}

// A copy stopped between its header and its index entry leaves the index
// short of the header file, and an entry written past the end would leave
// zeros in between, out of order for readers' searches. So the missing
// entries are rebuilt from their headers. The index's whole entries are
// counted in 32 bits: an index longer than record numbers reach lacks none,
// and its 16-bit count would wrap. Returns the entries rebuilt for copies
// of the job: those copies were cut before their counters.
std::vector<MsgIndexEntry> complete_index(ConferenceFiles& files, std::int16_t headers,
                                          const PostedCopies* job_copies) {
    std::vector<MsgIndexEntry> cut_copies;
    MsgHeader earlier_header;
    MsgIndexEntry rebuilt_entry;
    for (std::int32_t n = files.index_file.whole_records() + 1; n <= headers; ++n) {
        files.header_file.read(static_cast<std::int16_t>(n), earlier_header);
        fill_index_entry(earlier_header, rebuilt_entry);
        files.index_file.write(static_cast<std::int16_t>(n), rebuilt_entry);
        if (job_copies != nullptr && job_copies->is_copy(files, earlier_header)) cut_copies.push_back(rebuilt_entry);
    }
    return cut_copies;
}

// The header and its index entry go to the same record number, one past the
// header file's last, whatever the index file's own length.
std::vector<MsgIndexEntry> write_header_and_index(ConferenceFiles& files, std::int16_t headers,
                                                  const PostedCopies* job_copies, PostingProgress& done) {
    const auto n = static_cast<std::int16_t>(headers + 1);
    std::vector<MsgIndexEntry> cut_copies = complete_index(files, headers, job_copies);
    files.write_header(n);
    done.header_written = true;
    done.message_number = files.header_record.get(MsgHeader::message_number);
    files.write_index_entry(n);
    done.index_written = true;
    return cut_copies;
}

// The counters of one copy, after the conference lock is let go: the
// sender's and the recipient's, then the system's total.
void raise_counters(Board& board, const MsgIndexEntry& entry, std::int16_t conference) {
    board.users.count_message_for_users(entry.get(MsgIndexEntry::from_crc), entry.get(MsgIndexEntry::to_crc),
                                        conference);
    raise_message_total(board.system);
}

// Where a copy goes: to whom, under which subject, into which conference,
// after how many headers.
struct CopyPlace {
    const char* recipient;
    const char* subject;
    std::int16_t conference;
    std::int16_t headers;
};

// The copy's writes inside the conference lock: the text block, the
// conference counter, the header and the index entry, after the entries an
// earlier copy left unwritten. Returns those rebuilt for copies of the job.
std::vector<MsgIndexEntry> write_copy(Board& board, HeldRegion& conference_lock, const CopyPlace& place,
                                      const std::vector<std::uint8_t>& block, const PostedCopies* job_copies,
                                      PostingProgress& done) {
    ConferenceFiles& files = board.conferences;
    done.text_written = true;  // from the first byte on, some of the block may stay behind
    const std::int32_t text_offset = append_text_block(files.text_file, block);
    const std::int32_t message_number =
        raise_last_message_number(conference_lock, place.conference, files.conference_record);
    fill_header(
        files.header_record,
        {posting_date_time().text, board.system.sysdat1_record.get(SysDat1Record::sender_name), place.recipient,
         place.subject, files.conference_record.get(ConferenceRecord::conference_tag), text_offset, message_number});
    fill_index_entry(files.header_record, files.index_record);
    return write_header_and_index(files, place.headers, job_copies, done);
}

void open_posting_files(ConferenceFiles& files, std::int16_t conference) {
    files.open_conference_file();
    files.open_header_file(conference);
    files.refuse_missing_text_file(conference);
    files.open_index_file(conference);
    files.open_text_file(conference);
}

}  // namespace

void fill_header(MsgHeader& header, const HeaderFields& fields) {
    header.clear();
    header.set(MsgHeader::date_time, fields.date_time);
    header.set(MsgHeader::from_name, fields.sender);
    header.set(MsgHeader::to_name, fields.recipient);
    header.set(MsgHeader::subject, fields.subject);
    header.set(MsgHeader::conference_tag, fields.conference_tag);
    header.set(MsgHeader::message_flag, 1);
    header.set(MsgHeader::text_offset, fields.text_offset);
    header.set(MsgHeader::message_number, fields.message_number);
}

// The index entry keys the names as they stand in the header.
void fill_index_entry(const MsgHeader& header, MsgIndexEntry& entry) {
    entry.clear();
    entry.set(MsgIndexEntry::from_crc, crc32_text(header.get(MsgHeader::from_name)));
    entry.set(MsgIndexEntry::to_crc, crc32_text(header.get(MsgHeader::to_name)));
    entry.set(MsgIndexEntry::message_number, header.get(MsgHeader::message_number));
}

bool read_last_header(ConferenceFiles& files, std::int16_t headers, MsgHeader& last) {
    if (headers <= 0) return false;
    files.header_file.read(headers, last);
    return true;
}

std::int64_t last_text_end(ConferenceFiles& files, std::int16_t headers, std::int64_t text_length) {
    MsgHeader last;
    return read_last_header(files, headers, last) ? text_end_of(files, last, text_length) : -1;
}

std::int64_t text_end_of(ConferenceFiles& files, const MsgHeader& last, std::int64_t text_length) {
    const std::int32_t offset = last.get(MsgHeader::text_offset);
    if (offset < 0) return -1;
    const std::int64_t data_start = std::int64_t{offset} + MsgTextBlock::prefix_size;
    if (data_start > text_length) return data_start;
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    files.text_file.read_at(offset, prefix);
    return data_start + MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
}

// The locks follow the lock order of docs/architecture.md: the conference's
// record first, then each counter's record alone.
PostingOutcome post_message(Board& board, const char* recipient, const char* text, std::uint16_t length,
                            std::int16_t conference, const char* subject, std::uint8_t* packed_buffer,
                            std::uint8_t* work_area, PostingProgress* progress, PostedCopies* job_copies,
                            bool skip_held) {
    PostingProgress unwatched;
    PostingProgress& done = progress != nullptr ? *progress : unwatched;
    done.started = true;
    // From the copy's first write to its last a stop signal waits, so that a
    // stopped run never leaves a copy half posted.
    platform::StopSignalHold hold;
    const auto* text_bytes = reinterpret_cast<const std::uint8_t*>(text);
    const std::vector<std::uint8_t>& block = lay_out_block(
        choose_form(board.packed_cache, text_bytes, length, packed_buffer, work_area), board.packed_cache.block);
    ConferenceFiles& files = board.conferences;
    PostingOutcome outcome = PostingOutcome::posted;
    std::vector<MsgIndexEntry> cut_copies;

    // Under the conference lock the text offset, the message number and the
    // header's record number are this poster's alone, and so is the look for
    // a copy the recipient holds: no other poster adds one meanwhile. The
    // files are opened before it is taken and closed after it is let go, so
    // that it is held for the transfers alone.
    open_posting_files(files, conference);
    {
        HeldRegion conference_lock = files.conference_file.hold_record(conference);
        conference_lock.read_record(conference, files.conference_record);
        const std::int32_t headers_in_file = files.header_file.whole_records();
        const auto headers = static_cast<std::int16_t>(std::min(headers_in_file, most_headers));
        // A run that may skip this recipient is refused a full conference
        // only once it is to post into it.
        const bool may_skip = skip_held && job_copies != nullptr;
        if (!may_skip) refuse_full_conference(files.conference_record, headers_in_file);
        refuse_conference_disagreeing(files, headers);
        std::int32_t held = -1;
        if (may_skip) {
            job_copies->bring_up_to_date(files, headers);
            held = job_copies->copy_for(PostedCopies::stored_recipient(recipient));
        }
        if (held != -1) {
            hold.begin();
            outcome = PostingOutcome::already_held;
            done.message_number = held;
            cut_copies = complete_index(files, headers, job_copies);
        } else {
            if (may_skip) refuse_full_conference(files.conference_record, headers_in_file);
            hold.begin();
            cut_copies =
                write_copy(board, conference_lock, {recipient, subject, conference, headers}, block, job_copies, done);
        }
    }
    files.close_all();
    for (const MsgIndexEntry& entry : cut_copies) raise_counters(board, entry, conference);
    if (outcome == PostingOutcome::posted) raise_counters(board, files.index_record, conference);
    return outcome;
}

}  // namespace corvale
