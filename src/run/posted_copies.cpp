#include "run/posted_copies.h"

#include <algorithm>
#include <cstring>

#include "bbsdata/byte_fields.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/posting.h"
#include "bbsdata/whole_reads.h"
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

}  // namespace

PostedCopies::PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                           std::vector<std::uint8_t> text)
    : files_(files), sender_(std::move(sender)), subject_(std::move(subject)), text_(std::move(text)) {
    if (!conference_files_present(files, conference)) return;
    files.open_header_file(conference);
    files.open_text_file(conference);
    open_ = true;
    text_reads_ = std::make_unique<WindowedReads>(files.text_file, files.text_file.whole_records());
    const RecordsRead headers = read_records(files.header_file, most_headers);
    MsgHeader header;
    for (std::int32_t n = 1; n <= headers.count; ++n) {
        std::memcpy(header.data(), headers.record(n), MsgHeader::size);
        if (header.get(MsgHeader::from_name) != sender_ || header.get(MsgHeader::subject) != subject_) continue;
        candidates_.emplace(std::string(header.get(MsgHeader::to_name)),
                            Candidate{header.get(MsgHeader::message_number), header.get(MsgHeader::text_offset)});
    }
}

PostedCopies::~PostedCopies() {
    if (!open_) return;
    files_.header_file.close();
    files_.text_file.close();
}

std::int32_t PostedCopies::copy_for(std::string_view recipient) {
    const auto [first, last] = candidates_.equal_range(recipient);
    for (auto entry = first; entry != last; ++entry)
        if (stored_text_matches(entry->second.text_offset)) return entry->second.message_number;
    return -1;
}

// The block at text_offset, unpacked when packed, holds the job's text.
bool PostedCopies::stored_text_matches(std::int32_t text_offset) {
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    if (!text_reads_->read(text_offset, prefix, sizeof prefix)) return false;
    const std::uint16_t stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    const std::uint16_t coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    std::vector<std::uint8_t> data(stored_length);
    if (!text_reads_->read(std::int64_t{text_offset} + MsgTextBlock::prefix_size, data.data(), stored_length))
        return false;
    if (coded == MsgTextBlock::plain) return data == text_;
    std::vector<std::uint8_t> plain(lzss_decoder_output_room);
    std::vector<std::uint8_t> work(lzss_decoder_work_area_size);
    const std::uint32_t length = lzss_decode(data.data(), stored_length, plain.data(), work.data());
    return length == text_.size() && (length == 0 || std::memcmp(plain.data(), text_.data(), length) == 0);
}

}  // namespace corvale
