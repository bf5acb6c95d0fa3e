// SPDX-License-Identifier: MIT
// kestr-sample-board, the real binary: it writes its board only where no
// board, nor anything else, is in the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/board_builder.h"
#include "support/run_process.h"
#include "tools/board_snapshot.h"

namespace corvale::testing {
namespace {

const std::string sample_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-sample-board";

TEST(KestrSampleBoard, WritesANewOrEmptyDirectoryAndLeavesAnyOtherAlone) {
    struct Case {
        const char* label;
        const char* subdirectory;  // the DIR given, under a fresh directory
        const char* present;       // a file already in DIR, or nullptr
        int exit_code;
    } cases[] = {
        {"a missing directory", "NEW", nullptr, 0},
        {"an empty directory", "", nullptr, 0},
        {"a live board's system file", "", "SYSDAT1.DAT", 1},
        {"any other file", "", "notes.txt", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir parent;
        const std::string dir = parent.file(c.subdirectory);
        if (c.present != nullptr) write_text(parent.file(c.present), "the sysop's own bytes\r\n");
        const auto before = snapshot(parent.path());
        const ProcessResult result = run_process(sample_tool, {dir});
        EXPECT_EQ(result.exit_code, c.exit_code) << result.standard_error;
        if (c.exit_code == 0) {
            EXPECT_TRUE(file_exists(dir + "/SYSDAT1.DAT"));
            EXPECT_TRUE(file_exists(dir + "/KESTR.CFG"));
        } else {
            EXPECT_EQ(snapshot(parent.path()), before);
            EXPECT_EQ(result.standard_error.rfind("kestr-sample-board: ", 0), 0u) << result.standard_error;
        }
    }
}

}  // namespace
}  // namespace corvale::testing
