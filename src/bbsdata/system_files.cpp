#include "bbsdata/system_files.h"

#include <cstring>

#include "bbsdata/board_messages.h"
#include "platform/fatal.h"

namespace corvale {

SysDat1Record sysdat1_record;
SysDat2Record sysdat2_record;
NodeRecord node_record;
DoorsRecord doors_record;

namespace {

void format_sysdat1_path(BoardPath& path) { format_board_path(path, "%s\\SYSDAT1.DAT", bbs_dir); }

void transfer_sysdat1(Transfer direction) {
    BoardPath path;
    format_sysdat1_path(path);
    transfer_one_shot(path.text, "SYSDAT1.DAT", direction, sysdat1_record.data());
}

void transfer_doors(const char* directory, Transfer direction) {
    BoardPath path;
    format_board_path(path, "%s\\DOORS.TMP", directory);
    transfer_one_shot(path.text, "DOORS.TMP", direction, doors_record.data());
}

}  // namespace

void read_sysdat1() { transfer_sysdat1(Transfer::read); }
void write_sysdat1() { transfer_sysdat1(Transfer::write); }

void update_sysdat1(void (*change)()) {
    BoardPath path;
    format_sysdat1_path(path);
    update_one_shot(path.text, "SYSDAT1.DAT", sysdat1_record.data(), change);
}

void read_sysdat2() { transfer_one_shot("SYSDAT2.DAT", "SYSDAT2.DAT", Transfer::read, sysdat2_record.data()); }
void write_sysdat2() { transfer_one_shot("SYSDAT2.DAT", "SYSDAT2.DAT", Transfer::write, sysdat2_record.data()); }
void read_node() { transfer_one_shot("NODE.DAT", "NODE.DAT", Transfer::read, node_record.data()); }
void write_node() { transfer_one_shot("NODE.DAT", "NODE.DAT", Transfer::write, node_record.data()); }

void read_doors(const char* directory) { transfer_doors(directory, Transfer::read); }
void write_doors(const char* directory) { transfer_doors(directory, Transfer::write); }

void take_bbs_dir() {
    if (!sysdat2_record.main_dir_terminated())
        fatal("%s", board_messages::main_dir_too_long);
    const std::string_view main_dir = sysdat2_record.main_dir();
    std::memcpy(bbs_dir, main_dir.data(), main_dir.size());
    bbs_dir[main_dir.size()] = '\0';
}

}  // namespace corvale
