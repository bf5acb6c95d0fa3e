// SPDX-License-Identifier: MIT
// The shipped kestr itself, not the test build the other end-to-end tests
// run: it posts, it holds no test switch, and the test build's variables
// change nothing in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProductionBinary, HoldsNoTestSwitch) {
    const std::string switch_prefix = "CORVALE_TEST";
    const std::string production = bytes_of(KESTR_PRODUCTION_PATH);
    ASSERT_FALSE(production.empty());
    EXPECT_EQ(production.find(switch_prefix), std::string::npos);
    // The same search finds the switches where they are compiled in.
    EXPECT_NE(bytes_of(KESTR_PATH).find(switch_prefix), std::string::npos);
}

TEST(ProductionBinary, PostsAndIgnoresTheTestBuildsVariables) {
    TempDir dir;
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.conferences[0].last_message_number = 7;
    spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}};
    build_board(dir.path(), spec);
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Shipped");
    write_names(dir.file("NAMES.TXT"), {"john smith"});
    write_text(dir.file("MSG.TXT"), "Hello\n");
    const ProcessResult result = run_process(KESTR_PRODUCTION_PATH, {"JOB.CFG"},
                                             {dir.path(),
                                              {{"CORVALE_TEST_CLOCK", "2001-03-05 07:04:31"},
                                               {"CORVALE_TEST_STOP_AT_WRITE", "1"},
                                               {"CORVALE_TEST_NO_EXCLUSION", "50"}}});
    ASSERT_EQ(result.exit_code, 0) << result.standard_output;
    EXPECT_NE(result.standard_output.find("Message Send to John Smith\n"), std::string::npos);
    const std::vector<std::uint8_t> ptr = read_file(conference_path(dir.path(), 1, "PTR"));
    ASSERT_EQ(ptr.size(), layout::header_size);
    EXPECT_EQ(header_at(ptr, 1).message_number, 8);
    EXPECT_NE(header_at(ptr, 1).date_time, "03/05/01 07:04") << "the clock is the real one";
}

}  // namespace
}  // namespace corvale::testing
