// SPDX-License-Identifier: MIT
// A stop signal sent to a running kestr from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, and every other signal whose default would end the
// process: SIGUSR1, SIGALRM, a real-time signal, ...): the run stops at a
// copy's edge, reports where it stopped and how to finish the job, and ends
// with 128 plus the signal's number. A wait inside a copy takes no longer
// than the hold budget once the signal came, and a second signal ends it at
// once. The run is brought to a known point: a write paused through
// kestr-test's seams, or a lock request asleep in the system on a lock this
// test holds. The programs that only read stop at once; a file-size limit
// is a failed write, not the end of the process.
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
    HeldLock(const std::string& path, short type, off_t start, off_t length)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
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

enum class Holder { none, conference_records, system_record_shared, sender_record, recipient_supplements };

struct StopCase {
    const char* label;
    int signal_number;
    const char* pause_at_write;  // nullptr: the signal comes while the run waits for the holder
    Holder holder;
    int copies_posted;
    std::string error;  // <dir> stands for the board's main directory
    // The copy in hand is cut in its wait for the holder's counter, which
    // holds on to it throughout; its waits are played out on the virtual
    // clock. Its header and index entry are written, its counters not.
    bool cut_in_counter_wait = false;
    int second_signal = 0;  // sent right after the first, while the run is paused
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.label; }

// <board> stands for the board directory, which the commands given back name.
const std::string rerun =
    "kestr: to finish the job, run the same command again with --skip-posted: kestr -C <board> --skip-posted "
    "JOB.CFG\n";

std::string with_board(std::string text, const std::string& dir) {
    const std::string board = directory_as_named(dir);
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
    // The sender, Sysop, is user 1.
    HeldLock sender_record(mwork_path(dir.path(), "USERS.DAT"), F_WRLCK, 0, layout::user_record_size);
    if (c.holder != Holder::sender_record) sender_record.release();
    const std::string supplements = mwork_path(dir.path(), "USERS.SUP");
    HeldLock recipient_supplement(supplements, F_WRLCK, 0, static_cast<off_t>(read_file(supplements).size()));
    if (c.holder != Holder::recipient_supplements) recipient_supplement.release();
    if (c.cut_in_counter_wait) environment.emplace_back("CORVALE_TEST_INSTANT_WAITS", "1");
    if (c.second_signal != 0) environment.emplace_back("CORVALE_TEST_PAUSE_SIGNALS", "2");

    const ChildProcess child = start_process(KESTR_PATH, {"JOB.CFG"}, {dir.path(), environment});
    if (c.pause_at_write != nullptr)
        ASSERT_TRUE(appears_within_ten_seconds(note));
    else if (c.holder == Holder::conference_records)
        until_a_lock_request_waits_on(mwork_path(dir.path(), "MCONF.DAT"));
    else
        until_a_lock_request_waits_on(dir.file("SYSDAT1.DAT"));
    ::kill(child.pid, c.signal_number);
    if (c.second_signal != 0) ::kill(child.pid, c.second_signal);
    // Held inside a copy, the lock is let go after the signal: the copy
    // finishes before the run stops.
    const struct timespec settle = {0, 100'000'000};
    if (c.holder == Holder::system_record_shared && !c.cut_in_counter_wait) {
        ::nanosleep(&settle, nullptr);
        system_record.release();
    }
    const ProcessResult result = wait_for_process(child);
    conference_file.release();

    EXPECT_EQ(result.exit_code, 128 + c.signal_number);
    std::string error = with_board(c.error, dir.path());
    for (std::size_t at; (at = error.find("<dir>")) != std::string::npos;) error.replace(at, 5, dir.path());
    EXPECT_EQ(result.standard_error, error);
    std::string sent;
    for (int i = 0; i < c.copies_posted; ++i)
        sent += "\nMessage Send to " + recipients[static_cast<std::size_t>(i)] + "\n";
    ASSERT_GE(result.standard_output.size(), sent.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - sent.size()), sent);
    const std::size_t headers = static_cast<std::size_t>(c.copies_posted + (c.cut_in_counter_wait ? 1 : 0));
    EXPECT_EQ(read_file(conference_path(dir.path(), 1, "PTR")).size(), headers * layout::header_size);
    EXPECT_EQ(read_file(conference_path(dir.path(), 1, "IDX")).size(), headers * layout::index_entry_size);
    EXPECT_EQ(sysdat1_message_total(read_file(dir.file("SYSDAT1.DAT"))), c.copies_posted);
}

// The report of a stop at the first copy's header, for a signal of that name.
StopCase at_the_first_header(const char* label, int signal_number, const std::string& name) {
    return StopCase{label,
                    signal_number,
                    "3",
                    Holder::none,
                    1,
                    "kestr: stopped by " + name +
                        "\n"
                        "kestr: the run stopped at recipient 2 of 3: 1 copy posted, 2 names not posted\n"
                        "kestr: posted: John Smith (message 18)\n"
                        "kestr: not posted: Jane Doe\n"
                        "kestr: not posted: Mary Major\n" +
                        rerun};
}

// The end of the report of a copy cut in a counter wait: the copy has its
// header as message 18.
const std::string cut_copy_in_hand =
    "kestr: the run stopped at recipient 1 of 3: 1 copy posted, 2 names not posted\n"
    "kestr: posted: John Smith (message 18)\n"
    "kestr: John Smith's copy, message 18, is posted, but not all of its counters were raised\n"
    "kestr: not posted: Jane Doe\n"
    "kestr: not posted: Mary Major\n" +
    rerun;

