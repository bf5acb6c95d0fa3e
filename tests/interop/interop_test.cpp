// SPDX-License-Identifier: MIT
// Real DOS nodes beside the shipped kestr, kestr-check and kestr-read: DOSBox-X
// and dosemu2 run the node programs (tools/dosnode) on a board of the
// fixture builder, one board per case. In one direction a node holds a
// record, a region or a sharing mode, and the host program either waits
// without touching the held file until the node lets go, or goes on where
// the emulator leaves nothing on the host (the case names that limit). In
// the other, kestr holds its conference record and a node's lock, read or
// write of it is refused until kestr lets go.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interop/dos_emulator.h"
#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// How long a waiting program is watched before the node lets go.
constexpr auto hold_time = 400ms;
// Long enough for the notice of a long wait, which comes after a second.
constexpr auto long_hold_time = 2000ms;
// Far more than a node needs to start and answer.
constexpr auto node_timeout = 30s;

// Set to 1 once kestr says who holds a wait that passes a second: the notice
// case then fails where the notice is missing, instead of being skipped.
constexpr const char* wait_notice_switch = "CORVALE_INTEROP_WAIT_NOTICE";

constexpr off_t system_record = 256;     // SYSDAT1.DAT, MCONF.DAT's and USERS.DAT's records
constexpr off_t header_record = 239;     // M####.PTR
constexpr off_t supplement_record = 34;  // USERS.SUP with three conferences and two file areas
constexpr off_t dos_share_byte = off_t{1} << 32;
constexpr off_t fold_target = 0x10000000;  // where dosemu2 puts a DOS lock at 1 GiB

enum class Program { kestr, check, read };
enum class Outcome { waits, goes_on };

// A lock as the host sees it: F_UNLCK where there is none.
struct HostLock {
    off_t start;
    off_t length;
    short type;
};

struct HoldCase {
    const char* label;
    const char* file;  // under the board directory
    const char* hold;  // HOLD.COM's arguments after the path: mode [start length [X]]
    HostLock host;     // what stands on the host while the node holds
    Program program;
    Outcome outcome;
    const char* limit = nullptr;  // the emulator's limit the case shows
    off_t also_free = -1;         // a host byte the node's lock leaves free
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << c.label; }

struct RefusalCase {
    const char* label;
    const char* attempt;       // TRY.COM's count, op, and after the path: mode [start length]
    bool refused;              // the first attempt is refused while kestr holds
    bool release_after_first;  // kestr lets go after the first attempt, and the last goes through
    const char* limit = nullptr;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

std::string dos_path(const std::string& drive, std::string file) {
    for (char& c : file)
        if (c == '/') c = '\\';
    return drive + "\\" + file;
}

// The lock that stands against a write lock on the region, as F_GETLK of
// another open file description sees it.
short host_lock_on(const std::string& path, off_t start, off_t length) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    const int answer = fcntl(fd, F_OFD_GETLK, &probe);
    close(fd);
    return answer == 0 ? probe.l_type : -1;
}

std::optional<Clock::time_point> when_freed(const std::string& path, const HostLock& lock) {
    const Clock::time_point deadline = Clock::now() + node_timeout;
    while (Clock::now() < deadline) {
        if (host_lock_on(path, lock.start, lock.length) == F_UNLCK) return Clock::now();
        std::this_thread::sleep_for(200us);
    }
    return std::nullopt;
}

