// SPDX-License-Identifier: MIT
// SYSDAT1.DAT, SYSDAT2.DAT, NODE.DAT and DOORS.TMP: one 256-byte record at the
// start of each, read and written whole as one-shot record files.
#pragma once

#include "bbsdata/record_file.h"
#include "bbsdata/system_records.h"

namespace corvale {

class SystemFiles {
public:
    explicit SystemFiles(BoardPlace& place)
        : sysdat1_file(place, BoardFileId::sysdat1, Creation::existing_only), place_(place) {}

    // SYSDAT1.DAT kept open through one copy, from the load that reads it to
    // the posting that raises its total; while it is closed, its transfers
    // open and close it as one-shot transfers do.
    RecordFile<SysDat1Record> sysdat1_file;
    void open_sysdat1();

    // The record last read from, or about to be written to, each file.
    SysDat1Record sysdat1_record;
    SysDat2Record sysdat2_record;
    NodeRecord node_record;
    DoorsRecord doors_record;

    // SYSDAT1.DAT in bbs_dir, which must be set.
    void read_sysdat1();
    void write_sysdat1();
    // Reads SYSDAT1.DAT into sysdat1_record, lets change(sysdat1_record)
    // alter it and writes it back, under one region lock on the record held
    // across both transfers.
    template <typename Change>
    void update_sysdat1(Change change) {
        if (sysdat1_file.is_open()) {
            sysdat1_file.update(1, sysdat1_record, [&] { change(sysdat1_record); });
            return;
        }
        BoardPath path;
        format_sysdat1_path(path);
        update_one_shot(place_, path, BoardFileId::sysdat1, sysdat1_record, [&] { change(sysdat1_record); });
    }

    // SYSDAT2.DAT and NODE.DAT in the current directory.
    void read_sysdat2();
    void write_sysdat2();
    void read_node();
    void write_node();

    // DOORS.TMP in the given directory.
    void read_doors(const char* directory);
    void write_doors(const char* directory);

    // Copies main_dir of sysdat2_record into bbs_dir. A main_dir without its
    // NUL within 81 bytes is refused rather than cut.
    void take_bbs_dir();

    // bbs_dir\SYSDAT1.DAT.
    void format_sysdat1_path(BoardPath& path) const;

private:
    template <RecordLayout Layout>
    void transfer(const char* path, BoardFileId file, Transfer direction, Layout& record);
    void transfer_sysdat1(Transfer direction);
    void transfer_doors(const char* directory, Transfer direction);

    BoardPlace& place_;
};

}  // namespace corvale
