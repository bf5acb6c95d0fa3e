#include "run/board_facts.h"

#include "bbsdata/conference_files.h"
#include "bbsdata/record_file.h"
#include "bbsdata/user_base.h"
#include "platform/dos_path.h"
#include "platform/file_permissions.h"

namespace corvale {

// The paths are formatted by the board floor, which refuses one that does
// not fit; the failure being reported came after these paths were formed,
// so they fit.

std::string board_main_dir() { return bbs_dir; }

int board_conference_count() { return conference_count; }

std::int32_t posted_message_number() { return header_record.message_number(); }

std::string mwork_dos_path(const char* file_name) {
    if (bbs_dir[0] == '\0') return {};
    BoardPath path;
    format_mwork_path(path, file_name);
    return path.text;
}

std::string conference_dos_path(int conference, const char* extension) {
    if (bbs_dir[0] == '\0') return {};
    BoardPath path;
    format_conference_path(path, static_cast<std::int16_t>(conference), extension);
    return path.text;
}

std::string sysdat1_dos_path() {
    if (bbs_dir[0] == '\0') return {};
    BoardPath path;
    format_board_path(path, "%s\\SYSDAT1.DAT", bbs_dir);
    return path.text;
}

void use_board_permissions_for_new_files() {
    const std::string path = mwork_dos_path("MCONF.DAT");
    std::string host;
    if (path.empty() || !platform::resolve_dos_path(path.c_str(), platform::PathIntent::existing, host)) host.clear();
    platform::set_created_file_reference(host);
}

}  // namespace corvale