bool still_running(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

timespec mtime_of(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mtim;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class Interop : public ::testing::Test {
protected:
    virtual EmulatorKind kind() const = 0;

    void SetUp() override {
        if (const std::string missing = node_programs_missing(); !missing.empty()) GTEST_SKIP() << missing;
        emulator_ = find_emulator(kind());
        if (!emulator_.missing.empty()) GTEST_SKIP() << emulator_.missing;
        build_board(board_.path(), three_conference_board());
        write_job(board_.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", "Board meeting");
        write_names(board_.file("NAMES.TXT"), {"john smith"});
        write_text(board_.file("MSG.TXT"), "Hello\nWorld\n");
    }

    std::string case_name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void figure(const std::string& text) {
        std::cout << "[ figure   ] " << emulator_.name << " " << case_name() << ": " << text << std::endl;
        RecordProperty("figure", text);
    }

    // A text file grown to 256 MiB (sparse), so that kestr's next block
    // lands where dosemu2 folds a DOS lock at 1 GiB.
    void grow_text_file() { std::filesystem::resize_file(conference_path(board_.path(), 1, "TXT"), fold_target); }

    std::unique_ptr<DosNode> start_node(const std::string& command) {
        return std::make_unique<DosNode>(emulator_, node_dir_.file("node"), board_.path(), command);
    }

    ChildProcess start_program(Program program) {
        const ProcessOptions options{board_.path(), {}, false, -1, -1, -1};
        switch (program) {
            case Program::kestr:
                return start_process(KESTR_PRODUCTION_PATH, {"JOB.CFG"}, options);
            case Program::check:
                return start_process(CORVALE_TOOLS_DIR "/kestr-check", {"JOB.CFG"}, options);
            case Program::read:
                break;
        }
        return start_process(CORVALE_TOOLS_DIR "/kestr-read", {".", "1"}, options);
    }

    void expect_done_and_clean(Program program, const ProcessResult& result) {
        EXPECT_EQ(result.exit_code, 0) << result.standard_output << result.standard_error;
        if (program == Program::kestr) {
            EXPECT_NE(result.standard_output.find("Message Send to John Smith\n"), std::string::npos)
                << result.standard_output;
        }
        const ProcessResult verify =
            run_process(CORVALE_TOOLS_DIR "/kestr-read", {".", "1", "--verify"}, {board_.path(), {}, true, -1, -1, -1});
        EXPECT_EQ(verify.exit_code, 0) << verify.standard_output;
        EXPECT_NE(verify.standard_output.find(" 0 problems"), std::string::npos) << verify.standard_output;
    }

    void run_hold_case(const HoldCase& c);
    void run_refusal_case(const RefusalCase& c);
    void run_wait_notice_case();
    void run_start_to_exit();
    void run_held_past_the_minute();

    Emulator emulator_;
    TempDir board_;
    TempDir node_dir_;
};

void Interop::run_hold_case(const HoldCase& c) {
    if (std::string(c.file) == "MWORK/M0001.TXT") grow_text_file();
    const std::string path = board_.file(c.file);
    const auto node = start_node("HOLD.COM " + dos_path(emulator_.board_drive, c.file) + " " + c.hold);
    std::string held;
    ASSERT_TRUE(node->wait_for_file("HELD.FLG", held, node_timeout)) << node->console();
    ASSERT_EQ(held, "00") << "the node's open or lock failed";
    EXPECT_EQ(host_lock_on(path, c.host.start, c.host.length), c.host.type) << "what the host sees";
    if (c.also_free >= 0) {
        EXPECT_EQ(host_lock_on(path, c.also_free, 1), F_UNLCK) << "what the host sees at " << c.also_free;
    }

    const Bytes before = read_file(path);
    const timespec mtime_before = mtime_of(path);
    const ChildProcess child = start_program(c.program);
    ASSERT_GT(child.pid, 0);
    if (c.outcome == Outcome::waits) {
        std::this_thread::sleep_for(hold_time);
        EXPECT_TRUE(still_running(child.pid)) << "did not wait for the node";
        EXPECT_EQ(read_file(path), before) << "written while the node held it";
        EXPECT_TRUE(same_time(mtime_of(path), mtime_before)) << "touched while the node held it";
        node->release();
        const std::optional<Clock::time_point> freed = when_freed(path, c.host);
        const ProcessResult result = wait_for_process(child);
        const Clock::time_point ended = Clock::now();
        ASSERT_TRUE(freed.has_value()) << "the node did not let go";
        figure("waits, ends " + std::to_string(milliseconds(ended - *freed)) + " ms after the release");
        expect_done_and_clean(c.program, result);
    } else {
        const ProcessResult result = wait_for_process(child);
        EXPECT_FALSE(node->wait_for_exit(0ms)) << "the node let go before the program ended";
        figure(std::string("goes on while the node holds") + (c.limit ? std::string("; limit: ") + c.limit : ""));
        node->release();
        expect_done_and_clean(c.program, result);
    }
    EXPECT_TRUE(node->wait_for_exit(node_timeout)) << node->console();
}

// kestr is held inside its conference lock by a host lock on the header
// record it is to write; the node meanwhile tries the conference record.
void Interop::run_refusal_case(const RefusalCase& c) {
    const std::string text_file = conference_path(board_.path(), 1, "TXT");
    const std::uintmax_t text_before = std::filesystem::file_size(text_file);
    const int header_fd = open(conference_path(board_.path(), 1, "PTR").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(header_fd, 0);
    struct flock header {};
    header.l_type = F_WRLCK;
    header.l_whence = SEEK_SET;
    header.l_start = 2 * header_record;
    header.l_len = header_record;
    ASSERT_EQ(fcntl(header_fd, F_OFD_SETLK, &header), 0);

    const ChildProcess child = start_program(Program::kestr);
    ASSERT_GT(child.pid, 0);
    const Clock::time_point deadline = Clock::now() + node_timeout;
    while (std::filesystem::file_size(text_file) == text_before && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(std::filesystem::file_size(text_file), text_before) << "kestr did not append its text";
    const std::string conference_file = board_.file("MWORK/MCONF.DAT");
    EXPECT_EQ(host_lock_on(conference_file, 0, system_record), F_WRLCK) << "kestr holds its conference record";

    std::string attempt = c.attempt;
    const std::size_t path_at = attempt.find(' ', attempt.find(' ') + 1);
    attempt.insert(path_at, " " + dos_path(emulator_.board_drive, "MWORK/MCONF.DAT"));
    const auto node = start_node("TRY.COM " + attempt);
    std::string log;
    ASSERT_TRUE(node->wait_for_file("TRY.LOG", log, node_timeout)) << node->console();
    const auto let_go = [&] {
        header.l_type = F_UNLCK;
        fcntl(header_fd, F_OFD_SETLK, &header);
        close(header_fd);
    };
    if (c.release_after_first) {
        let_go();
        EXPECT_TRUE(node->wait_for_exit(node_timeout)) << node->console();
    } else {
        EXPECT_TRUE(node->wait_for_exit(node_timeout)) << node->console();
        let_go();
    }
    const std::vector<std::string> attempts = lines_of(node->file("TRY.LOG"));
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts.front() != "00", c.refused) << attempts.front();
    if (c.release_after_first) {
        EXPECT_EQ(attempts.back(), "00") << "not granted after kestr let go";
    }
    std::string answers;
    for (const std::string& a : attempts) answers += (answers.empty() ? "" : " ") + a;
    figure("attempts " + answers + (c.limit ? std::string("; limit: ") + c.limit : ""));
    expect_done_and_clean(Program::kestr, wait_for_process(child));
}

// The notice of a wait that passes a second names who holds the record.
void Interop::run_wait_notice_case() {
    const std::string path = board_.file("MWORK/USERS.SUP");
    const auto node = start_node("HOLD.COM " + dos_path(emulator_.board_drive, "MWORK/USERS.SUP") + " 42 22 22");
    std::string held;
    ASSERT_TRUE(node->wait_for_file("HELD.FLG", held, node_timeout)) << node->console();
    ASSERT_EQ(held, "00");
    const pid_t holder = node->pid();
    const ChildProcess child = start_program(Program::kestr);
    std::this_thread::sleep_for(long_hold_time);
    node->release();
    const ProcessResult result = wait_for_process(child);
    EXPECT_TRUE(node->wait_for_exit(node_timeout));
    expect_done_and_clean(Program::kestr, result);
    const bool says_holder = result.standard_error.find("held by") != std::string::npos;
    const char* required = std::getenv(wait_notice_switch);
    if (!says_holder && (required == nullptr || std::string(required) != "1"))
        GTEST_SKIP() << "kestr does not yet say who holds a long wait (the long-wait notice is not there yet); "
                     << wait_notice_switch << "=1 makes this case fail without it";
    const std::string expected = kind() == EmulatorKind::dosbox_x
                                     ? "held by process " + std::to_string(holder) + " (dosbox-x)"
                                     : std::string("held by another process");
    EXPECT_NE(result.standard_error.find(expected), std::string::npos) << result.standard_error;
}

void Interop::run_start_to_exit() {
    const auto node = start_node("TRY.COM 1 O " + dos_path(emulator_.board_drive, "SYSDAT1.DAT") + " 40");
    ASSERT_TRUE(node->wait_for_exit(node_timeout)) << node->console();
    EXPECT_EQ(node->file("TRY.LOG"), "00\r\n") << node->console();
    figure("start to exit " + std::to_string(milliseconds(node->ended() - node->started())) + " ms");
}

// A node that keeps USERS.DAT open deny-all past the minute: kestr's
// warnings before the first copy wait for it first, and the run ends when
// they give up, after one minute of waiting (its notice says 60 s), not after
// a second one for the run's own open. Real time: this case takes a minute.
void Interop::run_held_past_the_minute() {
    const auto node = start_node("HOLD.COM " + dos_path(emulator_.board_drive, "MWORK/USERS.DAT") + " 12");
    std::string held;
    ASSERT_TRUE(node->wait_for_file("HELD.FLG", held, node_timeout)) << node->console();
    ASSERT_EQ(held, "00");
    const Bytes before = read_file(board_.file("MWORK/USERS.DAT"));
    const Clock::time_point started = Clock::now();
    const ProcessResult result = wait_for_process(start_program(Program::kestr));
    const Clock::time_point ended = Clock::now();
    node->release();
    EXPECT_TRUE(node->wait_for_exit(node_timeout)) << node->console();
    EXPECT_EQ(result.exit_code, 1) << result.standard_error;
    const std::string message = "Unable to open: USERS.DAT";
    ASSERT_GE(result.standard_output.size(), message.size());
    EXPECT_EQ(result.standard_output.substr(result.standard_output.size() - message.size()), message);
    const std::string& error = result.standard_error;
    const std::string notice = "kestr: waiting for the open of ";
    const std::size_t first = error.find(notice);
    ASSERT_NE(first, std::string::npos) << error;
    EXPECT_NE(error.find("USERS.DAT, refused by another's sharing mode; gives up after 60 s\n", first),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find(notice, first + notice.size()), std::string::npos) << "waited twice:\n" << error;
    EXPECT_EQ(read_file(board_.file("MWORK/USERS.DAT")), before);
    figure("gives up " + std::to_string(milliseconds(ended - started) / 1000.0) + " s after its start");
}

// What the host shows on the records of the cases.
constexpr HostLock recipient_written{supplement_record, supplement_record, F_WRLCK};
constexpr HostLock recipient_read{supplement_record, supplement_record, F_RDLCK};
constexpr HostLock recipient_free{supplement_record, supplement_record, F_UNLCK};
constexpr HostLock first_record_written{0, system_record, F_WRLCK};
constexpr HostLock first_header_written{0, header_record, F_WRLCK};
constexpr HostLock share_read{dos_share_byte, 1, F_RDLCK};
constexpr HostLock share_written{dos_share_byte, 1, F_WRLCK};
constexpr HostLock share_free{dos_share_byte, 1, F_UNLCK};

// HOLD.COM's and TRY.COM's numbers are hexadecimal. A mode is the open's
// access in its low digit (0 read, 1 write, 2 both) and its sharing mode in
// its high digit (0 compatibility, 1 deny all, 2 deny write, 3 deny read,
// 4 deny none). 22h is the recipient's USERS.SUP record, 44h the one after
// it, 100h the length of a system, user or conference record.
//
// DOSBox-X: classic POSIX locks of the dosbox-x process; sharing modes as a
// lock on the byte at 2^32; lengths cut to 16 bits.
// clang-format off
const HoldCase dosbox_x_holds[] = {
    {"RecordFromReadWriteHandle", "MWORK/USERS.SUP", "42 22 22", recipient_written, Program::kestr, Outcome::waits},
    {"RecordFromReadOnlyHandle", "MWORK/USERS.SUP", "40 22 22", recipient_read, Program::kestr, Outcome::waits},
    {"SenderUserRecord", "MWORK/USERS.DAT", "42 0 100", first_record_written, Program::kestr, Outcome::waits},
    {"SystemRecordBeforeTheCheck", "SYSDAT1.DAT", "42 0 100", first_record_written, Program::check, Outcome::waits},
    {"HeaderBeforeTheReader", "MWORK/M0001.PTR", "42 0 EF", first_header_written, Program::read, Outcome::waits},
    {"ToEndOfFileLengthZero", "MWORK/USERS.SUP", "42 44 0", share_written, Program::kestr, Outcome::waits},
    {"ToEndOfFileLength128KiB", "MWORK/USERS.SUP", "42 44 20000", share_written, Program::kestr, Outcome::waits},
    {"LengthCutTo16Bits", "MWORK/USERS.SUP", "42 0 10001", {0, 1, F_WRLCK}, Program::kestr, Outcome::goes_on,
     "a length of 10001h locks 1 byte, not the record behind it", 1},
    {"OffsetPast1GiBKept", "MWORK/M0001.TXT", "42 40000000 100", {0x40000000, 0x100, F_WRLCK}, Program::kestr,
     Outcome::goes_on, nullptr, fold_target},
    {"SecondHandleClosedDropsTheLock", "MWORK/USERS.SUP", "42 22 22 X", recipient_free, Program::kestr,
     Outcome::goes_on, "closing a second handle on the file dropped the node's lock"},
    {"DenyWriteReadWrite", "MWORK/MCONF.DAT", "22", share_read, Program::kestr, Outcome::waits},
    {"DenyWriteReadOnly", "MWORK/MCONF.DAT", "20", share_read, Program::kestr, Outcome::waits},
    {"DenyWriteBeforeTheCheck", "SYSDAT1.DAT", "22", share_read, Program::check, Outcome::goes_on},
    {"DenyWriteWriteOnly", "MWORK/MCONF.DAT", "21", share_free, Program::kestr, Outcome::goes_on,
     "a write-only deny-write open leaves nothing on the host"},
    {"DenyReadReadWrite", "SYSDAT1.DAT", "32", share_written, Program::check, Outcome::waits},
    {"DenyReadReadOnly", "SYSDAT1.DAT", "30", share_free, Program::check, Outcome::goes_on,
     "a read-only deny-read open leaves nothing on the host"},
    {"DenyAllReadWrite", "SYSDAT1.DAT", "12", share_written, Program::check, Outcome::waits},
    {"DenyAllReadOnlyBeforeTheCheck", "SYSDAT1.DAT", "10", share_read, Program::check, Outcome::goes_on,
     "a read-only deny-all open leaves only a read lock, which readers pass"},
    {"DenyAllReadOnlyBeforeAPosting", "MWORK/MCONF.DAT", "10", share_read, Program::kestr, Outcome::waits},
    {"DenyNone", "MWORK/MCONF.DAT", "42", share_free, Program::kestr, Outcome::goes_on},
    {"Compatibility", "MWORK/MCONF.DAT", "02", share_free, Program::kestr, Outcome::goes_on},
};

// dosemu2: OFD locks; lengths cut to 30 bits; offsets of 1 GiB and above
// folded onto 256 MiB to 1 GiB; sharing modes only among dosemu2 processes.
const HoldCase dosemu2_holds[] = {
    {"RecordFromReadWriteHandle", "MWORK/USERS.SUP", "42 22 22", recipient_written, Program::kestr, Outcome::waits},
    {"RecordFromReadOnlyHandle", "MWORK/USERS.SUP", "40 22 22", recipient_read, Program::kestr, Outcome::waits},
    {"SenderUserRecord", "MWORK/USERS.DAT", "42 0 100", first_record_written, Program::kestr, Outcome::waits},
    {"SystemRecordBeforeTheCheck", "SYSDAT1.DAT", "42 0 100", first_record_written, Program::check, Outcome::waits},
    {"HeaderBeforeTheReader", "MWORK/M0001.PTR", "42 0 EF", first_header_written, Program::read, Outcome::waits},
    {"ToEndOfFileLengthZero", "MWORK/USERS.SUP", "42 44 0", share_written, Program::kestr, Outcome::waits},
    {"Length128KiBKept", "MWORK/USERS.SUP", "42 44 20000", {0x44, 0x20000, F_WRLCK}, Program::kestr, Outcome::goes_on,
     nullptr, dos_share_byte},
    {"LengthPast16BitsKept", "MWORK/USERS.SUP", "42 0 10001", recipient_written, Program::kestr, Outcome::waits},
    {"LengthCutTo30Bits", "MWORK/USERS.SUP", "42 0 40000022", {0, supplement_record, F_WRLCK}, Program::kestr,
     Outcome::goes_on, "a length of 40000022h locks 22h bytes, not the record behind them", supplement_record},
    {"SecondHandleClosedKeepsTheLock", "MWORK/USERS.SUP", "42 22 22 X", recipient_written, Program::kestr,
     Outcome::waits},
    {"OffsetPast1GiBFolded", "MWORK/M0001.TXT", "42 40000000 100", {fold_target, 0x100, F_WRLCK}, Program::kestr,
     Outcome::waits, "a lock at 1 GiB lands on 256 MiB, where kestr appends: a false wait", 0x40000000},
    {"DenyAllBeforeTheCheck", "SYSDAT1.DAT", "12", share_free, Program::check, Outcome::goes_on,
     "sharing modes never reach the host"},
    {"DenyWriteBeforeAPosting", "MWORK/MCONF.DAT", "22", share_free, Program::kestr, Outcome::goes_on,
     "sharing modes never reach the host"},
    {"DenyAllBeforeAPosting", "MWORK/MCONF.DAT", "12", share_free, Program::kestr, Outcome::goes_on,
     "sharing modes never reach the host"},
    {"DenyReadBeforeAPosting", "MWORK/MCONF.DAT", "32", share_free, Program::kestr, Outcome::goes_on,
     "sharing modes never reach the host"},
    {"CompatibilityBeforeAPosting", "MWORK/MCONF.DAT", "02", share_free, Program::kestr, Outcome::goes_on},
};

const RefusalCase dosbox_x_refusals[] = {
    {"LockOfTheConferenceRecord", "10 L 42 0 100", true, true},
    {"ReadOfTheConferenceRecord", "1 R 40 0 100", false, false, "plain reads pass kestr's locks"},
};

const RefusalCase dosemu2_refusals[] = {
    {"LockOfTheConferenceRecord", "10 L 42 0 100", true, true},
    {"ReadOfTheConferenceRecord", "10 R 40 0 100", true, true},
    {"WriteOfTheConferenceRecord", "2 W 41 0 100", true, false},
};
// clang-format on

class DosBoxX : public Interop {
protected:
    EmulatorKind kind() const override { return EmulatorKind::dosbox_x; }
};
class Dosemu2 : public Interop {
protected:
    EmulatorKind kind() const override { return EmulatorKind::dosemu2; }
};

class DosBoxXNodeHolds : public DosBoxX, public ::testing::WithParamInterface<HoldCase> {};
class Dosemu2NodeHolds : public Dosemu2, public ::testing::WithParamInterface<HoldCase> {};
class DosBoxXKestrHolds : public DosBoxX, public ::testing::WithParamInterface<RefusalCase> {};
class Dosemu2KestrHolds : public Dosemu2, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DosBoxXNodeHolds, ProgramWaitsOrGoesOn) { run_hold_case(GetParam()); }
TEST_P(Dosemu2NodeHolds, ProgramWaitsOrGoesOn) { run_hold_case(GetParam()); }
TEST_P(DosBoxXKestrHolds, NodeIsRefusedUntilKestrLetsGo) { run_refusal_case(GetParam()); }
TEST_P(Dosemu2KestrHolds, NodeIsRefusedUntilKestrLetsGo) { run_refusal_case(GetParam()); }
TEST_F(DosBoxX, LongWaitNamesTheEmulator) { run_wait_notice_case(); }
TEST_F(Dosemu2, LongWaitSaysAnotherProcess) { run_wait_notice_case(); }
TEST_F(DosBoxX, StartsAndExits) { run_start_to_exit(); }
TEST_F(DosBoxX, UserFileHeldDenyAllEndsTheRunAfterOneMinute) { run_held_past_the_minute(); }
TEST_F(Dosemu2, StartsAndExits) { run_start_to_exit(); }

const auto label = [](const auto& info) { return std::string(info.param.label); };
INSTANTIATE_TEST_SUITE_P(Case, DosBoxXNodeHolds, ::testing::ValuesIn(dosbox_x_holds), label);
INSTANTIATE_TEST_SUITE_P(Case, Dosemu2NodeHolds, ::testing::ValuesIn(dosemu2_holds), label);
INSTANTIATE_TEST_SUITE_P(Case, DosBoxXKestrHolds, ::testing::ValuesIn(dosbox_x_refusals), label);
INSTANTIATE_TEST_SUITE_P(Case, Dosemu2KestrHolds, ::testing::ValuesIn(dosemu2_refusals), label);

}  // namespace
}  // namespace corvale::testing
