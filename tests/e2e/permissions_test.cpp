// SPDX-License-Identifier: MIT
// Board files kestr creates take the permission bits, and where the
// process may, the group of the board's MCONF.DAT, whatever the umask of
// the one who runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

struct stat status_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(CreatedBoardFiles, TakeThePermissionsOfMconfDatUnderAnyUmask) {
    for (const mode_t board_mode : {mode_t{0664}, mode_t{0640}}) {
        SCOPED_TRACE(board_mode);
        TempDir dir;
        BoardSpec spec;
        spec.conferences.resize(2);  // conference 2 has no message files yet
        spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
        build_board(dir.path(), spec);
        const std::string mconf = mwork_path(dir.path(), "MCONF.DAT");
        ASSERT_EQ(::chmod(mconf.c_str(), board_mode), 0);
        // A group other than the runner's, which only a privileged runner may give.
        const bool may_change_group = ::geteuid() == 0;
        const gid_t board_group = may_change_group ? 1 : ::getegid();
        if (may_change_group) {
            ASSERT_EQ(::chown(mconf.c_str(), static_cast<uid_t>(-1), board_group), 0);
        }
        write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "2", "Meeting");
        write_names(dir.file("NAMES.TXT"), {"john smith"});
        write_text(dir.file("MSG.TXT"), "Hello\r\n");

        const mode_t saved = ::umask(077);
        const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), {}});
        ::umask(saved);
        ASSERT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
        for (const char* extension : {"PTR", "IDX", "TXT"}) {
            const struct stat created = status_of(conference_path(dir.path(), 2, extension));
            EXPECT_EQ(created.st_mode & 07777, board_mode) << extension;
            EXPECT_EQ(created.st_gid, board_group) << extension;
        }
    }
}

}  // namespace
}  // namespace corvale::testing
