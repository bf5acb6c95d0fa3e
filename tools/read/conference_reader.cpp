// SPDX-License-Identifier: MIT
#include "conference_reader.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/conference_files.h"
#include "bbsdata/posting.h"
#include "coding/lzss.h"
#include "platform/dos_path.h"
#include "tool_support.h"

namespace corvale::tools {
namespace {

// The conference's three files: all present; or none with a message in
// them yet, some perhaps still to come; or a report of the first one missing.
// A poster creates the three one after another and writes nothing into them
// before it holds the conference's record, so missing files beside empty
// ones are a conference still without messages, not a damaged one.
bool conference_files_present(const ProgramContext& program, const ConferenceFiles& files, ConferenceState& state,
                              bool& none) {
    // The order of this table decides two things: the first file missing in it is the one named in
    // the report, and the names in files_to_come are joined in the same order.
    const std::pair<const BoardFileHandle*, const char*> per_conference[] = {
        {&files.header_file, "PTR"}, {&files.index_file, "IDX"}, {&files.text_file, "TXT"}};
    // True once a file that is present holds bytes. With that, a missing sibling can no longer be
    // explained by a conference still without messages.
    bool any_bytes = false;
    std::vector<const char*> missing_extensions;
    const char* missing = nullptr;
    BoardPath missing_path;
    for (const auto& [file, extension] : per_conference) {
        BoardPath path;
        files.format_path(path, state.conference, extension);
        if (board_file_present(path)) {
            const auto length = platform::regular_file_length(path.text);
            // A length that cannot be read counts as bytes, so a file of unknown size is never
            // taken for an empty one and a missing file beside it is still reported.
            any_bytes = any_bytes || !length || length.value() > 0;
            continue;
        }
        missing_extensions.push_back(extension);
        if (missing == nullptr) {
            missing = file->name();
            missing_path = path;
        }
    }
    // With an empty PTR and neither IDX nor TXT, none becomes true and files_to_come "IDX and
    // TXT". With 128 bytes in PTR it stays false and the missing IDX is reported. Three empty
    // files are not none: nothing is missing, so they are read as files with zero records.
    none = missing_extensions.size() == std::size(per_conference) || (missing != nullptr && !any_bytes);
    // When all three are missing files_to_come stays empty, which is how report_no_files tells the
    // two cases apart. At most two names are joined here.
    if (none && missing_extensions.size() < std::size(per_conference))
        for (std::size_t i = 0; i < missing_extensions.size(); ++i)
            state.files_to_come += std::string(i == 0 ? "" : " and ") + missing_extensions[i];
    if (none || missing == nullptr) return true;
    program.report("%s is missing: %s", missing, missing_path.text);
    return false;
}

}  // namespace

bool find_conference(const ProgramContext& program, ConferenceFiles& files, std::int16_t conference) {
    BoardPath path;
    files.format_conference_file_path(path);
    if (!board_file_present(path)) {
        program.report("%s is missing: %s", files.conference_file.name(), path.text);
        return false;
    }
    // MCONF.DAT is left open on success, because read_conference_record reads from it next.
    files.open_conference_file();
    const std::int16_t conferences = files.count_conferences();
    if (conference < 1 || conference > conferences) {
        program.report("conference %d is not on this board: MCONF.DAT holds %d", conference, conferences);
        return false;
    }
    return true;
}

void read_conference_record(ConferenceFiles& files, HeldRegion* moment, ConferenceState& state) {
    if (moment != nullptr) {
        moment->read_record(state.conference, files.conference_record);
    } else {
        // Without a held region nothing more is needed from MCONF.DAT, so it is closed at once.
        // With one it stays open, since the hold is on that file.
        files.read_conference(state.conference);
        files.conference_file.close();
    }
    state.last_message_number = files.conference_record.get(ConferenceRecord::last_message_number);
}

bool read_conference_files(const ProgramContext& program, ConferenceFiles& files, ConferenceState& state,
                           ConferenceReads& reads, bool& no_files) {
    // The presence check comes before any open, so that a missing file ends in a report or in
    // no_files and not in a failed open.
    if (!conference_files_present(program, files, state, no_files)) return false;
    if (no_files) return true;
    files.open_header_file(state.conference);
    files.open_index_file(state.conference);
    files.open_text_file(state.conference);
    state.header_bytes = files.header_file.length();
    state.index_bytes = files.index_file.length();
    state.text_bytes = files.text_file.length();
    reads.headers = read_records(files.header_file, most_headers);
    reads.index = read_records(files.index_file, most_headers);
    // The windows are bounded by the length taken above, so text and the sizes in state describe
    // the same extent of the file.
    reads.text = std::make_unique<WindowedReads>(files.text_file, state.text_bytes);
    state.headers = reads.headers.count;
    state.headers_in_file = reads.headers.in_file;
    state.index_entries = reads.index.count;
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
    // Every listed fault returns inside the switch; this line only covers a value outside the
    // enumeration.
    return "";
}

}  // namespace corvale::tools
