// SPDX-License-Identifier: MIT
#include "bbsdata/system_files.h"

#include <cstring>

#include "bbsdata/board_messages.h"
#include "platform/fatal.h"

namespace corvale {

void SystemFiles::format_sysdat1_path(BoardPath& path) const {
    format_board_path(path, "%s\\SYSDAT1.DAT", place_.bbs_dir);
}

void SystemFiles::transfer(const char* path, const char* name, Transfer direction, void* record) {
    BoardPath board_path;
    format_board_path(board_path, "%s", path);
    transfer_one_shot(place_, board_path, name, direction, record);
}

void SystemFiles::open_sysdat1() {
    BoardPath path;
    format_sysdat1_path(path);
    sysdat1_file.open(path);
}

void SystemFiles::transfer_sysdat1(Transfer direction) {
    if (sysdat1_file.is_open()) {
        sysdat1_file.move_record(direction, 1, sysdat1_record.data());
        return;
    }
    BoardPath path;
    format_sysdat1_path(path);
    transfer_one_shot(place_, path, "SYSDAT1.DAT", direction, sysdat1_record.data());
}

void SystemFiles::read_sysdat1() { transfer_sysdat1(Transfer::read); }
void SystemFiles::write_sysdat1() { transfer_sysdat1(Transfer::write); }

void SystemFiles::read_sysdat2() { transfer("SYSDAT2.DAT", "SYSDAT2.DAT", Transfer::read, sysdat2_record.data()); }
void SystemFiles::write_sysdat2() { transfer("SYSDAT2.DAT", "SYSDAT2.DAT", Transfer::write, sysdat2_record.data()); }
void SystemFiles::read_node() { transfer("NODE.DAT", "NODE.DAT", Transfer::read, node_record.data()); }
void SystemFiles::write_node() { transfer("NODE.DAT", "NODE.DAT", Transfer::write, node_record.data()); }

void SystemFiles::transfer_doors(const char* directory, Transfer direction) {
    BoardPath path;
    format_board_path(path, "%s\\DOORS.TMP", directory);
    transfer_one_shot(place_, path, "DOORS.TMP", direction, doors_record.data());
}

void SystemFiles::read_doors(const char* directory) { transfer_doors(directory, Transfer::read); }
void SystemFiles::write_doors(const char* directory) { transfer_doors(directory, Transfer::write); }

void SystemFiles::take_bbs_dir() {
    if (!sysdat2_record.main_dir_terminated()) fatal("%s", board_messages::main_dir_too_long);
    const std::string_view main_dir = sysdat2_record.get(SysDat2Record::main_dir);
    std::memcpy(place_.bbs_dir, main_dir.data(), main_dir.size());
    place_.bbs_dir[main_dir.size()] = '\0';
}

}  // namespace corvale
