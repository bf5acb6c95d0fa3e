// SPDX-License-Identifier: MIT
// kestr.exe under Wine beside a Windows node (winnode.exe) that holds a
// record with LockFileEx or a board file with a sharing mode, beside its own
// copies posting at once, and stopped by Ctrl-C. The boards it leaves are
// compared byte for byte with what this build's kestr-test leaves for the
// same job and clock.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "stress/stress_support.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// The tests run the Windows programs through a launcher on temporary boards, beside a node or
// beside one another, and check exit codes, output and the bytes left behind. For the node tests
// two boards are prepared alike: this build's own program posts to one undisturbed, the Windows
// program posts to the other while a lock or sharing mode is in play, and the posted files must
// come out equal. Processes are kept in step through small files: a node creates READY and waits
// for RELEASE, while a paused run creates its note and goes on once it is removed. Two environment
// variables name the Windows build and the launcher; without both, the tests skip.
const std::vector<std::pair<std::string, std::string>> fixed_clock = {{"CORVALE_TEST_CLOCK", "2001-03-05 07:04:31"}};

// Paths relative to the board's main directory, compared one by one after a run that a node got in
// the way of.
const char* const posted_files[] = {"SYSDAT1.DAT",     "MWORK/MCONF.DAT", "MWORK/USERS.DAT", "MWORK/USERS.SUP",
                                    "MWORK/M0001.PTR", "MWORK/M0001.IDX", "MWORK/M0001.TXT"};

// John Smith is user 2; a USERS.SUP record holds 3 x 10 + 2 x 2 bytes.
constexpr long supplement_size = 3 * layout::conference_entry_size + 2 * layout::file_area_entry_size;

// An unset variable gives an empty string, never a std::string built from a null pointer, so
// callers need only ask empty().
std::string windows_build() {
    const char* build = std::getenv("CORVALE_TEST_WINDOWS_BUILD");
    return build != nullptr ? build : "";
}

std::string launcher() {
    const char* wine = std::getenv("CORVALE_TEST_LAUNCHER");
    return wine != nullptr ? wine : "";
}

// This build's own programs for the scope: the process helper runs no
// Windows stand-ins while it stands.
class HostPrograms {
public:
    // The initializer copies the value before the body removes the variable; the other way round
    // there would be nothing to restore.
    HostPrograms() : build_(windows_build()) { unsetenv("CORVALE_TEST_WINDOWS_BUILD"); }
    // Had the variable been unset before, it comes back as an empty string, which windows_build()
    // reads the same way.
    ~HostPrograms() { setenv("CORVALE_TEST_WINDOWS_BUILD", build_.c_str(), 1); }
    HostPrograms(const HostPrograms&) = delete;
    HostPrograms& operator=(const HostPrograms&) = delete;

private:
    // An own copy of the text, since the pointer getenv gave cannot be relied on after unsetenv.
    std::string build_;
};

// Both boards of a comparison must come from here: any difference in their starting files would
// show up later as a difference in the results. The job sends one copy, to John Smith; a test that
// needs other names rewrites NAMES.TXT afterwards.
void prepare(const TempDir& dir) {
    build_board(dir.path(), three_conference_board());
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Board meeting");
    write_names(dir.file("NAMES.TXT"), {"john smith"});
    write_text(dir.file("MSG.TXT"), "Hello\nWorld\n");
}

// Gives up after 3000 polls of 10 ms, about 30 seconds, so that a process which failed before
// creating its file fails the test instead of hanging it.
bool appears(const std::string& path) {
    for (int polls = 0; polls < 3000; ++polls) {
        if (std::filesystem::exists(path)) return true;
        sleep_microseconds(10'000);
    }
    return false;
}

// The launcher is the program started and winnode.exe its first argument. Both environment
// variables must be set, which the tests make sure of by skipping first.
ChildProcess start_node(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{windows_build() + "/tools/winnode.exe"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return start_process(launcher(), command, {});
}

// For node commands that end by themselves, such as try; lock and open would wait here for a
// RELEASE that nobody creates.
ProcessResult run_node(const std::vector<std::string>& arguments) { return wait_for_process(start_node(arguments)); }

// Holds the pair of boards and makes the reference run before each test, so a test body only has
// to disturb board_ and compare.
class WindowsNodeBeside : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once, before a board is built or a program started, and the
        // test body does not run.
        if (windows_build().empty() || launcher().empty()) GTEST_SKIP() << "needs the Windows build and Wine";
        prepare(board_);
        prepare(undisturbed_);
        // Stands only until SetUp returns, so the reference run uses this build's program and the
        // runs in the test bodies use the Windows one.
        HostPrograms host;
        const KestrResult result = run_kestr({undisturbed_.path(), "JOB.CFG", fixed_clock});
        ASSERT_EQ(result.exit_code, 0) << result.output;
    }
    // Uses EXPECT throughout, so one differing file does not hide the others; each failure names
    // its file.
    void expect_completed_as_on_the_host(const KestrResult& result) {
        EXPECT_EQ(result.exit_code, 0) << result.output;
        for (const char* file : posted_files)
            EXPECT_EQ(read_file(board_.file(file)), read_file(undisturbed_.file(file))) << file;
    }

    // The board that the node and kestr.exe share; undisturbed_ only ever gets the reference run.
    TempDir board_;
    TempDir undisturbed_;
};

