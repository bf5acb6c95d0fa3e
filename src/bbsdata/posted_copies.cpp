// SPDX-License-Identifier: MIT
#include "bbsdata/posted_copies.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "bbsdata/board.h"
#include "bbsdata/byte_fields.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/posting.h"
#include "bbsdata/whole_reads.h"
#include "coding/lzss.h"
#include "platform/dos_path.h"

namespace corvale {
namespace {

// The search asks this before opening anything, so a conference lacking one of the files gives an
// empty result instead of reaching the open calls.
bool conference_files_present(const ConferenceFiles& files, std::int16_t conference) {
    for (const char* extension : {"PTR", "IDX", "TXT"}) {
        BoardPath path;
        files.format_path(path, conference, extension);
        if (!platform::resolve_dos_path(path.text, platform::PathIntent::existing)) return false;
    }
    return true;
}

// Walks the tokens before decoding any, so both faults are found without writing output.
// plain_length is set ahead of the fault checks and so is filled in for them too, while plain
// stays empty.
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
    // The decoder gets its full output room first, and the second resize cuts the buffer to the
    // bytes it produced.
    text.plain.resize(lzss_decoder_output_room);
    const std::uint32_t length = lzss_decode(data.data(), text.stored_length, text.plain.data(), work.data());
    text.plain.resize(length);
}

}  // namespace

// Any value other than plain counts as packed, so a block with an unfamiliar coded value goes
// through the token scan too.
bool StoredText::packed() const { return coded != MsgTextBlock::plain; }

// A NUL closes a line, and leftover bytes count as one more. "A", NUL, NUL, "B" gives three lines
// with both flags set; a length of 0 gives no lines and no flags.
TextShape shape_of_text(const std::uint8_t* text, std::size_t length) {
    TextShape shape;
    bool line_has_text = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != 0) {
            line_has_text = true;
            continue;
        }
        if (!line_has_text) shape.empty_line = true;
        ++shape.lines;
        line_has_text = false;
    }
    if (line_has_text) {
        shape.no_final_nul = true;
        ++shape.lines;
    }
    return shape;
}

StoredText read_text_block(WindowedReads& text_reads, std::int32_t text_offset) {
    StoredText text;
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    if (text_offset < 0 || !text_reads.read(text_offset, prefix, sizeof prefix)) {
        text.fault = TextFault::offset_outside;
        return text;
    }
    // The length is a 16-bit field, so a damaged prefix can ask for at most 65,535 bytes here.
    text.stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    text.coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    std::vector<std::uint8_t> data(text.stored_length);
    // The sum is formed in 64 bits, since an offset near the top of the 32-bit range would
    // overflow once the prefix is added.
    if (!text_reads.read(text_offset + static_cast<std::int64_t>(MsgTextBlock::prefix_size), data.data(),
                         text.stored_length)) {
        text.fault = TextFault::runs_past_end;
        return text;
    }
    if (text.packed()) {
        unpack(text, data);
    } else {
        text.plain_length = text.stored_length;
        text.plain = std::move(data);
    }
    return text;
}

namespace {

// A header that may be a copy of the job's message, waiting for its text to
// be compared.
struct Candidate {
    std::string recipient;
    std::int32_t message_number;
    std::int32_t text_offset;
};

// Closes a conference file however the search ends.
struct ClosedAtEnd {
    // Held by reference, so the handle must outlive this guard.
    BoardFileHandle& file;
    ~ClosedAtEnd() { file.close(); }
};

}  // namespace

PostedCopies::PostedCopies(std::string sender, std::string subject, std::vector<std::uint8_t> text)
    : sender_(std::move(sender)), subject_(std::move(subject)), text_(std::move(text)) {}

// Compares whole stored fields. sender_ and subject_ must already be cut to field width, or a long
// subject would never match.
bool PostedCopies::from_job(const MsgHeader& header) const {
    return header.get(MsgHeader::from_name) == sender_ && header.get(MsgHeader::subject) == subject_;
}

// The names are compared first, so the text file is read only for a header that could match.
bool PostedCopies::is_copy(ConferenceFiles& files, const MsgHeader& header) const {
    if (!from_job(header)) return false;
    WindowedReads text_reads(files.text_file, files.text_file.length());
    const StoredText stored = read_text_block(text_reads, header.get(MsgHeader::text_offset));
    return stored.fault == TextFault::none && stored.plain == text_;
}

