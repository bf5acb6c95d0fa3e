// SPDX-License-Identifier: MIT
// The message base of one board: MCONF.DAT with one record per conference,
// and per conference its header file M####.PTR, index file M####.IDX and
// text file M####.TXT, all kept-open record files under MWORK.
#pragma once

#include <cstdint>

#include "bbsdata/conference_records.h"
#include "bbsdata/record_file.h"
#include "bbsdata/record_search.h"

namespace corvale {

class ConferenceFiles {
public:
    explicit ConferenceFiles(BoardPlace& place);

    RecordFile<ConferenceRecord> conference_file;  // MCONF.DAT
    RecordFile<MsgHeader> header_file;             // M####.PTR
    RecordFile<MsgIndexEntry> index_file;          // M####.IDX
    ByteFile text_file;                            // M####.TXT

    // The record last read from, or about to be written to, each file.
    ConferenceRecord conference_record;
    MsgHeader header_record;
    MsgIndexEntry index_record;

    void open_conference_file();
    void read_conference(std::int16_t n);
    void write_conference(std::int16_t n);
    std::int16_t count_conferences() const;

    void open_header_file(std::int16_t conference);
    void read_header(std::int16_t n);
    void write_header(std::int16_t n);
    std::int16_t count_headers() const;
    std::int16_t header_conference() const;

    void open_index_file(std::int16_t conference);
    void read_index_entry(std::int16_t n);
    void write_index_entry(std::int16_t n);
    std::int16_t count_index_entries() const;
    std::int16_t index_conference() const;

    void open_text_file(std::int16_t conference);
    // Headers without their text file: the file was lost, and one created
    // empty would put new texts where the headers' texts were. Refused with
    // nothing created; the header file must be open.
    void refuse_missing_text_file(std::int16_t conference) const;

    // Searches of the open index file, which is in ascending order of message
    // number; both leave the last entry read in index_record.
    // The record number of an entry with this number, or -1.
    std::int16_t find_index_entry(std::int32_t number);
    // The record number of the first entry whose number is not below this one, or -1.
    std::int16_t find_index_entry_from(std::int32_t number);

    // The paths of the files: MWORK\MCONF.DAT, and MWORK\M####.EXT with the
    // extension "PTR", "IDX" or "TXT".
    void format_conference_file_path(BoardPath& path) const;
    void format_path(BoardPath& path, std::int16_t conference, const char* extension) const;

    void close_all();

private:
    RecordSearchEnd search_index(std::int32_t number, std::int16_t entry_count);
    void open_per_conference(BoardFileHandle& file, std::int16_t conference, const char* extension);

    BoardPlace& place_;
};

}  // namespace corvale