struct NodeCase {
    const char* label;
    std::vector<std::string> hold;  // winnode's command and arguments before READY and RELEASE
    // Relative to the board; the test puts its full path in right after the command, where winnode
    // expects FILE.
    const char* file;
};

// GoogleTest finds this by its name and prints the label for a case instead of the struct's bytes.
void PrintTo(const NodeCase& c, std::ostream* out) { *out << c.label; }

class WindowsNode : public WindowsNodeBeside, public ::testing::WithParamInterface<NodeCase> {};

// kestr.exe waits, changes nothing in the held file, and ends once the node
// lets go; the time from the release to its end is printed, not judged.
TEST_P(WindowsNode, HoldsKestrOffUntilItLetsGo) {
    const std::string path = board_.file(GetParam().file);
    // Read before the node starts, so that this is the file's state before either process could
    // touch it.
    const Bytes before = read_file(path);
    std::vector<std::string> arguments = GetParam().hold;
    // Builds winnode's argument order: {"lock", "0", "4096"} becomes lock PATH 0 4096 READY
    // RELEASE. The path must go in at position 1, before the two notes are added at the end.
    arguments.insert(arguments.begin() + 1, path);
    arguments.push_back(board_.file("READY"));
    arguments.push_back(board_.file("RELEASE"));
    const ChildProcess node = start_node(arguments);
    // kestr.exe may start only once the hold is in place; otherwise it could finish its run before
    // the node had locked anything.
    ASSERT_TRUE(appears(board_.file("READY"))) << "the node did not get its hold";
    const KestrChild kestr = start_kestr({board_.path(), "JOB.CFG", fixed_clock});
    // Half a second for the run to start and come up against the hold before the file is compared.
    sleep_microseconds(500'000);
    EXPECT_EQ(read_file(path), before) << "written while the node held it";
    write_text(board_.file("RELEASE"), "");
    // Taken after RELEASE is written, so the printed time includes the node's own polling, which
    // looks every 2 ms, and the wait before kestr.exe tries again.
    const auto released = Clock::now();
    const KestrResult result = wait_for_exit(kestr);
    const auto lag = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count();
    // Exit code 0 means the node had its hold and let go in the ordinary way; 3 would mean it
    // never got it.
    EXPECT_EQ(wait_for_process(node).exit_code, 0);
    std::cout << "node case " << GetParam().label << ": kestr.exe ended " << lag << " ms after the release\n";
    std::filesystem::remove(board_.file("READY"));
    std::filesystem::remove(board_.file("RELEASE"));
    expect_completed_as_on_the_host(result);
}

// The first case locks the second record of USERS.SUP, John Smith's as user 2: offset (2 - 1) x 34
// = 34 and length 34, so bytes 34 to 67. The other locks start at byte 0, and the open cases hold
// the whole file through its sharing mode.
const NodeCase node_cases[] = {
    {"RecordLockOnUsersSup",
     {"lock", std::to_string(supplement_size), std::to_string(supplement_size)},
     "MWORK/USERS.SUP"},
    {"RecordLockOnUsersDat", {"lock", "0", "4096"}, "MWORK/USERS.DAT"},
    {"ConferenceRecordLock", {"lock", "0", std::to_string(layout::conference_record_size)}, "MWORK/MCONF.DAT"},
    {"DenyWriteOnMconf", {"open", "deny-write"}, "MWORK/MCONF.DAT"},
    {"DenyAllOnMconf", {"open", "deny-all"}, "MWORK/MCONF.DAT"},
    {"DenyAllOnUsers", {"open", "deny-all"}, "MWORK/USERS.DAT"},
};

// The label becomes the end of the test's name, so labels must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Held, WindowsNode, ::testing::ValuesIn(node_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// The node meets kestr.exe's lock on the conference record while a copy is
// written, and gets it once the run is done.
TEST_F(WindowsNodeBeside, MeetsKestrsConferenceLock) {
    const std::string note = board_.file("PAUSED");
    std::vector<std::pair<std::string, std::string>> environment = fixed_clock;
    environment.push_back({"CORVALE_TEST_PAUSE_AT_WRITE", "1"});
    environment.push_back({"CORVALE_TEST_NOTE", note});
    const KestrChild kestr = start_kestr({board_.path(), "JOB.CFG", environment});
    ASSERT_TRUE(appears(note)) << "the run did not reach its first write";
    const std::string mconf = board_.file("MWORK/MCONF.DAT");
    const std::string record = std::to_string(layout::conference_record_size);
    // The run stands still inside its write while the note exists, so the single try is certain to
    // meet the lock rather than a gap between two copies.
    EXPECT_EQ(run_node({"try", mconf, "0", record}).standard_output, "refused\n");
    // Lets the paused run go on; this must come before the wait for its exit, which would
    // otherwise not end.
    std::filesystem::remove(note);
    expect_completed_as_on_the_host(wait_for_exit(kestr));
    EXPECT_EQ(run_node({"try", mconf, "0", record}).standard_output, "granted\n");
    std::cout << "note: Wine lets a plain read of bytes another process has locked go through, where Windows "
                 "refuses it; nothing here depends on it\n";
}

// Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event) during a copy
// stops the run at that copy's edge with exit code 130 and the stop report;
// --skip-posted then completes the job with one copy per recipient.
TEST(WindowsStop, CtrlCStopsAtACopysEdgeAndSkipPostedCompletes) {
    if (windows_build().empty() || launcher().empty()) GTEST_SKIP() << "needs the Windows build and Wine";
    TempDir board;
    prepare(board);
    // Replaces the single name from prepare(): a second recipient is needed to show that no copy
    // follows the stop.
    write_names(board.file("NAMES.TXT"), {"john smith", "jane doe"});
    const std::string note = board.file("PAUSED");
    std::vector<std::pair<std::string, std::string>> environment = fixed_clock;
    environment.push_back({"CORVALE_TEST_PAUSE_AT_WRITE", "2"});  // inside the first copy's hold
    environment.push_back({"CORVALE_TEST_NOTE", note});
    ProcessOptions options{board.path(), environment};
    // The stop report is looked for in standard_output, so the error stream has to be merged into
    // it.
    options.error_into_output = true;
    const ChildProcess kestr = start_process(KESTR_PATH, {"JOB.CFG"}, options);
    ASSERT_TRUE(appears(note)) << "the run did not reach its second write";
    kill(kestr.pid, SIGINT);
    // Gives the signal time to arrive as a console event while the run is still paused; if the
    // note went first, the run could reach the second copy before hearing of the stop.
    sleep_microseconds(200'000);
    std::filesystem::remove(note);
    const ProcessResult stopped = wait_for_process(kestr);
    EXPECT_EQ(stopped.exit_code, 130) << stopped.standard_output;
    EXPECT_NE(stopped.standard_output.find("stopped by SIGINT"), std::string::npos) << stopped.standard_output;
    EXPECT_EQ(stopped.standard_output.find("Message Send to Jane Doe"), std::string::npos) << "no copy after the stop";
    // John Smith's copy was finished before the stop, so this run has only Jane Doe's left to
    // post.
    const ProcessResult rerun = run_process(KESTR_PATH, {"--skip-posted", "JOB.CFG"}, {board.path(), fixed_clock});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.standard_output << rerun.standard_error;
    const ProcessResult verify =
        run_process(CORVALE_TOOLS_DIR "/kestr-read", {".", "1", "--verify"}, {board.path(), {}});
    EXPECT_EQ(verify.exit_code, 0) << verify.standard_output;
    const ProcessResult listing = run_process(CORVALE_TOOLS_DIR "/kestr-read", {".", "1"}, {board.path(), {}});
    for (const char* name : {"John Smith", "Jane Doe"}) {
        const std::string to = std::string("To: ") + name + " ";
        std::size_t copies = 0;
        // Moves on one character after each match, so every occurrence is counted; a copy posted
        // twice would give 2 and fail.
        for (auto at = listing.standard_output.find(to); at != std::string::npos;
             at = listing.standard_output.find(to, at + 1))
            ++copies;
        EXPECT_EQ(copies, 1u) << name << "\n" << listing.standard_output;
    }
}

constexpr int posters = 8;
constexpr int copies_per_poster = 20;
const std::vector<std::string> recipients = {"Ann Able", "Bob Baker", "Cy Cole", "Di Dunn", "Ed Eames"};

std::string subject_of(int poster) { return "Poster " + std::to_string(poster); }
// Even posters write thirty equal lines and odd ones a single line, so texts of quite different
// lengths go into the shared text file side by side.
std::vector<std::string> lines_of(int poster) {
    const std::string line = "Poster " + std::to_string(poster) + " writes from Windows.";
    return poster % 2 == 0 ? std::vector<std::string>(30, line) : std::vector<std::string>{line};
}

// Eight kestr.exe post twenty copies each into one conference at once:
// nothing is lost or duplicated, every counter adds up, and kestr-read
// --verify, the host's and the Windows one, finds nothing.
TEST(WindowsConcurrency, EightPostersIntoOneConference) {
    if (windows_build().empty() || launcher().empty()) GTEST_SKIP() << "needs the Windows build and Wine";
    TempDir board;
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.conferences[0].last_message_number = 100;
    spec.conferences[0].messages = {FixtureMessage{99}, FixtureMessage{100}};
    spec.file_area_count = 1;
    spec.users.push_back({"Sysop", "", 1000, {}});
    for (const std::string& name : recipients) spec.users.push_back({name, "", 0, {3}});
    build_board(board.path(), spec);
    BoardExpectation expected;
    // Two messages stand there already, the last number is 100, and 8 x 20 = 160 are to be added.
    expected.conferences[1] = {2, 100, posters * copies_per_poster};
    expected.text_by_subject["Earlier message"] = stored_text(FixtureMessage{}.lines);
    expected.message_total_before = spec.message_total;
    expected.messages_posted_before = spec.users[0].messages_posted;
    expected.conference_count = 1;
    expected.file_area_count = 1;
    // The sysop is user 1, so the five recipients are users 2 to 6. Each starts with the 3 from
    // the board's spec; the second number is counted up as the names files are made.
    for (int user = 2; user <= static_cast<int>(recipients.size()) + 1; ++user)
        expected.messages_for_user[{user, 1}] = {3, 0};
    std::vector<KestrLaunch> launches;
    for (int p = 0; p < posters; ++p) {
        const std::string tag = std::to_string(p);
        write_job(board.path(), "JOB" + tag + ".CFG", "MSG" + tag + ".TXT", "NAMES" + tag + ".TXT", "1", subject_of(p));
        std::vector<std::string> names;
        for (int copy = 0; copy < copies_per_poster; ++copy) {
            // Each poster starts one name further on: poster 3 begins with Di Dunn, then Ed Eames,
            // then Ann Able. Twenty copies over five names make 4 for each, so 8 x 4 = 32 per
            // recipient in all.
            const int recipient = (p + copy) % static_cast<int>(recipients.size());
            names.push_back(recipients[recipient]);
            ++expected.messages_for_user[{recipient + 2, 1}].second;
        }
        write_names(board.file("NAMES" + tag + ".TXT"), names);
        write_text(board.file("MSG" + tag + ".TXT"), message_file_text(lines_of(p)));
        expected.text_by_subject[subject_of(p)] = stored_text(lines_of(p));
        launches.push_back({board.path(), "JOB" + tag + ".CFG"});
    }
    std::vector<KestrChild> children;
    const auto started = Clock::now();
    {
        // All the children are started before the barrier is released, so that they post against
        // each other instead of one after another.
        Barrier barrier;
        for (const KestrLaunch& launch : launches) children.push_back(barrier.start(launch));
        barrier.release();
    }
    for (int p = 0; p < posters; ++p) EXPECT_EQ(wait_for_exit(children[p]).exit_code, 0) << "poster " << p;
    const auto seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::cout << posters << " kestr.exe x " << copies_per_poster << " copies: " << seconds << " s\n";
    EXPECT_TRUE(complete_run_violations(board.path(), expected).empty())
        << joined(complete_run_violations(board.path(), expected));
    const std::string read = CORVALE_TOOLS_DIR "/kestr-read";
    const ProcessResult on_windows = run_process(read, {".", "1", "--verify"}, {board.path(), {}});
    EXPECT_EQ(on_windows.exit_code, 0) << on_windows.standard_output << on_windows.standard_error;
    // From here to the end of the test the same path runs this build's own kestr-read, so the
    // Windows reading has to come before this line.
    HostPrograms host;
    const ProcessResult on_host = run_process(read, {".", "1", "--verify"}, {board.path(), {}});
    EXPECT_EQ(on_host.exit_code, 0) << on_host.standard_output << on_host.standard_error;
    EXPECT_EQ(on_windows.standard_output, on_host.standard_output);
}

}  // namespace
}  // namespace corvale::testing
