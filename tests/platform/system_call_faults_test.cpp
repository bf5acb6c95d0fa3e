// SPDX-License-Identifier: MIT
// Failures injected through the system-call table into the calls that
// resolve a board file's name, wait, read the clock and ask about the
// console: each ends in the outcome the callers are written for.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/board_file.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_path.h"
#include "platform/system_calls.h"
#include "platform/text_input.h"
#include "support/board_builder.h"
#include "support/system_calls_guard.h"

namespace {

namespace fs = std::filesystem;
using namespace corvale::platform;

// Which of the resolving calls fail, each with EIO but for lstat_denied.
enum Failing : unsigned {
    none = 0,
    lstat_fails = 1,
    opendir_fails = 2,
    readdir_fails = 4,
    getcwd_fails = 8,
    lstat_denied = 16,  // EACCES: a directory on the path may not be searched
};

void install_failures(unsigned which) {
    if (which & lstat_fails)
        system_calls().lstat = [](const char*, struct stat*) {
            errno = EIO;
            return -1;
        };
    if (which & opendir_fails)
        system_calls().opendir = [](const char*) -> DIR* {
            errno = EIO;
            return nullptr;
        };
    if (which & readdir_fails) system_calls().readdir = [](DIR*) -> struct dirent* {
            errno = EIO;
            return nullptr;
        };
    if (which & lstat_denied)
        system_calls().lstat = [](const char*, struct stat*) {
            errno = EACCES;
            return -1;
        };
    if (which & getcwd_fails)
        system_calls().getcwd = [](char*, size_t) -> char* {
            errno = EIO;
            return nullptr;
        };
}

enum class Opener { board_file_existing, board_file_creating, text_input };

enum class OpenOutcome { opened, not_found, refused, not_a_file, denied, failed };

template <typename T>
OpenOutcome outcome_of(const IoResult<T>& opened) {
    if (opened) return OpenOutcome::opened;
    switch (opened.error().status) {
        case IoStatus::not_found:
            return OpenOutcome::not_found;
        case IoStatus::refused:
            return OpenOutcome::refused;
        case IoStatus::not_a_file:
            return OpenOutcome::not_a_file;
        case IoStatus::denied:
            return OpenOutcome::denied;
        case IoStatus::failed:
            break;
    }
    return OpenOutcome::failed;
}

struct ResolutionCase {
    const char* label;
    unsigned failing;
    const char* name;  // from the board directory, the working directory
    Opener opener;
    OpenOutcome expected;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) { *out << c.label; }

// The board's directory holds MWORK/USERS.DAT, MWORK/m0003.ptr and MSG.TXT.
const ResolutionCase resolution_cases[] = {
    // A name that stands on the host as written opens without a look-up.
    {"NameAsWrittenOpensWithoutALookUp", lstat_fails | opendir_fails, "MWORK\\USERS.DAT", Opener::board_file_existing,
     OpenOutcome::opened},
    // Only "no such file" and "not a directory" make a name missing: a
    // look-up or a listing that fails otherwise refuses the open, to be
    // tried again, never taken for a missing file.
    {"LstatFailsWithAnIoError", lstat_fails, "mwork\\USERS.DAT", Opener::board_file_existing, OpenOutcome::refused},
    {"LstatIsDenied", lstat_denied, "mwork\\USERS.DAT", Opener::board_file_existing, OpenOutcome::denied},
    {"OpendirFailsForANameInOtherCase", opendir_fails, "mwork\\users.dat", Opener::board_file_existing,
     OpenOutcome::refused},
    {"ReaddirFailsForANameInOtherCase", readdir_fails, "mwork\\users.dat", Opener::board_file_existing,
     OpenOutcome::refused},
    {"GetcwdFailsForADrivePath", getcwd_fails, "C:\\TRIBBS\\MWORK\\USERS.DAT", Opener::board_file_existing,
     OpenOutcome::refused},
    {"DrivePathResolvesWhenNothingFails", none, "C:\\TRIBBS\\MWORK\\USERS.DAT", Opener::board_file_existing,
     OpenOutcome::opened},
    // A creating open whose directory cannot be listed creates nothing: the
    // file may stand there in another case.
    {"OpendirFailsOnTheDirectoryOfAFileToCreate", opendir_fails, "mwork\\M0002.PTR", Opener::board_file_creating,
     OpenOutcome::refused},
    {"ReaddirFailsBesideTheFileToCreateInOtherCase", readdir_fails, "MWORK\\M0003.PTR", Opener::board_file_creating,
     OpenOutcome::refused},
    // The message file: the run reports "Unable to open: MSG.TXT" when it
    // does not open.
    {"MessageFileWithLstatAndOpendirFailing", lstat_fails | opendir_fails, "Msg.Txt", Opener::text_input,
     OpenOutcome::not_found},
    {"MessageFileInOtherCaseWithReaddirFailing", readdir_fails, "msg.txt", Opener::text_input, OpenOutcome::not_found},
};

class ResolutionFaultTest : public ::testing::TestWithParam<ResolutionCase> {
protected:
    void SetUp() override {
        root_ = scratch_.path();
        fs::create_directories(root_ / "TRIBBS" / "MWORK");
        std::ofstream(root_ / "TRIBBS" / "MWORK" / "USERS.DAT") << "users";
        std::ofstream(root_ / "TRIBBS" / "MWORK" / "m0003.ptr") << "headers";
        std::ofstream(root_ / "TRIBBS" / "MSG.TXT") << "Hello\n";
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "TRIBBS");
    }
    void TearDown() override { fs::current_path(old_cwd_); }
    OpenOutcome open(const ResolutionCase& c) {
        if (c.opener == Opener::text_input) return outcome_of(TextInput::open(c.name));
        const OpenMode mode =
            c.opener == Opener::board_file_creating ? OpenMode::read_write_creating : OpenMode::read_write;
        return outcome_of(BoardFile::open(c.name, mode, ShareMode::deny_none));
    }

