#include "conference_reader.h"

#include <string>
#include <utility>

#include "bbsdata/conference_files.h"
#include "coding/lzss.h"
#include "bbsdata/posting.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

bool board_file_present(const BoardPath& path) {
    std::string host;
    return find_board_file(path, host);
}

// The conference's three files: all present, all missing, or a report of
// the first one missing.
bool conference_files_present(const ConferenceFiles& files, std::int16_t conference, bool& none) {
    const std::pair<const BoardFileHandle*, const char*> per_conference[] = {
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

template <typename Layout>
std::int32_t whole_records_within_limit(const RecordFile<Layout>& file) {
    const std::int32_t records = file.whole_records();
    return records > most_headers ? most_headers : records;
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
    state.header_bytes = files.header_file.length();
    state.index_entries = whole_records_within_limit(files.index_file);
    state.index_bytes = files.index_file.length();
    state.text_bytes = files.text_file.length();
    return true;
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
