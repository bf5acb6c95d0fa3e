// SPDX-License-Identifier: MIT
#include "bbsdata/system_files.h"

#include <cstring>

namespace corvale {

// Starts from the main directory that take_bbs_dir() last copied into place_. The suffix adds 12
// characters, so a directory longer than 69 exceeds the 81-character path limit and throws
// path_too_long.
void SystemFiles::format_sysdat1_path(BoardPath& path) const {
    format_board_path(path, "%s\\SYSDAT1.DAT", place_.bbs_dir);
}

template <RecordLayout Layout>
void SystemFiles::transfer(const char* path, BoardFileId file, Transfer direction, Layout& record) {
    BoardPath board_path;
    format_board_path(board_path, "%s", path);
    transfer_one_shot(place_, board_path, file, direction, record);
}

void SystemFiles::open_sysdat1() {
    BoardPath path;
    format_sysdat1_path(path);
    sysdat1_file.open(path);
}

// An open sysdat1_file is reused and stays open; otherwise the file is opened for this one
// transfer. Calling this while a region of sysdat1_file is held aborts the program.
void SystemFiles::transfer_sysdat1(Transfer direction) {
    if (sysdat1_file.is_open()) {
        if (direction == Transfer::read)
            sysdat1_file.read(1, sysdat1_record);
        else
            sysdat1_file.write(1, sysdat1_record);
        return;
    }
    BoardPath path;
    format_sysdat1_path(path);
    transfer_one_shot(place_, path, BoardFileId::sysdat1, direction, sysdat1_record);
}

void SystemFiles::read_sysdat1() { transfer_sysdat1(Transfer::read); }
void SystemFiles::write_sysdat1() { transfer_sysdat1(Transfer::write); }

void SystemFiles::read_sysdat2() { transfer("SYSDAT2.DAT", BoardFileId::sysdat2, Transfer::read, sysdat2_record); }
void SystemFiles::write_sysdat2() { transfer("SYSDAT2.DAT", BoardFileId::sysdat2, Transfer::write, sysdat2_record); }
void SystemFiles::read_node() { transfer("NODE.DAT", BoardFileId::node, Transfer::read, node_record); }
void SystemFiles::write_node() { transfer("NODE.DAT", BoardFileId::node, Transfer::write, node_record); }

void SystemFiles::transfer_doors(const char* directory, Transfer direction) {
    BoardPath path;
    format_board_path(path, "%s\\DOORS.TMP", directory);
    transfer_one_shot(place_, path, BoardFileId::doors, direction, doors_record);
}

void SystemFiles::read_doors(const char* directory) { transfer_doors(directory, Transfer::read); }
void SystemFiles::write_doors(const char* directory) { transfer_doors(directory, Transfer::write); }

// An already open sysdat1_file keeps its remembered path, even across reopens, until
// open_sysdat1() runs again.
void SystemFiles::take_bbs_dir() {
    // Checked before the copy, so an unterminated field throws and leaves the previous bbs_dir
    // intact.
    if (!sysdat2_record.main_dir_terminated())
        throw Failure(FailureKind::main_dir_too_long).with_numbers(SysDat2Record::main_dir.width - 1);
    const std::string_view main_dir = sysdat2_record.get(SysDat2Record::main_dir);
    std::memcpy(place_.bbs_dir, main_dir.data(), main_dir.size());
    // The view's length excludes any NUL, so memcpy brings none and the terminator is added here.
    place_.bbs_dir[main_dir.size()] = '\0';
}

}  // namespace corvale
