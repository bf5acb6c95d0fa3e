// SPDX-License-Identifier: MIT
// A disk that fills up, shown by a file-size limit on the kestr process: the
// run ends with a clear message and exit code 1, no header points at a
// partial block, and the next run posts soundly over what was left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing {
namespace {

const std::vector<std::string> message_lines(40, "Minutes of the sysops' meeting, read them all.");

struct LimitCase {
    const char* label;
    int earlier_messages;      // in conference 1, each a 239-byte header and a 24-byte block
    const char* limited_file;  // the file whose next write crosses the limit
    long room;                 // bytes the limit leaves past that file's end
    const char* message;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.label; }

class FileSizeLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        BoardSpec spec;
        spec.conferences.resize(2);
        spec.conferences[0].last_message_number = 50;
        for (int i = 0; i < GetParam().earlier_messages; ++i)
            spec.conferences[0].messages.push_back(FixtureMessage{31 + i});
        spec.file_area_count = 1;
        spec.users = {{"Sysop", "", 10, {}}, {"John Smith", "", 3, {4, 5}}};
        build_board(dir_.path(), spec);
        write_job(dir_.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Minutes");
        write_text(dir_.file("MSG.TXT"), message_file_text(message_lines));
        write_names(dir_.file("NAMES.TXT"), {"john smith"});
        expected_.conferences[1] = {};
        expected_.text_by_subject["Earlier message"] = stored_text(FixtureMessage{}.lines);
        expected_.text_by_subject["Minutes"] = stored_text(message_lines);
    }
    std::vector<std::uint8_t> file(const std::string& name) const { return read_file(mwork_path(dir_.path(), name)); }

    TempDir dir_;
    BoardExpectation expected_;
};

TEST_P(FileSizeLimit, EndsWithAClearMessageAndLeavesNoHeaderWithoutItsText) {
    const LimitCase& c = GetParam();
    const std::vector<std::uint8_t> headers_before = file("M0001.PTR");
    KestrLaunch launch{dir_.path(), "JOB.CFG"};
    launch.file_size_limit = static_cast<long>(file(c.limited_file).size()) + c.room;
    const KestrResult result = run_kestr(launch);
    ASSERT_EQ(result.exit_code, 1) << result.output;
    const std::string& printed = result.output;
    ASSERT_GE(printed.size(), std::string(c.message).size());
    EXPECT_EQ(printed.substr(printed.size() - std::string(c.message).size()), c.message);
    EXPECT_EQ(file("M0001.PTR").size() / layout::header_size, headers_before.size() / layout::header_size)
        << "no new whole header";
    EXPECT_TRUE(interrupted_run_violations(dir_.path(), expected_).empty())
        << joined(interrupted_run_violations(dir_.path(), expected_));

    launch.file_size_limit = -1;
    ASSERT_EQ(run_kestr(launch).exit_code, 0);
    EXPECT_EQ(file("M0001.PTR").size(), headers_before.size() + layout::header_size);
    EXPECT_TRUE(interrupted_run_violations(dir_.path(), expected_).empty())
        << joined(interrupted_run_violations(dir_.path(), expected_));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(LimitCase{"TextBlock", 2, "M0001.TXT", 10, "Disk write error: Conference TXT file"},
                      LimitCase{"Header", 20, "M0001.PTR", 100, "Disk write error: Conference PTR file"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
