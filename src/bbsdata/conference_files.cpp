// SPDX-License-Identifier: MIT
#include "bbsdata/conference_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "bbsdata/record_search.h"
#include "platform/dos_path.h"

namespace corvale {

// Opens, reads, writes and searches a board's message files through one record buffer per record
// file. A read fills the buffer and a write sends what it holds, so the next read of the same file
// replaces the fields a caller has not yet taken out. Each file is opened before its records are
// touched, the per-conference ones by conference number and extension. The searches probe through
// the same index buffer and so overwrite index_record as well. The place is kept by reference and
// must outlive this object.
ConferenceFiles::ConferenceFiles(BoardPlace& place)
    : conference_file(place, BoardFileId::mconf),
      header_file(place, BoardFileId::conference_ptr),
      index_file(place, BoardFileId::conference_idx),
      text_file(place, BoardFileId::conference_txt),
      place_(place) {}

void ConferenceFiles::format_conference_file_path(BoardPath& path) const {
    place_.format_mwork_path(path, "MCONF.DAT");
}

void ConferenceFiles::format_path(BoardPath& path, std::int16_t conference, const char* extension) const {
    place_.format_conference_path(path, conference, extension);
}

void ConferenceFiles::open_per_conference(BoardFileHandle& file, std::int16_t conference, const char* extension) {
    BoardPath path;
    format_path(path, conference, extension);
    file.open(path, conference);
}

// An MCONF.DAT the user base's load left open stays as it is.
void ConferenceFiles::open_conference_file() {
    BoardPath path;
    format_conference_file_path(path);
    // The path decides, not merely that some file is open: once the main directory has changed,
    // the two texts differ and the file at the new path is opened.
    if (conference_file.is_open() && std::strcmp(conference_file.path().text, path.text) == 0) return;
    conference_file.open(path);
}
void ConferenceFiles::read_conference(std::int16_t n) { conference_file.read(n, conference_record); }
void ConferenceFiles::write_conference(std::int16_t n) { conference_file.write(n, conference_record); }
std::int16_t ConferenceFiles::count_conferences() const { return conference_file.count(); }

void ConferenceFiles::open_header_file(std::int16_t conference) { open_per_conference(header_file, conference, "PTR"); }
void ConferenceFiles::read_header(std::int16_t n) { header_file.read(n, header_record); }
void ConferenceFiles::write_header(std::int16_t n) { header_file.write(n, header_record); }
std::int16_t ConferenceFiles::count_headers() const { return header_file.count(); }
std::int16_t ConferenceFiles::header_conference() const { return header_file.conference(); }

void ConferenceFiles::open_index_file(std::int16_t conference) { open_per_conference(index_file, conference, "IDX"); }
void ConferenceFiles::read_index_entry(std::int16_t n) { index_file.read(n, index_record); }
void ConferenceFiles::write_index_entry(std::int16_t n) { index_file.write(n, index_record); }
std::int16_t ConferenceFiles::count_index_entries() const { return index_file.count(); }
std::int16_t ConferenceFiles::index_conference() const { return index_file.conference(); }

void ConferenceFiles::open_text_file(std::int16_t conference) { open_per_conference(text_file, conference, "TXT"); }

void ConferenceFiles::refuse_missing_text_file(std::int16_t conference) const {
    // The length its open found costs no call of its own.
    const std::int32_t headers = header_file.whole_records_at_open();
    // Without headers no text can have been lost, so a conference that was never posted to may
    // lack its text file.
    if (headers == 0) return;
    BoardPath path;
    format_path(path, conference, "TXT");
    // A look-up that fails for another reason is left to the open to report.
    const auto host = platform::resolve_dos_path(path.text, platform::PathIntent::existing);
    if (host || host.error().status != platform::IoStatus::not_found) return;
    // No open was tried that could have set errno, so ENOENT is given by hand. The header count is
    // the number the message prints.
    throw Failure(FailureKind::text_file_missing, BoardFileId::conference_txt).with_numbers(headers).because(ENOENT);
}

void ConferenceFiles::close_all() {
    for (BoardFileHandle* file :
         std::initializer_list<BoardFileHandle*>{&conference_file, &header_file, &index_file, &text_file})
        file->close();
}

// Message numbers are compared signed.
RecordSearchEnd ConferenceFiles::search_index(std::int32_t number, std::int16_t entry_count) {
    // Each probe reads an entry into index_record, which is why the last entry probed is still
    // there when the search returns. The order of the file must match this signed comparison.
    return search_records(entry_count, number, [&](int n) {
        read_index_entry(static_cast<std::int16_t>(n));
        return index_record.get(MsgIndexEntry::message_number);
    });
}

namespace {

// Counts whole 16-byte entries: 100 bytes give 6, and the 4 bytes left over are ignored. A
// negative length counts as an empty file.
std::int16_t entries_in(std::int64_t length) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(length < 0 ? 0 : length) /
                                     static_cast<std::int32_t>(MsgIndexEntry::size));
}

}  // namespace

std::int16_t ConferenceFiles::find_index_entry(std::int32_t number) {
    return search_index(number, entries_in(index_file.length())).found;
}

std::int16_t ConferenceFiles::find_index_entry_from(std::int32_t number) {
    const std::int16_t entry_count = entries_in(index_file.length());
    // An empty index has no entry for the scan below to start from.
    if (entry_count <= 0) return -1;
    // Starts at the entry the search read last and steps up to the first one that reaches number.
    // With entries 10, 20 and 30, number 25 and a search that ended on record 2, the 20 is passed
    // over and record 3 is returned. This relies on the search ending no later than the entry
    // wanted.
    for (int p = search_index(number, entry_count).last_read; p <= entry_count; ++p) {
        read_index_entry(static_cast<std::int16_t>(p));
        if (index_record.get(MsgIndexEntry::message_number) >= number) return static_cast<std::int16_t>(p);
    }
    return -1;
}

}  // namespace corvale
