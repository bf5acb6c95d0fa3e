#include "bbsdata/posting.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbsdata/board_messages.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/system_files.h"
#include "bbsdata/user_base.h"
#include "coding/crc32.h"
#include "platform/clock.h"
#include "platform/fatal.h"

namespace corvale {
namespace {

struct TextBlock {
    const std::uint8_t* data;
    std::uint16_t stored_length;
    std::uint16_t coded;
};

// The previous copy's text and its packed form: a copy with the same bytes
// reuses the packed form instead of packing again.
struct PackedTextCache {
    std::vector<std::uint8_t> text;
    std::vector<std::uint8_t> packed;
    bool valid = false;

    bool holds(const std::uint8_t* bytes, std::uint16_t length) const {
        return valid && text.size() == length && (length == 0 || std::memcmp(text.data(), bytes, length) == 0);
    }
};

PackedTextCache packed_cache;

std::uint32_t pack_text(const std::uint8_t* text, std::uint16_t length, std::uint8_t* packed_buffer,
                        std::uint8_t* work_area) {
    if (packed_cache.holds(text, length)) {
        std::memcpy(packed_buffer, packed_cache.packed.data(), packed_cache.packed.size());
        return static_cast<std::uint32_t>(packed_cache.packed.size());
    }
    const std::uint32_t packed_length = lzss_encode(text, length, packed_buffer, work_area);
    packed_cache.valid = false;
    try {
        packed_cache.text.assign(text, text + length);
        packed_cache.packed.assign(packed_buffer, packed_buffer + packed_length);
        packed_cache.valid = true;
    } catch (const std::bad_alloc&) {
        // Without room to remember it the next copy simply packs again.
    }
    return packed_length;
}

TextBlock choose_form(const std::uint8_t* text, std::uint16_t length, const std::uint8_t* packed,
                      std::uint32_t packed_length) {
    if (stored_packed(packed_length, length))
        return {packed, static_cast<std::uint16_t>(packed_length), MsgTextBlock::packed};
    return {text, length, MsgTextBlock::plain};
}

// Writes the block's three parts at the stream's position; false when any
// part moved short.
bool write_block_parts(Stream* stream, const TextBlock& block) {
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    store_u16(prefix, block.stored_length);
    store_u16(prefix + MsgTextBlock::stored_length_size, block.coded);
    if (locked_write(prefix, MsgTextBlock::stored_length_size, 1, stream) != 1) return false;
    if (locked_write(prefix + MsgTextBlock::stored_length_size, MsgTextBlock::coded_size, 1, stream) != 1)
        return false;
    return block.stored_length == 0 || locked_write(block.data, block.stored_length, 1, stream) == 1;
}

// Appends the block at the end of M####.TXT and returns where it begins. A
// short write leaves its partial block behind unreferenced and writes a
// fresh whole block at the file's new end: another node may have appended
// meanwhile, so a block is never rewritten in place.
std::int32_t append_text_block(std::int16_t conference, const TextBlock& block) {
    open_text_file(conference);
    std::int32_t text_offset = 0;
    text_file.attempts(Transfer::write, [&](Stream* stream) {
        if (!stream->seek(0, platform::SeekFrom::end)) return false;
        const std::int64_t end = stream->tell();
        if (end < 0) return false;
        text_offset = static_cast<std::int32_t>(end);
        return write_block_parts(stream, block);
    });
    text_file.close();
    return text_offset;
}

// One read-modify-write of the conference's last message number, inside the
// lock the posting holds on the conference's record; the new number is the
// posted message's.
std::int32_t raise_last_message_number(HeldRegion& conference_lock, std::int16_t conference) {
    conference_file.read_record_held(conference_lock, conference, conference_record.data());
    conference_record.set_last_message_number(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(conference_record.last_message_number()) + 1));
    widen_counter_window();
    conference_file.write_record_held(conference_lock, conference, conference_record.data());
    return conference_record.last_message_number();
}

// One read-modify-write of the system's message total, modulo 65,536, under
// one lock on the record held across both transfers.
void raise_message_total() {
    update_sysdat1([] {
        sysdat1_record.set_message_total(static_cast<std::uint16_t>(sysdat1_record.message_total() + 1));
    });
}

void refuse_full_header_file(std::int16_t conference) {
    open_header_file(conference);
    const std::int32_t headers = header_file.whole_records();
    header_file.close();
    if (headers >= most_headers) fatal("%s", board_messages::header_file_full);
}

// The last two decimal digits of a clock value.
unsigned two_digits(int value) { return static_cast<unsigned>(value < 0 ? -value : value) % 100u; }

// "MM/DD/YY HH:MM" of the posting.
void stamp_date_time(MsgHeader& header) {
    const platform::LocalDateTime now = platform::local_now();
    char stamp[MsgHeader::date_time_width];
    std::snprintf(stamp, sizeof stamp, "%02u/%02u/%02u %02u:%02u", two_digits(now.month), two_digits(now.day),
                  two_digits(now.year), two_digits(now.hour), two_digits(now.minute));
    header.set_date_time(stamp);
}

void fill_header(const char* recipient, const char* subject, std::int32_t text_offset,
                 std::int32_t message_number) {
    header_record.clear();
    stamp_date_time(header_record);
    header_record.set_from_name(sysdat1_record.sender_name());
    header_record.set_to_name(recipient);
    header_record.set_subject(subject);
    header_record.set_conference_tag(conference_record.conference_tag());
    header_record.set_message_flag(1);
    header_record.set_text_offset(text_offset);
    header_record.set_message_number(message_number);
}

std::uint32_t crc_of(std::string_view name) {
    return crc32_block(name.data(), static_cast<std::uint16_t>(name.size()));
}

// The index entry keys the names as they stand in the header.
void fill_index_entry() {
    index_record.clear();
    index_record.set_from_crc(crc_of(header_record.from_name()));
    index_record.set_to_crc(crc_of(header_record.to_name()));
    index_record.set_message_number(header_record.message_number());
}

// A copy stopped between its header and its index entry leaves the index
// short of the header file, and an entry written past the end would leave
// zeros in between, out of order for readers' searches. So the missing
// entries are first rebuilt from their headers. The index's whole entries
// are counted in 32 bits: an index longer than record numbers reach lacks
// none, and its 16-bit count would wrap.
void complete_index(std::int16_t headers) {
    const MsgHeader new_header = header_record;
    const MsgIndexEntry new_entry = index_record;
    for (std::int32_t n = index_file.whole_records() + 1; n <= headers; ++n) {
        read_header(static_cast<std::int16_t>(n));
        fill_index_entry();
        write_index_entry(static_cast<std::int16_t>(n));
    }
    header_record = new_header;
    index_record = new_entry;
}

// The header and its index entry go to the same record number, one past the
// header file's last, whatever the index file's own length.
void write_header_and_index(std::int16_t conference) {
    open_header_file(conference);
    open_index_file(conference);
    const auto n = static_cast<std::int16_t>(count_headers() + 1);
    complete_index(static_cast<std::int16_t>(n - 1));
    write_header(n);
    write_index_entry(n);
    header_file.close();
    index_file.close();
}

}  // namespace

