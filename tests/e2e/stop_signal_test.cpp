// SPDX-License-Identifier: MIT
// A stop signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) sent to a running kestr
// from outside: the run stops at a copy's edge, reports where it stopped and
// how to finish the job, and ends with 128 plus the signal's number. The run
// is brought to a known point: a write paused through kestr-test's seams,
// or a lock request asleep in the system on a lock this test holds.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/blocked_requests.h"
#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};

// Conference 1 holds messages up to 17.
void build_posting_board(const TempDir& dir) { build_job_board(dir.path(), recipients, 17); }

// A lock this test process holds on a board file, as another node would.
class HeldLock {
public:
    HeldLock(const std::string& path, short type, off_t start, off_t length) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        held_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
    }
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

bool appears_within_ten_seconds(const std::string& path) {
    const struct timespec step = {0, 2'000'000};
    for (int i = 0; i < 5000; ++i) {
        if (file_exists(path)) return true;
        ::nanosleep(&step, nullptr);
    }
    return false;
}

enum class Holder { none, conference_records, system_record_shared };

struct StopCase {
    const char* label;
    int signal_number;
    const char* pause_at_write;  // nullptr: the signal comes while the run waits for the holder
    Holder holder;
    int copies_posted;
    std::string error;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

// <board> stands for the board directory, which the commands given back name.
const std::string rerun =
    "kestr: to finish the job, run the same command again with --skip-posted: kestr -C <board> --skip-posted "
    "JOB.CFG\n";

std::string with_board(std::string text, const std::string& dir) {
    const std::string board = std::filesystem::canonical(dir).string();
    for (std::size_t at = text.find("<board>"); at != std::string::npos; at = text.find("<board>", at + board.size()))
        text.replace(at, 7, board);
    return text;
}

class StopSignal : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopSignal, StopsAtACopysEdgeWithTheReport) {
    const StopCase& c = GetParam();
    TempDir dir;
    build_posting_board(dir);
    const std::string note = dir.file("NOTE");
    std::vector<std::pair<std::string, std::string>> environment = {{"CORVALE_TEST_NOTE", note}};
    if (c.pause_at_write != nullptr) environment.emplace_back("CORVALE_TEST_PAUSE_AT_WRITE", c.pause_at_write);
    HeldLock conference_file(mwork_path(dir.path(), "MCONF.DAT"), F_WRLCK, 0, 2 * layout::conference_record_size);
    if (c.holder != Holder::conference_records) conference_file.release();
    HeldLock system_record(dir.file("SYSDAT1.DAT"), F_RDLCK, 0, layout::system_record_size);
    if (c.holder != Holder::system_record_shared) system_record.release();

    const ChildProcess child = start_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), environment});
    if (c.holder == Holder::conference_records)
        until_a_lock_request_waits_on(mwork_path(dir.path(), "MCONF.DAT"));
    else if (c.holder == Holder::system_record_shared)
        until_a_lock_request_waits_on(dir.file("SYSDAT1.DAT"));
    else
        ASSERT_TRUE(appears_within_ten_seconds(note));
    ::kill(child.pid, c.signal_number);
    // Held inside a copy, the lock is let go after the signal: the copy
    // finishes before the run stops.
    const struct timespec settle = {0, 100'000'000};
    if (c.holder == Holder::system_record_shared) ::nanosleep(&settle, nullptr);
    system_record.release();
    const ProcessResult result = wait_for_process(child);
    conference_file.release();

    EXPECT_EQ(result.exit_code, 128 + c.signal_number);
    EXPECT_EQ(result.standard_error, with_board(c.error, dir.path()));
    std::string sent;
    for (int i = 0; i < c.copies_posted; ++i) sent += "\nMessage Send to " + recipients[static_cast<std::size_t>(i)] + "\n";
    ASSERT_GE(result.standard_output.size(), sent.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - sent.size()), sent);
    EXPECT_EQ(read_file(conference_path(dir.path(), 1, "PTR")).size(), c.copies_posted * layout::header_size);
    EXPECT_EQ(read_file(conference_path(dir.path(), 1, "IDX")).size(), c.copies_posted * layout::index_entry_size);
    EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), c.copies_posted);
}

// A copy writes seven times: its text block, the conference counter, the
// header, the index entry, the sender's, the recipient's and the system's
// counters.
INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    ::testing::Values(
        StopCase{"TermAtTheFirstCopysHeader", SIGTERM, "3", Holder::none, 1,
                 "kestr: stopped by SIGTERM\n"
                 "kestr: the run stopped at recipient 2 of 3: 1 copy posted, 2 names not posted\n"
                 "kestr: posted: John Smith (message 18)\n"
                 "kestr: not posted: Jane Doe\n"
                 "kestr: not posted: Mary Major\n" +
                     rerun},
        StopCase{"IntAtTheSecondCopysText", SIGINT, "8", Holder::none, 2,
                 "kestr: stopped by SIGINT\n"
                 "kestr: the run stopped at recipient 3 of 3: 2 copies posted, 1 name not posted\n"
                 "kestr: posted: John Smith (message 18)\n"
                 "kestr: posted: Jane Doe (message 19)\n"
                 "kestr: not posted: Mary Major\n" +
                     rerun},
        StopCase{"HupInTheLastCopy", SIGHUP, "21", Holder::none, 3,
                 "kestr: stopped by SIGHUP after the last copy: every recipient has a copy, nothing to rerun\n"},
        // Nothing posted: the command that ran, as it ran.
        StopCase{"QuitWaitingWithNothingHeld", SIGQUIT, nullptr, Holder::conference_records, 0,
                 "kestr: stopped by SIGQUIT\n"
                 "kestr: the run stopped at recipient 1 of 3 with nothing posted; to post the job, run the same "
                 "command again: kestr -C <board> JOB.CFG\n"},
        StopCase{"TermWaitingInsideACopy", SIGTERM, nullptr, Holder::system_record_shared, 1,
                 "kestr: stopped by SIGTERM\n"
                 "kestr: the run stopped at recipient 2 of 3: 1 copy posted, 2 names not posted\n"
                 "kestr: posted: John Smith (message 18)\n"
                 "kestr: not posted: Jane Doe\n"
                 "kestr: not posted: Mary Major\n" +
                     rerun}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace corvale::testing
