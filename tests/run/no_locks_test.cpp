// SPDX-License-Identifier: MIT
// A board on a file system without byte-range locks: the run posts as DOS
// does without SHARE and says so once on standard error.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/system_calls.h"
#include "run/posting_run.h"
#include "run/run_test_fixture.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace corvale::testing {
namespace {

// Puts a stub that fails each request with EINVAL in place of the fcntl lock call, then runs a
// whole posting to two users of a small board. The exit code, the captured output and the size of
// the conference's header file show that the posting went through, and standard error shows the
// notice.
int no_byte_range_locks(int, int, struct flock*) {
    errno = EINVAL;
    return -1;
}

class NoLocksTest : public ScratchDirectory {};

TEST_F(NoLocksTest, PostsUnlockedAndSaysSoOnce) {
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.users = {{"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}};
    build_board(".", spec);
    write_job(".", "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Hello");
    write_names("NAMES.TXT", {"John Smith", "Jane Doe"});
    write_text("MSG.TXT", "Hi\r\n");
    const platform::SystemCallsGuard guard;
    // The call is replaced only after the board and job files are written, so the stub affects the
    // run alone.
    platform::system_calls().fcntl_lock = no_byte_range_locks;
    const ProgramContext program("kestr");
    RunOptions options;
    // The options keep a pointer, so program must outlive the run.
    options.text.program = &program;
    options.job_file = "JOB.CFG";
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int exit_code = run_posting(options);
    // Both captures end before the first expectation, so that its failure report is not swallowed.
    const std::string error = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(exit_code, 0) << output;
    EXPECT_NE(output.find("Message Send to Jane Doe"), std::string::npos) << output;
    const std::string said = "takes no byte-range locks: posting goes on unlocked";
    ASSERT_NE(error.find(said), std::string::npos) << error;
    // The second search starts one character past the first match, so finding nothing proves the
    // notice was not repeated.
    EXPECT_EQ(error.find(said, error.find(said) + 1), std::string::npos) << "said once:\n" << error;
    EXPECT_EQ(read_file(conference_path(".", 1, "PTR")).size(), 2 * layout::header_size);
}

}  // namespace
}  // namespace corvale::testing
