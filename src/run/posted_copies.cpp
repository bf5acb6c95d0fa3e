// SPDX-License-Identifier: MIT
#include "run/posted_copies.h"

#include <algorithm>
#include <cstring>

#include "bbsdata/byte_fields.h"
#include "bbsdata/conference_files.h"
#include "coding/crc32.h"
#include "coding/lzss.h"
#include "platform/dos_path.h"

namespace corvale {
namespace {

// Finds messages already in a conference that match a job's sender, recipient, subject and text.
// The constructor opens the conference's files and scans the index once, keeping the sender's
// record numbers by recipient CRC. copy_for then reads the headers of those candidates alone, and
// stored_text_matches compares the text last. The files stay open until the destructor, and header
// reads go through the record buffer shared in ConferenceFiles.
std::uint32_t crc_of(std::string_view name) {
    return crc32_block(name.data(), static_cast<std::uint16_t>(name.size()));
}

// One missing file is enough for false; the constructor then opens nothing and copy_for returns -1
// for every name.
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
void read_text_bytes(RecordFile& text_file, std::int64_t position, std::uint8_t* buffer, std::uint16_t size) {
    if (size != 0) text_file.read_at(static_cast<std::int32_t>(position), buffer, size);
}

}  // namespace

PostedCopies::PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                           std::vector<std::uint8_t> text)
    : files_(files), sender_(std::move(sender)), subject_(std::move(subject)), text_(std::move(text)) {
    if (!conference_files_present(files, conference)) return;
    files.open_header_file(conference);
    files.open_index_file(conference);
    files.open_text_file(conference);
    // Tells the destructor that there are files to close.
    open_ = true;
    // Measured once: a block that ends beyond this length counts as no match, even if the file has
    // grown since.
    text_file_length_ = files.text_file.stream()->length();
    const std::uint32_t sender_crc = crc_of(sender_);
    const std::int32_t headers = files.header_file.whole_records();
    // The shorter file sets the bound, so that each index entry kept has a header to read: 12
    // entries and 10 headers give 10.
    const std::int32_t entries = std::min(files.index_file.whole_records(), headers);
    // Record numbers are kept in 16 bits; the 32-bit counter can pass 32767 and end the loop
    // without wrapping.
    for (std::int32_t n = 1; n <= entries && n <= 32767; ++n) {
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
    // Entries with equal keys keep their insertion order, so the lowest record number is tried
    // first.
    const auto [first, last] = records_by_recipient_.equal_range(crc_of(recipient));
    for (auto entry = first; entry != last; ++entry) {
        files_.read_header(entry->second);
        const MsgHeader& header = files_.header_record;
        // Different names can share a CRC, so the names themselves decide.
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
    // Added in 64 bits, so that a large offset cannot overflow the sum.
    const std::int64_t data_start = static_cast<std::int64_t>(text_offset) + MsgTextBlock::prefix_size;
    if (text_offset < 0 || data_start > text_file_length_) return false;
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    read_text_bytes(files_.text_file, text_offset, prefix, sizeof prefix);
    const std::uint16_t stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    const std::uint16_t coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    // With a file of 1000 bytes, data starting at 900 and a stored length of 150 would end at
    // 1050, so it is no match.
    if (data_start + stored_length > text_file_length_) return false;
    std::vector<std::uint8_t> data(stored_length);
    read_text_bytes(files_.text_file, data_start, data.data(), stored_length);
    // Any other value of coded is taken as packed.
    if (coded == MsgTextBlock::plain) return data == text_;
    std::vector<std::uint8_t> plain(lzss_decoder_output_room);
    std::vector<std::uint8_t> work(lzss_decoder_work_area_size);
    const std::uint32_t length = lzss_decode(data.data(), stored_length, plain.data(), work.data());
    // The lengths are compared first, which keeps memcmp within both buffers.
    return length == text_.size() && (length == 0 || std::memcmp(plain.data(), text_.data(), length) == 0);
}

}  // namespace corvale
