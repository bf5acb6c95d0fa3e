#include "bbsdata/conference_files.h"

namespace corvale {

RecordFile conference_file{"MCONF.DAT", "MCONF.DAT", false, ConferenceRecord::size};
RecordFile header_file{"Conference PTR file", "PTR", true, MsgHeader::size};
RecordFile index_file{"Conference IDX file", "IDX", true, MsgIndexEntry::size};
RecordFile text_file{"Conference TXT file", "TXT", true, 1};

ConferenceRecord conference_record;
MsgHeader header_record;
MsgIndexEntry index_record;

void open_conference_file() { conference_file.open(); }
void read_conference(std::int16_t n) { conference_file.read_record(n, conference_record.data()); }
void write_conference(std::int16_t n) { conference_file.write_record(n, conference_record.data()); }
std::int16_t count_conferences() { return conference_file.count(); }

void open_header_file(std::int16_t conference) { header_file.open(conference); }
void read_header(std::int16_t n) { header_file.read_record(n, header_record.data()); }
void write_header(std::int16_t n) { header_file.write_record(n, header_record.data()); }
std::int16_t count_headers() { return header_file.count(); }
std::int16_t header_conference() { return header_file.conference(); }

void open_index_file(std::int16_t conference) { index_file.open(conference); }
void read_index_entry(std::int16_t n) { index_file.read_record(n, index_record.data()); }
void write_index_entry(std::int16_t n) { index_file.write_record(n, index_record.data()); }
std::int16_t count_index_entries() { return index_file.count(); }
std::int16_t index_conference() { return index_file.conference(); }

namespace {

struct SearchEnd {
    std::int16_t found = -1;     // the record that holds the number, if any
    std::int16_t last_read = 0;  // the last record read
};

// Binary search over records 1 to entry_count, message numbers compared
// signed. The bounds are kept in int so that low cannot wrap past 32,767.
SearchEnd search_index(std::int32_t number, std::int16_t entry_count) {
    SearchEnd end;
    int low = 1;
    int high = entry_count;
    while (high >= low) {
        const int mid = (low + high) / 2;
        read_index_entry(static_cast<std::int16_t>(mid));
        end.last_read = static_cast<std::int16_t>(mid);
        const std::int32_t entry_number = index_record.message_number();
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

std::int16_t entries_in(std::int64_t length) {
    return static_cast<std::int16_t>(static_cast<std::int32_t>(length < 0 ? 0 : length) /
                                     static_cast<std::int32_t>(MsgIndexEntry::size));
}

}  // namespace

std::int16_t find_index_entry(std::int32_t number) {
    Stream* stream = index_file.stream();
    stream->seek(0, platform::SeekFrom::end);
    return search_index(number, entries_in(stream->tell())).found;
}

std::int16_t find_index_entry_from(std::int32_t number) {
    const std::int16_t entry_count = entries_in(index_file.stream()->length());
    if (entry_count <= 0) return -1;
    for (int p = search_index(number, entry_count).last_read; p <= entry_count; ++p) {
        read_index_entry(static_cast<std::int16_t>(p));
        if (index_record.message_number() >= number) return static_cast<std::int16_t>(p);
    }
    return -1;
}

void open_text_file(std::int16_t conference) { text_file.open(conference); }

}  // namespace corvale
