// What the run's reports need to know of the board in hand: the one place
// where the run reads the board floor's state for them.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// The main directory SYSDAT2.DAT gave; empty before it was read.
std::string board_main_dir();

// The board's number of conferences, as the last user base load counted
// them.
int board_conference_count();

// The message number of the copy posted last (its header's number).
std::int32_t posted_message_number();

// The DOS paths of a file under MWORK, of a conference's file (by its
// extension) and of SYSDAT1.DAT; empty when there is no main directory yet.
std::string mwork_dos_path(const char* file_name);
std::string conference_dos_path(int conference, const char* extension);
std::string sysdat1_dos_path();

// From now on a board file created takes the permission bits (and where
// the process may, the group) of the board's MCONF.DAT, when there is one.
void use_board_permissions_for_new_files();

}  // namespace corvale
