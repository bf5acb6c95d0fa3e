// SPDX-License-Identifier: MIT
#include "conference_reader.h"

#include <string>
#include <utility>

#include "bbsdata/conference_files.h"
#include "coding/lzss.h"
#include "tool_support.h"

namespace corvale::tools {

bool StoredText::packed() const { return coded != MsgTextBlock::plain; }

namespace {

bool board_file_present(const BoardPath& path) {
    std::string host;
    return find_board_file(path, host);
}

// The conference's three files: all present, all missing, or a report of
// the first one missing.
bool conference_files_present(const ConferenceFiles& files, std::int16_t conference, bool& none) {
    const std::pair<const RecordFile*, const char*> per_conference[] = {
        {&files.header_file, "PTR"}, {&files.index_file, "IDX"}, {&files.text_file, "TXT"}};
    int present = 0;
    const char* missing = nullptr;
    BoardPath missing_path;
    for (const auto& [file, extension] : per_conference) {
        BoardPath path;
        files.format_path(path, conference, extension);
        if (board_file_present(path)) {
            ++present;
        } else if (missing == nullptr) {
            missing = file->name();
            missing_path = path;
        }
    }
    none = present == 0;
    if (present == 0 || missing == nullptr) return true;
    report("%s is missing: %s", missing, missing_path.text);
    return false;
}

bool read_conference_record(ConferenceFiles& files, std::int16_t conference, ConferenceState& state) {
    BoardPath path;
    files.format_conference_file_path(path);
    if (!board_file_present(path)) {
        report("%s is missing: %s", files.conference_file.name(), path.text);
        return false;
    }
    files.open_conference_file();
    const std::int16_t conferences = files.count_conferences();
    if (conference < 1 || conference > conferences) {
        report("conference %d is not on this board: MCONF.DAT holds %d", conference, conferences);
        return false;
    }
    files.read_conference(conference);
    files.conference_file.close();
    state.last_message_number = files.conference_record.get(ConferenceRecord::last_message_number);
    return true;
}

std::int32_t whole_records_within_limit(const RecordFile& file) {
    const std::int32_t records = file.whole_records();
    return records > 32767 ? 32767 : records;
}

// A part of the text file already known to lie within it; a read that keeps
// failing ends the tool with the file's read error.
void read_text_bytes(RecordFile& text_file, std::int64_t position, std::uint8_t* buffer, std::uint16_t size) {
    if (size == 0) return;
    text_file.read_at(static_cast<std::int32_t>(position), buffer, size);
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

bool open_conference(ConferenceFiles& files, std::int16_t conference, ConferenceState& state, bool& no_files) {
    state.conference = conference;
    if (!read_conference_record(files, conference, state)) return false;
    if (!conference_files_present(files, conference, no_files)) return false;
    if (no_files) return true;
    files.open_header_file(conference);
    files.open_index_file(conference);
    files.open_text_file(conference);
    state.headers = whole_records_within_limit(files.header_file);
    state.header_bytes = files.header_file.stream()->length();
    state.index_entries = whole_records_within_limit(files.index_file);
    state.index_bytes = files.index_file.stream()->length();
    state.text_bytes = files.text_file.stream()->length();
    return true;
}

StoredText read_stored_text(ConferenceFiles& files, const ConferenceState& state, std::int32_t text_offset) {
    StoredText text;
    if (text_offset < 0 || text_offset + static_cast<std::int64_t>(MsgTextBlock::prefix_size) > state.text_bytes) {
        text.fault = TextFault::offset_outside;
        return text;
    }
    std::uint8_t prefix[MsgTextBlock::prefix_size];
    read_text_bytes(files.text_file, text_offset, prefix, sizeof prefix);
    text.stored_length = MsgTextBlock::get(prefix, MsgTextBlock::stored_length);
    text.coded = MsgTextBlock::get(prefix, MsgTextBlock::coded);
    const std::int64_t data_start = text_offset + static_cast<std::int64_t>(MsgTextBlock::prefix_size);
    if (data_start + text.stored_length > state.text_bytes) {
        text.fault = TextFault::runs_past_end;
        return text;
    }
    std::vector<std::uint8_t> data(text.stored_length);
    read_text_bytes(files.text_file, data_start, data.data(), text.stored_length);
    if (text.packed()) {
        unpack(text, data);
    } else {
        text.plain_length = text.stored_length;
        text.plain = std::move(data);
    }
    return text;
}

std::string describe_fault(const StoredText& text, std::int32_t text_offset) {
    switch (text.fault) {
        case TextFault::none:
            return "";
        case TextFault::offset_outside:
            return "text offset " + std::to_string(text_offset) + " lies outside the text file";
        case TextFault::runs_past_end:
            return "text block at " + std::to_string(text_offset) + " of " + std::to_string(text.stored_length) +
                   " bytes runs past the end of the text file";
        case TextFault::cut_short:
            return "packed text at " + std::to_string(text_offset) + " does not decode: its " +
                   std::to_string(text.stored_length) + " bytes end before the end token";
        case TextFault::too_long:
            return "packed text at " + std::to_string(text_offset) + " of " + std::to_string(text.plain_length) +
                   " bytes is too long for board readers, which unpack at most " +
                   std::to_string(lzss_decoder_output_limit);
    }
    return "";
}

}  // namespace corvale::tools
