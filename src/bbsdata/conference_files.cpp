// SPDX-License-Identifier: MIT
#include "bbsdata/conference_files.h"

#include <cstring>

namespace corvale {

ConferenceFiles::ConferenceFiles(BoardPlace& place)
    : conference_file(place, "MCONF.DAT", ConferenceRecord::size),
      header_file(place, "Conference PTR file", MsgHeader::size),
      index_file(place, "Conference IDX file", MsgIndexEntry::size),
      text_file(place, "Conference TXT file", 1),
      place_(place) {}

void ConferenceFiles::format_conference_file_path(BoardPath& path) const {
    place_.format_mwork_path(path, "MCONF.DAT");
}

void ConferenceFiles::format_path(BoardPath& path, std::int16_t conference, const char* extension) const {
    place_.format_conference_path(path, conference, extension);
}

void ConferenceFiles::open_per_conference(RecordFile& file, std::int16_t conference, const char* extension) {
    BoardPath path;
    format_path(path, conference, extension);
    file.open(path, conference);
}

// An MCONF.DAT the user base's load left open stays as it is.
void ConferenceFiles::open_conference_file() {
    BoardPath path;
    format_conference_file_path(path);
    if (conference_file.is_open() && std::strcmp(conference_file.path().text, path.text) == 0) return;
    conference_file.open(path);
}
void ConferenceFiles::read_conference(std::int16_t n) { conference_file.read_record(n, conference_record.data()); }
void ConferenceFiles::write_conference(std::int16_t n) { conference_file.write_record(n, conference_record.data()); }
std::int16_t ConferenceFiles::count_conferences() const { return conference_file.count(); }

void ConferenceFiles::open_header_file(std::int16_t conference) { open_per_conference(header_file, conference, "PTR"); }
void ConferenceFiles::read_header(std::int16_t n) { header_file.read_record(n, header_record.data()); }
void ConferenceFiles::write_header(std::int16_t n) { header_file.write_record(n, header_record.data()); }
std::int16_t ConferenceFiles::count_headers() const { return header_file.count(); }
std::int16_t ConferenceFiles::header_conference() const { return header_file.conference(); }

void ConferenceFiles::open_index_file(std::int16_t conference) { open_per_conference(index_file, conference, "IDX"); }
void ConferenceFiles::read_index_entry(std::int16_t n) { index_file.read_record(n, index_record.data()); }
void ConferenceFiles::write_index_entry(std::int16_t n) { index_file.write_record(n, index_record.data()); }
std::int16_t ConferenceFiles::count_index_entries() const { return index_file.count(); }
std::int16_t ConferenceFiles::index_conference() const { return index_file.conference(); }

void ConferenceFiles::open_text_file(std::int16_t conference) { open_per_conference(text_file, conference, "TXT"); }

void ConferenceFiles::close_all() {
    for (RecordFile* file : {&conference_file, &header_file, &index_file, &text_file}) file->close();
}

struct ConferenceFiles::SearchEnd {
    std::int16_t found = -1;     // the record that holds the number, if any
    std::int16_t last_read = 0;  // the last record read
};

// Binary search over records 1 to entry_count, message numbers compared
// signed. The bounds are kept in int so that low cannot wrap past 32,767.
ConferenceFiles::SearchEnd ConferenceFiles::search_index(std::int32_t number, std::int16_t entry_count) {
    SearchEnd end;
    int low = 1;
    int high = entry_count;
    while (high >= low) {
        const int mid = (low + high) / 2;
        read_index_entry(static_cast<std::int16_t>(mid));
        end.last_read = static_cast<std::int16_t>(mid);
        const std::int32_t entry_number = index_record.get(MsgIndexEntry::message_number);
        if (number >= entry_number)
            low = mid + 1;
        else
            high = mid - 1;
        if (number == entry_number) {
            end.found = static_cast<std::int16_t>(mid);
            return end;
        }
    }
    return end;
}

namespace {

std::int16_t entries_in(std::int64_t length) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(length < 0 ? 0 : length) /
                                     static_cast<std::int32_t>(MsgIndexEntry::size));
}

}  // namespace

std::int16_t ConferenceFiles::find_index_entry(std::int32_t number) {
    Stream* stream = index_file.stream();
    stream->seek(0, platform::SeekFrom::end);
    return search_index(number, entries_in(stream->tell())).found;
}

std::int16_t ConferenceFiles::find_index_entry_from(std::int32_t number) {
    const std::int16_t entry_count = entries_in(index_file.stream()->length());
    if (entry_count <= 0) return -1;
    for (int p = search_index(number, entry_count).last_read; p <= entry_count; ++p) {
        read_index_entry(static_cast<std::int16_t>(p));
        if (index_record.get(MsgIndexEntry::message_number) >= number) return static_cast<std::int16_t>(p);
    }
    return -1;
}

}  // namespace corvale
