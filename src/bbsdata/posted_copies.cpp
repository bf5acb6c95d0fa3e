#include "bbsdata/posted_copies.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bbsdata/byte_fields.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/posting.h"
#include "coding/crc32.h"
#include "coding/lzss.h"
#include "coding/lzss.h"
#include "platform/dos_path.h"

namespace corvale {
namespace {

bool conference_files_present(const ConferenceFiles& files, std::int16_t conference) {
    for (const char* extension : {"PTR", "IDX", "TXT"}) {
        BoardPath path;
        files.format_path(path, conference, extension);
        std::string host;
        if (!platform::resolve_dos_path(path.text, platform::PathIntent::existing, host)) return false;
    }
    return true;
}

// A part of the text file known to lie within it.
void read_text_bytes(ByteFile& text_file, std::int64_t position, std::uint8_t* buffer, std::uint16_t size) {
    if (size != 0) text_file.read_at(static_cast<std::int32_t>(position), {buffer, size});
}

void unpack(StoredText& text, const std::vector<std::uint8_t>& data) {
    const PackedExtent extent = scan_packed_text(data.data(), text.stored_length);
    text.plain_length = extent.plain_length;
    if (!extent.has_end) {
        text.fault = TextFault::cut_short;
        return;
    }
    if (extent.plain_length > lzss_decoder_output_limit) {
        text.fault = TextFault::too_long;
        return;
    }
    std::vector<std::uint8_t> work(lzss_decoder_work_area_size);
    text.plain.resize(lzss_decoder_output_room);
    const std::uint32_t length = lzss_decode(data.data(), text.stored_length, text.plain.data(), work.data());
    text.plain.resize(length);
}

}  // namespace

bool StoredText::packed() const { return coded != MsgTextBlock::plain; }

StoredText read_text_block(ByteFile& text_file, std::int64_t text_file_length, std::int32_t text_offset) {
    StoredText text;
    if (text_offset < 0 || text_offset + static_cast<std::int64_t>(MsgTextBlock::prefix_size) > text_file_length) {
        text.fault = TextFault::offset_outside;
        return text;
    }
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    read_text_bytes(text_file, text_offset, prefix, sizeof prefix);
    text.stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    text.coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    const std::int64_t data_start = text_offset + static_cast<std::int64_t>(MsgTextBlock::prefix_size);
    if (data_start + text.stored_length > text_file_length) {
        text.fault = TextFault::runs_past_end;
        return text;
    }
    std::vector<std::uint8_t> data(text.stored_length);
    read_text_bytes(text_file, data_start, data.data(), text.stored_length);
    if (text.packed()) {
        unpack(text, data);
    } else {
        text.plain_length = text.stored_length;
        text.plain = std::move(data);
    }
    return text;
}

PostedCopies::PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                           std::vector<std::uint8_t> text)
    : files_(files), sender_(std::move(sender)), subject_(std::move(subject)), text_(std::move(text)) {
    if (!conference_files_present(files, conference)) return;
    files.open_header_file(conference);
    files.open_index_file(conference);
    files.open_text_file(conference);
    open_ = true;
    text_file_length_ = files.text_file.length();
    const std::uint32_t sender_crc = crc32_text(sender_);
    const std::int32_t headers = files.header_file.whole_records();
    const std::int32_t entries = std::min(files.index_file.whole_records(), headers);
    for (std::int32_t n = 1; n <= entries && n <= most_headers; ++n) {
        files.read_index_entry(static_cast<std::int16_t>(n));
        if (files.index_record.get(MsgIndexEntry::from_crc) == sender_crc)
            records_by_recipient_.emplace(files.index_record.get(MsgIndexEntry::to_crc), static_cast<std::int16_t>(n));
    }
}

PostedCopies::~PostedCopies() {
    if (!open_) return;
    files_.header_file.close();
    files_.index_file.close();
    files_.text_file.close();
}

std::int32_t PostedCopies::copy_for(std::string_view recipient) {
    const auto [first, last] = records_by_recipient_.equal_range(crc32_text(recipient));
    for (auto entry = first; entry != last; ++entry) {
        files_.read_header(entry->second);
        const MsgHeader& header = files_.header_record;
        if (header.get(MsgHeader::from_name) != sender_ || header.get(MsgHeader::to_name) != recipient ||
            header.get(MsgHeader::subject) != subject_)
            continue;
        const std::int32_t number = header.get(MsgHeader::message_number);
        if (stored_text_matches(header.get(MsgHeader::text_offset))) return number;
    }
    return -1;
}

// The block at text_offset, unpacked when packed, holds the job's text.
bool PostedCopies::stored_text_matches(std::int32_t text_offset) {
    const StoredText stored = read_text_block(files_.text_file, text_file_length_, text_offset);
    return stored.fault == TextFault::none && stored.plain == text_;
}

}  // namespace corvale
