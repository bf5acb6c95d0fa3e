// The message base of one board: MCONF.DAT with one record per conference,
// and per conference its header file M####.PTR, index file M####.IDX and
// text file M####.TXT, all kept-open record files under MWORK.
#pragma once

#include <cstdint>

#include "bbsdata/conference_records.h"
#include "bbsdata/record_file.h"

namespace corvale {

extern RecordFile conference_file;  // MCONF.DAT
extern RecordFile header_file;      // M####.PTR
extern RecordFile index_file;       // M####.IDX
extern RecordFile text_file;        // M####.TXT

extern ConferenceRecord conference_record;
extern MsgHeader header_record;
extern MsgIndexEntry index_record;

void open_conference_file();
void read_conference(std::int16_t n);
void write_conference(std::int16_t n);
std::int16_t count_conferences();

void open_header_file(std::int16_t conference);
void read_header(std::int16_t n);
void write_header(std::int16_t n);
std::int16_t count_headers();
std::int16_t header_conference();

void open_index_file(std::int16_t conference);
void read_index_entry(std::int16_t n);
void write_index_entry(std::int16_t n);
std::int16_t count_index_entries();
std::int16_t index_conference();

// Searches of the open index file, which is in ascending order of message
// number; both leave the last entry read in index_record.
// The record number of an entry with this number, or -1.
std::int16_t find_index_entry(std::int32_t number);
// The record number of the first entry whose number is not below this one, or -1.
std::int16_t find_index_entry_from(std::int32_t number);

void open_text_file(std::int16_t conference);

}  // namespace corvale
