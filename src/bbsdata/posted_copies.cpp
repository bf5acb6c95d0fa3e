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

// Finds which recipients already have a given message by matching what a conference's files store.
// The constructor picks candidate headers by sender and subject, then read_text_block fetches each
// candidate's block, unpacks it if need be and hands back a StoredText whose fault tells whether
// its bytes can be compared. Matches go into first_copy_, which copy_for reads and add_copy
// extends. Names and subjects are compared exactly as a header stores them, so callers pass names
// through stored_recipient first.
bool conference_files_present(const ConferenceFiles& files, std::int16_t conference) {
    for (const char* extension : {"PTR", "IDX", "TXT"}) {
        BoardPath path;
        files.format_path(path, conference, extension);
        std::string host;
        if (!platform::resolve_dos_path(path.text, platform::PathIntent::existing, host)) return false;
    }
    return true;
}

// Sizes the text from its tokens before decoding anything. On a fault plain stays empty, but
// plain_length still holds what the scan found.
void unpack(StoredText& text, const std::vector<std::uint8_t>& data) {
    const PackedExtent extent = scan_packed_text(data.data(), text.stored_length);
    text.plain_length = extent.plain_length;
    if (!extent.has_end) {
        text.fault = TextFault::cut_short;
        return;
    }
    // This must come before the decode, which writes into a buffer of fixed size.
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

// Every value other than plain counts as packed, not just the one that posting writes.
bool StoredText::packed() const { return coded != MsgTextBlock::plain; }

// Counts a line at each NUL, and one more for text left after the last. The bytes A, NUL, NUL, B
// give three lines with both flags set: the second NUL ends an empty line, and B has no NUL after
// it. An empty text has no lines and no flags.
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
    text.stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    text.coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    std::vector<std::uint8_t> data(text.stored_length);
    // The sum is made in 64 bits, since an offset near 2^31 - 1 plus the prefix would overflow 32.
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
    BoardFileHandle& file;
    ~ClosedAtEnd() { file.close(); }
};

}  // namespace

PostedCopies::PostedCopies(ConferenceFiles& files, std::int16_t conference, std::string sender, std::string subject,
                           std::vector<std::uint8_t> text) {
    if (!conference_files_present(files, conference)) return;
    std::vector<Candidate> candidates;
    {
        // The inner block ends the header file's use before the text file is opened. What a
        // candidate needs is copied out, because header is overwritten by the next record.
        files.open_header_file(conference);
        const ClosedAtEnd closed{files.header_file};
        const RecordsRead headers = read_records(files.header_file, most_headers);
        MsgHeader header;
        for (std::int32_t n = 1; n <= headers.count; ++n) {
            std::memcpy(header.data(), headers.record(n), MsgHeader::size);
            if (header.get(MsgHeader::from_name) != sender || header.get(MsgHeader::subject) != subject) continue;
            candidates.push_back({std::string(header.get(MsgHeader::to_name)), header.get(MsgHeader::message_number),
                                  header.get(MsgHeader::text_offset)});
        }
    }
    if (candidates.empty()) return;
    files.open_text_file(conference);
    const ClosedAtEnd closed{files.text_file};
    WindowedReads text_reads(files.text_file, files.text_file.length());
    for (const Candidate& candidate : candidates) {
        // Candidates stand in record order, so the lowest record that matches wins, and later ones
        // for that recipient cost no read.
        if (first_copy_.count(candidate.recipient) != 0) continue;
        const StoredText stored = read_text_block(text_reads, candidate.text_offset);
        // A block with a fault is no copy and stops nothing; a later candidate for the same
        // recipient may still match. Comparing unpacked bytes lets packed and plain copies match
        // alike.
        if (stored.fault == TextFault::none && stored.plain == text)
            first_copy_.emplace(candidate.recipient, candidate.message_number);
    }
}

PostedCopies PostedCopies::of_job(Board& board, std::int16_t conference, const char* subject, const char* text,
                                  std::size_t length) {
    MsgHeader header;
    // Sender and subject go through a header's fields so that they are cut just as stored ones
    // are; an uncut long subject would match no header.
    header.set(MsgHeader::from_name, board.system.sysdat1_record.get(SysDat1Record::sender_name));
    header.set(MsgHeader::subject, subject);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    return PostedCopies(board.conferences, conference, std::string(header.get(MsgHeader::from_name)),
                        std::string(header.get(MsgHeader::subject)), std::vector<std::uint8_t>(bytes, bytes + length));
}

std::int32_t PostedCopies::copy_for(std::string_view recipient) const {
    // The map's transparent comparison looks up the view without building a string.
    const auto found = first_copy_.find(recipient);
    return found != first_copy_.end() ? found->second : -1;
}

void PostedCopies::add_copy(std::string_view recipient, std::int32_t message_number) {
    // emplace leaves an existing entry alone: after 12, adding 40 for the same recipient still
    // gives 12.
    first_copy_.emplace(std::string(recipient), message_number);
}

std::string PostedCopies::stored_recipient(const char* name) {
    MsgHeader header;
    header.set(MsgHeader::to_name, name);
    return std::string(header.get(MsgHeader::to_name));
}

}  // namespace corvale