    corvale::testing::TempDir scratch_;
    fs::path root_;
    fs::path old_cwd_;
};

TEST_P(ResolutionFaultTest, EndsInTheOpensOutcome) {
    const ResolutionCase& c = GetParam();
    {
        SystemCallsGuard guard;
        install_failures(c.failing);
        EXPECT_EQ(open(c), c.expected);
    }
    EXPECT_FALSE(fs::exists(root_ / "TRIBBS" / "MWORK" / "M0002.PTR")) << "a failed open creates nothing";
    EXPECT_EQ(open(c), OpenOutcome::opened) << "with the calls restored";
    EXPECT_FALSE(fs::exists(root_ / "TRIBBS" / "MWORK" / "M0003.PTR")) << "a second file beside m0003.ptr";
}

INSTANTIATE_TEST_SUITE_P(Resolution, ResolutionFaultTest, ::testing::ValuesIn(resolution_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(EnvironmentTest, DriveMapIsReadThroughTheTable) {
    SystemCallsGuard guard;
    static std::string asked;
    system_calls().getenv = [](const char* name) -> char* {
        asked = name;
        static char root[] = "/";
        return root;
    };
    const auto host = resolve_dos_path("Q:\\TMP", PathIntent::existing);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(asked, "CORVALE_DRIVE_Q");
    EXPECT_EQ(fs::canonical(host.value()), fs::canonical("/tmp"));
}

// A moment the real clock no longer gives.
constexpr time_t fixed_seconds = 774193532;

TEST(ClockTest, RealClockReadsTimeAndLocalTimeThroughTheTable) {
    SystemCallsGuard guard;
    system_calls().time = [](time_t* seconds) -> time_t {
        if (seconds != nullptr) *seconds = fixed_seconds;
        return fixed_seconds;
    };
    system_calls().localtime_r = [](const time_t* seconds, struct tm* local) -> struct tm* {
        EXPECT_EQ(*seconds, fixed_seconds);
        std::memset(local, 0, sizeof *local);
        local->tm_year = 94;
        local->tm_mon = 6;
        local->tm_mday = 14;
        local->tm_hour = 13;
        local->tm_min = 45;
        local->tm_sec = 32;
        return local;
    };
    const LocalDateTime now = local_now();
    EXPECT_EQ((std::vector<int>{now.year, now.month, now.day, now.hour, now.minute, now.second}),
              (std::vector<int>{1994, 7, 14, 13, 45, 32}));
    system_calls().localtime_r = [](const time_t*, struct tm*) -> struct tm* { return nullptr; };
    EXPECT_EQ(local_now().year, 0) << "a failed conversion gives no date rather than an undefined one";
}

// An interrupted sleep goes on with what remains, so a retry's wait is never
// cut short by a signal.
TEST(ClockTest, RealWaitResumesAnInterruptedSleep) {
    SystemCallsGuard guard;
    static std::vector<long> requested_ms;
    requested_ms.clear();
    system_calls().nanosleep = [](const struct timespec* request, struct timespec* remaining) {
        requested_ms.push_back(request->tv_sec * 1000 + request->tv_nsec / 1000000);
        if (requested_ms.size() > 1) return 0;
        remaining->tv_sec = 0;
        remaining->tv_nsec = 250 * 1000000L;
        errno = EINTR;
        return -1;
    };
    wait_ms(1500);
    EXPECT_EQ(requested_ms, (std::vector<long>{1500, 250}));
}

TEST(BoardFileStampTest, FailedTimeConversionIsAFailedStamp) {
    char pattern[] = "/tmp/corvale-stamp-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    auto file = BoardFile::open(pattern, OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(file);
    SystemCallsGuard guard;
    system_calls().localtime_r = [](const time_t*, struct tm*) -> struct tm* { return nullptr; };
    system_calls().mktime = [](struct tm*) -> time_t { return -1; };
    EXPECT_FALSE(file->get_stamp());
    EXPECT_FALSE(file->set_stamp({0, (14 << 9) | (7 << 5) | 14}));
    file.reset();
    fs::remove(pattern);
}

// A lock, an unlock or a taking of permissions that fails says why with the
// errno of the call that failed; a region another holds is refused, not failed.
TEST(BoardFileLockTest, FailuresCarryTheErrnoOfTheCallThatFailed) {
    char pattern[] = "/tmp/corvale-lock-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    auto file = BoardFile::open(pattern, OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    auto other = BoardFile::open(pattern, OpenMode::read_write, ShareMode::deny_none).value_or(nullptr);
    ASSERT_TRUE(file && other);
    ASSERT_TRUE(file->lock(0, 4).ok());
    const IoResult<Done> held = other->lock(2, 4);
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().status, IoStatus::refused);
    EXPECT_TRUE(held.error().error == EAGAIN || held.error().error == EACCES) << held.error().error;
    const IoResult<Done> no_reference = file->take_permissions_of("/tmp/corvale-no-such-reference");
    ASSERT_FALSE(no_reference.ok());
    EXPECT_EQ(no_reference.error().status, IoStatus::not_found);
    EXPECT_EQ(no_reference.error().error, ENOENT);
    {
        SystemCallsGuard guard;
        system_calls().fcntl_lock = [](int, int, struct flock*) {
            errno = ENOLCK;
            return -1;
        };
        system_calls().fchmod = [](int, mode_t) {
            errno = EPERM;
            return -1;
        };
        for (const IoResult<Done>& failed :
             {other->lock(8, 4), file->unlock(0, 4), file->take_permissions_of(pattern)}) {
            ASSERT_FALSE(failed.ok());
            EXPECT_EQ(failed.error().status, IoStatus::failed);
        }
        EXPECT_EQ(other->lock(8, 4).error().error, ENOLCK);
        EXPECT_EQ(file->unlock(0, 4).error().error, ENOLCK);
        EXPECT_EQ(file->take_permissions_of(pattern).error().error, EPERM);
    }
    EXPECT_TRUE(file->unlock(0, 4).ok());
    EXPECT_TRUE(other->lock(2, 4).ok());
    file.reset();
    other.reset();
    fs::remove(pattern);
}

TEST(ConsoleTest, ClearsTheScreenOnlyOnATerminalThatCanBeCleared) {
    struct Case {
        bool terminal;
        const char* type;  // TERM, null when unset
        bool cleared;
    };
    const Case cases[] = {
        {false, "xterm", false}, {true, "xterm", true}, {true, "linux", true},
        {true, nullptr, false},  {true, "", false},     {true, "dumb", false},
    };
    static const char* term;
    SystemCallsGuard guard;
    system_calls().getenv = [](const char* name) -> char* {
        return std::strcmp(name, "TERM") == 0 ? const_cast<char*>(term) : nullptr;
    };
    for (const Case& c : cases) {
        term = c.type;
        system_calls().isatty =
            c.terminal ? +[](int fd) { return fd == STDOUT_FILENO ? 1 : 0; } : +[](int) { return 0; };
        StandardOutput output;
        ::testing::internal::CaptureStdout();
        output.clear_screen();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.cleared ? "\x1b[2J\x1b[H" : "")
            << c.terminal << " TERM=" << (c.type != nullptr ? c.type : "(unset)");
    }
}

// Standard error is written through the table's write entry, which may take
// a line in pieces or be interrupted; the line arrives whole, the board's
// line breaks around a message left out.
TEST(ConsoleTest, StandardErrorGoesThroughTheTableWhole) {
    static std::string written;
    static int calls;
    written.clear();
    calls = 0;
    SystemCallsGuard guard;
    system_calls().write = [](int fd, const void* bytes, size_t count) -> ssize_t {
        if (fd != STDERR_FILENO) return real_system_calls().write(fd, bytes, count);
        if (++calls % 2 == 1) {
            errno = EINTR;
            return -1;
        }
        const size_t taken = count < 5 ? count : 5;
        written.append(static_cast<const char*>(bytes), taken);
        return static_cast<ssize_t>(taken);
    };
    console_error_line("kestr", "\nUnable to open: MSG.TXT\n");
    console_error_printf("%s waits %d s\n", "USERS.DAT", 20);
    EXPECT_EQ(written, "kestr: Unable to open: MSG.TXT\nUSERS.DAT waits 20 s\n");
}

}  // namespace
