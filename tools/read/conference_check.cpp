// SPDX-License-Identifier: MIT
#include "conference_check.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbsdata/conference_files.h"
#include "bbsdata/failure.h"
#include "bbsdata/posting.h"
#include "coding/crc32.h"

namespace corvale::tools {
namespace {

// Verifies one conference: its files are read while the conference record is held, then headers,
// index entries and text blocks are checked against each other. One pass over the headers checks
// each record and gathers where its text block lies; the overlaps, the text file's length and the
// last message number are judged after it, since they need all the headers. What is wrong goes
// into the findings as a problem or a warning and the check carries on. Record numbers start at 1.
MsgHeader header_of(const ConferenceReads& reads, std::int32_t record) {
    MsgHeader header;
    std::memcpy(header.data(), reads.headers.record(record), MsgHeader::size);
    return header;
}

std::string message_label(std::int32_t record, std::int32_t number) {
    return "message " + std::to_string(number) + " (record " + std::to_string(record) + ")";
}

void check_file_sizes(const ConferenceState& state, Findings& findings) {
    // Only reported here; the loop in check_conference runs to state.headers, not to the number
    // found in the file.
    if (state.headers_in_file > most_headers)
        findings.problem("the header file holds " + std::to_string(state.headers_in_file) + " headers, more than the " +
                         std::to_string(most_headers) + " that record numbers reach; only the first " +
                         std::to_string(most_headers) + " are checked");
    // Whole headers are counted from the start, so a remainder is a piece left at the end of the
    // file; it is a warning because no record is made from it.
    const std::int64_t header_rest = state.header_bytes % MsgHeader::size;
    if (header_rest != 0)
        findings.warning("the header file ends in " + std::to_string(header_rest) + " bytes that make no whole header");
    const std::int64_t index_rest = state.index_bytes % MsgIndexEntry::size;
    if (index_rest != 0)
        findings.warning("the index file ends in " + std::to_string(index_rest) + " bytes that make no whole entry");
    // Too few entries leave headers without one, which is a problem; extra entries belong to no
    // header and only earn a warning.
    if (state.index_entries < state.headers)
        findings.problem("the index holds " + std::to_string(state.index_entries) + " entries for " +
                         std::to_string(state.headers) + " headers");
    else if (state.index_entries > state.headers)
        findings.warning("the index holds " + std::to_string(state.index_entries) + " entries for only " +
                         std::to_string(state.headers) + " headers");
}

// Takes the header as the truth: its number is compared directly, and both CRCs are worked out
// again from its names. The record must be within the index's entries, so the caller tests that
// first.
void check_index_entry(const RecordsRead& index, std::int32_t record, const MsgHeader& header, Findings& findings) {
    MsgIndexEntry index_record;
    std::memcpy(index_record.data(), index.record(record), MsgIndexEntry::size);
    const std::string label = message_label(record, header.get(MsgHeader::message_number));
    if (index_record.get(MsgIndexEntry::message_number) != header.get(MsgHeader::message_number))
        findings.problem(label + ": the index entry holds number " +
                         std::to_string(index_record.get(MsgIndexEntry::message_number)));
    if (index_record.get(MsgIndexEntry::from_crc) != crc32_text(header.get(MsgHeader::from_name)))
        findings.problem(label + ": the index entry's sender CRC does not match \"" +
                         std::string(header.get(MsgHeader::from_name)) + "\"");
    if (index_record.get(MsgIndexEntry::to_crc) != crc32_text(header.get(MsgHeader::to_name)))
        findings.problem(label + ": the index entry's recipient CRC does not match \"" +
                         std::string(header.get(MsgHeader::to_name)) + "\"");
}

// Where a message's text block lies in the text file.
struct BlockSpan {
    std::int64_t start;
    // One past the block's last byte. A block from 0 to 130 and one starting at 130 only touch;
    // one starting at 128 begins inside the first.
    std::int64_t end;
    // Kept with the span because sorting by start loses the order of the records.
    std::string label;
};

// The text's findings; the block's span when its prefix lies in the file.
void check_text(WindowedReads& text_reads, std::int32_t record, const MsgHeader& header, Findings& findings,
                std::vector<BlockSpan>& spans) {
    const std::string label = message_label(record, header.get(MsgHeader::message_number));
    const std::int32_t offset = header.get(MsgHeader::text_offset);
    const StoredText text = read_text_block(text_reads, offset);
    // A block with another fault still gets its span, so it takes part in the overlap check. The
    // sum is made in 64 bits, as a 32-bit offset near its limit plus a length could overflow.
    if (text.fault != TextFault::offset_outside)
        spans.push_back(
            {offset, std::int64_t{offset} + static_cast<std::int64_t>(MsgTextBlock::prefix_size) + text.stored_length,
             label});
    // Without a text that could be read there is no shape to judge, so the fault is the block's
    // last finding here.
    if (text.fault != TextFault::none) {
        findings.problem(label + ": " + describe_fault(text, offset));
        return;
    }
    if (text.coded != MsgTextBlock::plain && text.coded != MsgTextBlock::packed)
        findings.warning(label + ": the text block's form is " + std::to_string(text.coded) +
                         ", neither plain (0) nor packed (1); read as packed");
    const TextShape shape = shape_of_text(text.plain.data(), text.plain.size());
    if (shape.empty_line) findings.warning(label + ": the text holds two NULs in a row (an empty line)");
    if (shape.no_final_nul) findings.warning(label + ": the text does not end with a NUL");
}

// Two headers whose blocks share bytes: one message's text would be another's.
void check_overlaps(std::vector<BlockSpan> spans, Findings& findings) {
    // Stable, so that blocks with the same start stay in record order and the later record is the
    // one reported as sharing the earlier one's. The list is a copy, and the caller's is not
    // reordered.
    std::stable_sort(spans.begin(), spans.end(),
                     [](const BlockSpan& a, const BlockSpan& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const BlockSpan& before = spans[i - 1];
        const BlockSpan& block = spans[i];
        if (block.start == before.start)
            findings.problem(block.label + ": its text block at " + std::to_string(block.start) + " is also " +
                             before.label + "'s");
        else if (block.start < before.end)
            findings.problem(block.label + ": its text block at " + std::to_string(block.start) + " begins inside " +
                             before.label + "'s, which runs from " + std::to_string(before.start) + " to " +
                             std::to_string(before.end));
    }
}

// What posting refuses: headers that point past the end of the text file.
void check_text_file_length(ConferenceFiles& files, const ConferenceState& state, Findings& findings) {
    const std::int64_t last_end = last_text_end(files, static_cast<std::int16_t>(state.headers), state.text_bytes);
    if (!text_file_shorter_than_messages(last_end, state.text_bytes)) return;
    // Built as the same kind of failure and formatted by the common function, so the finding reads
    // as that failure's message does elsewhere.
    const Failure shorter =
        Failure(FailureKind::text_file_shorter, BoardFileId::conference_txt).with_numbers(last_end, state.text_bytes);
    char message[Failure::text_size];
    findings.problem(format_failure(shorter, message, sizeof message));
}

void check_conference(ConferenceFiles& files, const ConferenceState& state, ConferenceReads& reads,
                      Findings& findings) {
    std::vector<BlockSpan> spans;
    check_file_sizes(state, findings);
    // Tells the first header apart without a special number, so a first number of 0 or below is
    // neither reported nor lost as the highest.
    bool any_header = false;
    std::int32_t previous = 0;
    std::int32_t highest = 0;
    for (std::int32_t record = 1; record <= state.headers; ++record) {
        const MsgHeader header = header_of(reads, record);
        const std::int32_t number = header.get(MsgHeader::message_number);
        // Equal numbers count as not ascending. With 5, 7, 6 the third is reported as following 7,
        // and highest stays at 7.
        if (any_header && number <= previous)
            findings.problem(message_label(record, number) + ": numbers not ascending, it follows " +
                             std::to_string(previous));
        if (!any_header || number > highest) highest = number;
        any_header = true;
        previous = number;
        // Headers beyond the end of a short index have no entry to compare; check_file_sizes has
        // already reported the shortage.
        if (record <= state.index_entries) check_index_entry(reads.index, record, header, findings);
        check_text(*reads.text, record, header, findings, spans);
    }
    check_overlaps(std::move(spans), findings);
    check_text_file_length(files, state, findings);
    // A last number of 100 with a message 102 is a problem; one above the highest message is
    // accepted, and a conference without headers is not judged.
    if (any_header && state.last_message_number < highest)
        findings.problem("the conference's last message number " + std::to_string(state.last_message_number) +
                         " is below its highest message number " + std::to_string(highest));
}

}  // namespace

Verification verify_conference_files(const ProgramContext& program, ConferenceFiles& files, ConferenceState& state) {
    Verification verification{false, false, Findings(program.charset())};
    {
        // Held until the checks are done, so the record and the files read after it belong to one
        // moment; kestr locks this record while it writes a copy.
        HeldRegion moment = files.conference_file.hold_record(state.conference);
        read_conference_record(files, &moment, state);
        ConferenceReads reads;
        // A failed read returns with files_read still false, which tells it apart from a
        // conference that was checked or has no files.
        if (!read_conference_files(program, files, state, reads, verification.no_files)) return verification;
        if (!verification.no_files) check_conference(files, state, reads, verification.findings);
    }
    // The inner scope has ended by now, so the region is let go before the files are closed.
    files.close_all();
    // Also set when no_files is true; the checks were then left out and there are no findings from
    // them.
    verification.files_read = true;
    return verification;
}

}  // namespace corvale::tools