// Lock order, the same in every poster, so that no two can deadlock:
//   1. the conference's MCONF.DAT record, held from before the text file's
//      end is taken until the index entry is written; inside it only the
//      single-transfer locks of that conference's M####.TXT, M####.PTR and
//      M####.IDX, each released before the next is taken;
//   2. then, one at a time and each released before the next is taken, the
//      sender's USERS.DAT record, the recipient's USERS.SUP record and the
//      SYSDAT1.DAT record, each held across its counter's read and write.
// No lock is ever requested while one of a later step is held. The counter
// locks are held for two transfers; the conference lock for one append and
// three record writes, so a peer's own minute of retries is not used up.
void post_message(const char* recipient, const char* text, std::uint16_t length, std::int16_t conference,
                  const char* subject, std::uint8_t* packed_buffer, std::uint8_t* work_area) {
    const auto* text_bytes = reinterpret_cast<const std::uint8_t*>(text);
    // A text longer than board readers unpack is stored plain whatever
    // packing would give, so it is not packed at all.
    const std::uint32_t packed_length =
        length <= longest_packed_text ? pack_text(text_bytes, length, packed_buffer, work_area) : length;
    const TextBlock block = choose_form(text_bytes, length, packed_buffer, packed_length);

    // Under the conference lock the text offset, the message number and the
    // header's record number are this poster's alone.
    open_conference_file();
    {
        HeldRegion conference_lock;
        conference_file.hold_record(conference_lock, conference);
        refuse_full_header_file(conference);
        const std::int32_t text_offset = append_text_block(conference, block);
        const std::int32_t message_number = raise_last_message_number(conference_lock, conference);
        fill_header(recipient, subject, text_offset, message_number);
        fill_index_entry();
        write_header_and_index(conference);
    }
    conference_file.close();
    count_message_for_users(index_record.from_crc(), index_record.to_crc(), conference);
    raise_message_total();
}

}  // namespace corvale