// The notice of a counter wait that a stop signal has cut to the hold
// budget, on the virtual clock.
std::string budget_wait_notice(const std::string& region) {
    return "kestr: waiting for " + region + ", held by another process; gives up after 20 s\n" +
           "kestr: the wait for " + region + " ended after 20.0 s\n";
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
                     rerun},
        at_the_first_header("Usr1AtTheFirstCopysHeader", SIGUSR1, "SIGUSR1"),
        at_the_first_header("Usr2AtTheFirstCopysHeader", SIGUSR2, "SIGUSR2"),
        at_the_first_header("AlrmAtTheFirstCopysHeader", SIGALRM, "SIGALRM"),
        at_the_first_header("VtalrmAtTheFirstCopysHeader", SIGVTALRM, "SIGVTALRM"),
        at_the_first_header("ProfAtTheFirstCopysHeader", SIGPROF, "SIGPROF"),
        at_the_first_header("XcpuAtTheFirstCopysHeader", SIGXCPU, "SIGXCPU"),
        at_the_first_header("PollAtTheFirstCopysHeader", SIGPOLL, "SIGPOLL"),
        at_the_first_header("PwrAtTheFirstCopysHeader", SIGPWR, "SIGPWR"),
        at_the_first_header("RealTimeAtTheFirstCopysHeader", SIGRTMIN + 1, "SIGRTMIN+1"),
        // The signal comes at the first copy's index entry, before its
        // counters; the holder keeps the counter's record throughout.
        StopCase{"IntCutsTheSendersCounterWaitAtTheBudget", SIGINT, "4", Holder::sender_record, 0,
                 budget_wait_notice("record 1 (bytes 0 to 255) of <dir>\\MWORK\\USERS.DAT") +
                     "kestr: stopped by SIGINT in the wait for USERS.DAT, which was left: the sender's messages "
                     "posted, the recipient's messages waiting in the conference and the system's message total "
                     "were not raised\n" +
                     cut_copy_in_hand,
                 true},
        StopCase{"SecondSignalCutsTheRecipientsCounterWaitAtOnce", SIGINT, "4", Holder::recipient_supplements, 0,
                 "kestr: stopped by SIGINT in the wait for USERS.SUP, which was left: the recipient's messages "
                 "waiting in the conference and the system's message total were not raised\n" +
                     cut_copy_in_hand,
                 true, SIGTERM},
        StopCase{"TermCutsTheMessageTotalsWaitAtTheBudget", SIGTERM, "4", Holder::system_record_shared, 0,
                 budget_wait_notice("record 1 (bytes 0 to 255) of <dir>\\SYSDAT1.DAT") +
                     "kestr: stopped by SIGTERM in the wait for SYSDAT1.DAT, which was left: the system's message "
                     "total was not raised\n" +
                     cut_copy_in_hand,
                 true}),
    [](const auto& info) { return std::string(info.param.label); });

// The programs that only read the board stop at once, in a wait as anywhere:
// they hold nothing a stop could cut. The wait is for a record this test
// holds locked.
struct ReaderCase {
    const char* label;
    const char* program;  // under the tools directory, or kestr-test for the dry run
    std::vector<std::string> arguments;
    const char* held_file;  // under the board directory
    int signal_number;
    std::string error;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.label; }

class ReaderStop : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderStop, EndsAtOnceSayingSo) {
    const ReaderCase& c = GetParam();
    TempDir dir;
    build_posting_board(dir);
    const std::string held = dir.file(c.held_file);
    HeldLock lock(held, F_WRLCK, 0, layout::system_record_size);
    ASSERT_TRUE(lock.held());
    const std::string program = std::string(c.program) == "kestr-test"
                                    ? std::string(KESTR_PATH)
                                    : std::string(CORVALE_TOOLS_DIR) + "/" + c.program;
    const ChildProcess child = start_process(program, c.arguments, {dir.path(), {}});
    until_a_lock_request_waits_on(held);
    ::kill(child.pid, c.signal_number);
    const ProcessResult result = wait_for_process(child);
    EXPECT_EQ(result.exit_code, 128 + c.signal_number);
    EXPECT_EQ(result.standard_error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ReaderStop,
    ::testing::Values(
        ReaderCase{"CheckOnInt", "kestr-check", {"JOB.CFG"}, "SYSDAT1.DAT", SIGINT, "kestr-check: stopped by SIGINT\n"},
        ReaderCase{"DryRunOnAlrm",
                   "kestr-test",
                   {"--dry-run", "JOB.CFG"},
                   "SYSDAT1.DAT",
                   SIGALRM,
                   "kestr: stopped by SIGALRM\n"},
        ReaderCase{
            "ReadOnUsr1", "kestr-read", {".", "1"}, "MWORK/MCONF.DAT", SIGUSR1, "kestr-read: stopped by SIGUSR1\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// Under "ulimit -f" a write past the limit is a failed write, reported with
// its reason and remedy, not the end of the process by SIGXFSZ: here the
// first copy's text block would pass it.
TEST(FileSizeLimit, IsAFailedWriteWithItsRemedy) {
    TempDir dir;
    build_posting_board(dir);
    ProcessOptions options{dir.path(), {}};
    options.file_size_limit = static_cast<long>(read_file(conference_path(dir.path(), 1, "TXT")).size());
    options.file_size_signal_as_is = true;
    const ProcessResult result = run_process(KESTR_PATH, {"JOB.CFG"}, options);
    EXPECT_EQ(result.exit_code, 1);
    const std::string message = "Disk write error: Conference TXT file";
    ASSERT_GE(result.standard_output.size(), message.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - message.size()), message);
    const std::string error = result.standard_error;
    EXPECT_NE(error.find("M0001.TXT: File too large\n"), std::string::npos) << error;
    EXPECT_NE(error.find("kestr: The file-size limit"), std::string::npos) << error;
    EXPECT_EQ(read_file(conference_path(dir.path(), 1, "PTR")).size(), 0u);
}

}  // namespace
}  // namespace corvale::testing