void PostedCopies::bring_up_to_date(ConferenceFiles& files, std::int32_t headers) {
    headers = std::min(headers, most_headers);
    // The recipients found so far go along with the count, including those entered through
    // add_copy, because their message numbers may no longer hold.
    if (headers < headers_seen_) {
        headers_seen_ = 0;
        first_copy_.clear();
    }
    if (headers == headers_seen_) return;
    // headers is above headers_seen_ here, so the difference is positive. With 10 seen and 12
    // asked for, two records are read, starting at record offset 10.
    std::vector<std::uint8_t> added(static_cast<std::size_t>(headers - headers_seen_) * MsgHeader::size);
    files.header_file.read_region(headers_seen_ * std::int32_t{MsgHeader::size}, added);
    headers_seen_ = headers;
    std::vector<Candidate> candidates;
    MsgHeader header;
    for (std::size_t at = 0; at < added.size(); at += MsgHeader::size) {
        std::memcpy(header.data(), added.data() + at, MsgHeader::size);
        if (!from_job(header)) continue;
        // The recipient is copied out because the next pass overwrites header.
        candidates.push_back({std::string(header.get(MsgHeader::to_name)), header.get(MsgHeader::message_number),
                              header.get(MsgHeader::text_offset)});
    }
    if (candidates.empty()) return;
    WindowedReads text_reads(files.text_file, files.text_file.length());
    for (const Candidate& candidate : candidates) {
        // Candidates stand in file order, so the earliest matching copy wins and later ones for
        // that recipient cost no text read.
        if (first_copy_.count(candidate.recipient) != 0) continue;
        const StoredText stored = read_text_block(text_reads, candidate.text_offset);
        // The fault test matters for an empty job text: a faulty block also leaves plain empty and
        // would otherwise compare equal.
        if (stored.fault == TextFault::none && stored.plain == text_)
            first_copy_.emplace(candidate.recipient, candidate.message_number);
    }
}

// Sender and subject pass through a header record, so they are cut just as posting cuts them and
// from_job can compare them directly.
PostedCopies PostedCopies::for_job(Board& board, const char* subject, const char* text, std::size_t length) {
    MsgHeader header;
    header.set(MsgHeader::from_name, board.system.sysdat1_record.get(SysDat1Record::sender_name));
    header.set(MsgHeader::subject, subject);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    return PostedCopies(std::string(header.get(MsgHeader::from_name)), std::string(header.get(MsgHeader::subject)),
                        std::vector<std::uint8_t>(bytes, bytes + length));
}

PostedCopies PostedCopies::of_job(Board& board, std::int16_t conference, const char* subject, const char* text,
                                  std::size_t length) {
    PostedCopies copies = for_job(board, subject, text, length);
    ConferenceFiles& files = board.conferences;
    if (!conference_files_present(files, conference)) return copies;
    files.open_header_file(conference);
    // Each guard follows its own open, so if opening the text file throws, the header file is
    // still closed.
    const ClosedAtEnd header_closed{files.header_file};
    files.open_text_file(conference);
    const ClosedAtEnd text_closed{files.text_file};
    copies.bring_up_to_date(files, files.header_file.whole_records());
    return copies;
}

// Expects the name as stored_recipient returns it. The map's transparent comparison lets the view
// be looked up without building a string.
std::int32_t PostedCopies::copy_for(std::string_view recipient) const {
    const auto found = first_copy_.find(recipient);
    return found != first_copy_.end() ? found->second : -1;
}

// An existing entry stays: a recipient with copy 12 keeps 12 when 20 is added. headers_seen_ is
// untouched, so a later look may still read the new copy's header, and then skips it as already
// held.
void PostedCopies::add_copy(std::string_view recipient, std::int32_t message_number) {
    first_copy_.emplace(std::string(recipient), message_number);
}

// post_message looks names up in this form, since a name longer than the field would miss its cut
// version in the map.
std::string PostedCopies::stored_recipient(const char* name) {
    MsgHeader header;
    header.set(MsgHeader::to_name, name);
    return std::string(header.get(MsgHeader::to_name));
}

}  // namespace corvale
