// SPDX-License-Identifier: MIT
// kestr-check and kestr on the same boards: where the check says the job
// would post, the run posts; where it says the run would stop, and after how
// many copies, the run stops there. Each case spoils a fresh board, runs the
// check, then the run, both as a user the board's permissions apply to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

namespace fs = std::filesystem;

const std::string check_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-check";

// Root may write anything, so a privileged runner runs both programs as
// nobody; the board is opened up to everyone first, then each case closes
// what it means to.
constexpr uid_t nobody = 65534;

// The run's retries of a refused open go by at once.
ProcessOptions as_board_user(const std::string& dir) {
    ProcessOptions options{dir, {{"CORVALE_TEST_INSTANT_WAITS", "1"}}};
    if (::geteuid() == 0) {
        options.user = nobody;
        options.group = nobody;
    }
    return options;
}

// The programs as nobody can run them: the build tree may lie where nobody
// cannot search (a clone in a directory of mode 0700), so a privileged runner
// runs copies kept in a directory open to everyone.
std::string runnable_by_board_user(const std::string& program) {
    if (::geteuid() != 0) return program;
    static TempDir programs;
    fs::permissions(programs.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const std::string copy = programs.path() + "/" + fs::path(program).filename().string();
    if (!fs::exists(copy)) fs::copy_file(program, copy);
    return copy;
}

void open_to_everyone(const std::string& dir) {
    fs::permissions(dir, fs::perms::all);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all
                                                           : fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read | fs::perms::group_write |
                                                                 fs::perms::others_read | fs::perms::others_write);
}

void read_only(const std::string& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

void sized(const std::string& path, std::uintmax_t size) { fs::resize_file(path, size); }

void set_last_message_number(const std::string& dir, std::int32_t number) {
    std::vector<std::uint8_t> mconf = read_file(mwork_path(dir, "MCONF.DAT"));
    for (int b = 0; b < 4; ++b)
        mconf[layout::last_message_number_at + b] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> (8 * b));
    write_file(mwork_path(dir, "MCONF.DAT"), mconf);
}

// "Hello" and its NUL after the block's own four bytes.
constexpr std::uintmax_t block_size = layout::block_header_size + 6;

struct Case {
    const char* label;
    int conference;  // 1 holds messages, 2 has no message files yet
    void (*spoil)(const std::string& dir);
    int copies_posted;  // by the run, as the check predicts it
};

int copies_sent(const std::string& output) {
    int sent = 0;
    for (std::size_t at = output.find("Message Send to "); at != std::string::npos;
         at = output.find("Message Send to ", at + 1))
        ++sent;
    return sent;
}

std::string last_line(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

const std::vector<std::string> three_names = {"john smith", "jane doe", "mary major"};

// Conference 1 holds messages, 2 none; the job posts the message to the
// names, and the board is open to everyone.
void build_job_board(const std::string& dir, int conference, const std::vector<std::string>& names = three_names,
                     const std::string& message = "Hello\r\n") {
    BoardSpec spec;
    spec.main_dir = ".";
    spec.conferences = {FixtureConference{5, 1}, FixtureConference{0, 2}};
    spec.conferences[0].write_message_files = true;
    spec.users = {{"Sysop", "", 0, {}}, {"John Smith", "", 0, {}}, {"Jane Doe", "", 0, {}}, {"Mary Major", "", 0, {}}};
    build_board(dir, spec);
    write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(conference), "Meeting");
    write_names(dir + "/NAMES.TXT", names);
    write_text(dir + "/MSG.TXT", message);
    open_to_everyone(dir);
}

TEST(CheckAndRun, AgreeOnWhetherAndHowFarTheJobRuns) {
    const Case cases[] = {
        {"NothingInTheWay", 1, [](const std::string&) {}, 3},
        {"FirstMessageOfAConference", 2, [](const std::string&) {}, 3},
        {"Sysdat1ReadOnly", 1, [](const std::string& d) { read_only(d + "/SYSDAT1.DAT"); }, 0},
        {"MconfReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "MCONF.DAT")); }, 0},
        {"UsersDatReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "USERS.DAT")); }, 0},
        {"UsersSupReadOnly", 1, [](const std::string& d) { read_only(mwork_path(d, "USERS.SUP")); }, 0},
        {"PtrReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "PTR")); }, 0},
        {"IdxReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "IDX")); }, 0},
        {"TxtReadOnly", 1, [](const std::string& d) { read_only(conference_path(d, 1, "TXT")); }, 0},
        {"NoNewFilesInMwork", 2,
         [](const std::string& d) {
             fs::permissions(d + "/MWORK", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         0},
        {"NumbersForOneCopy", 1, [](const std::string& d) { set_last_message_number(d, INT32_MAX - 1); }, 1},
        {"HeadersForTwoCopies", 1,
         [](const std::string& d) {
             // Zero headers point at a block at 0: the text file holds its four bytes.
             sized(conference_path(d, 1, "PTR"), std::uintmax_t{32765} * layout::header_size);
             sized(conference_path(d, 1, "TXT"), layout::block_header_size);
         },
         2},
        {"TextForOneCopy", 1,
         [](const std::string& d) { sized(conference_path(d, 1, "TXT"), INT32_MAX - block_size - block_size / 2); }, 1},
    };
    std::string table = "case | check | run\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        build_job_board(dir.path(), c.conference);
        c.spoil(dir.path());

        const ProcessResult check =
            run_process(runnable_by_board_user(check_tool), {"JOB.CFG"}, as_board_user(dir.path()));
        const ProcessResult run =
            run_process(runnable_by_board_user(KESTR_PATH), {"JOB.CFG"}, as_board_user(dir.path()));
        const bool all_posted = c.copies_posted == 3;
        EXPECT_EQ(check.exit_code, all_posted ? 0 : 1) << check.standard_output << check.standard_error;
        EXPECT_EQ(run.exit_code, check.exit_code) << run.standard_output << run.standard_error;
        EXPECT_EQ(copies_sent(run.standard_output), c.copies_posted) << run.standard_output;
        const std::string verdict = last_line(check.standard_output);
        if (all_posted)
            EXPECT_EQ(verdict, "kestr would post 3 copies.");
        else if (c.copies_posted == 0)
            EXPECT_EQ(verdict.rfind("kestr would stop at the first recipient: ", 0), 0u) << verdict;
        else
            EXPECT_EQ(
                verdict.rfind("kestr would post " + std::to_string(c.copies_posted) + " of 3 copies, then stop: ", 0),
                0u)
                << verdict;
        table += std::string(c.label) + " | " + verdict + " (exit " + std::to_string(check.exit_code) + ") | " +
                 std::to_string(copies_sent(run.standard_output)) + " of 3 posted, exit " +
                 std::to_string(run.exit_code) + ": " + last_line(run.standard_output) + "\n";
    }
    std::printf("%s", table.c_str());
}

// Sets or clears a file's marks as chattr does; false where the file system
// or this user's privileges do not allow it.
bool set_marks(const std::string& path, int marks, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | marks : flags & ~marks;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

// A file marked append-only or immutable cannot be opened for writing by
// anyone, root included: the check says so and names chattr, and the run
// stops at the first copy with the same remedy.
TEST(CheckAndRun, AgreeThatAMarkedFileStopsTheFirstCopy) {
    const struct {
        const char* name;  // as the messages call it
        const char* file;  // under the board directory
        int mark;
        const char* mark_words;  // as the check tells it
        const char* undo;
    } cases[] = {
        {"Conference IDX file", "MWORK/M0001.IDX", FS_APPEND_FL, "append-only (chattr +a)", "-a"},
        {"Conference TXT file", "MWORK/M0001.TXT", FS_APPEND_FL, "append-only (chattr +a)", "-a"},
        {"USERS.SUP", "MWORK/USERS.SUP", FS_APPEND_FL, "append-only (chattr +a)", "-a"},
        {"SYSDAT1.DAT", "SYSDAT1.DAT", FS_APPEND_FL, "append-only (chattr +a)", "-a"},
        {"MCONF.DAT", "MWORK/MCONF.DAT", FS_IMMUTABLE_FL, "immutable (chattr +i)", "-i"},
        {"Conference PTR file", "MWORK/M0001.PTR", FS_IMMUTABLE_FL, "immutable (chattr +i)", "-i"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        build_job_board(dir.path(), 1);
        const std::string path = dir.path() + "/" + c.file;
        if (!set_marks(path, c.mark, true)) GTEST_SKIP() << "this file system or user sets no marks on " << path;
        const ProcessResult check =
            run_process(runnable_by_board_user(check_tool), {"JOB.CFG"}, as_board_user(dir.path()));
        const ProcessResult run =
            run_process(runnable_by_board_user(KESTR_PATH), {"JOB.CFG"}, as_board_user(dir.path()));
        set_marks(path, c.mark, false);
        EXPECT_EQ(check.exit_code, 1);
        EXPECT_EQ(last_line(check.standard_output), std::string("kestr would stop at the first recipient: ") + c.name +
                                                        " (./" + c.file + ") cannot be written: it is " + c.mark_words +
                                                        ".");
        const std::string fix = std::string("it is marked ") + c.mark_words +
                                ", so no user, root included, may write it in place: as root, take the mark off with "
                                "chattr " +
                                c.undo + " " + path + ".";
        EXPECT_EQ(check.standard_error, std::string("kestr-check: ") + c.name + ": " + fix + "\n");
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(copies_sent(run.standard_output), 0);
        EXPECT_NE(run.standard_error.find("Operation not permitted\nkestr: "), std::string::npos) << run.standard_error;
        EXPECT_NE(run.standard_error.find(fix + "\n"), std::string::npos) << run.standard_error;
    }
}

// A small file system mounted in a mount namespace of the test's own, so
// that nothing of it is seen outside the test; none where this user may not.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& where) : where_(where) {
        static const bool own_namespace = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted_ =
            own_namespace && ::mount("corvale-small-disk", where.c_str(), "tmpfs", 0, "size=256k,mode=0777") == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

    // Leaves the given number of free blocks, by a file of the rest.
    void leave_free(std::uint64_t blocks) const {
        struct statvfs room;
        ASSERT_EQ(::statvfs(where_.c_str(), &room), 0);
        ASSERT_GE(room.f_bavail, blocks);
        const std::uint64_t filler_blocks = room.f_bavail - blocks;
        write_file(where_ + "/FILLER", std::vector<std::uint8_t>(filler_blocks * room.f_frsize, 0));
    }

private:
    std::string where_;
    bool mounted_ = false;
};

// A message that does not pack, so that each copy's block takes most of a
// 4 KiB page of its own.
std::string unpacked_message() {
    std::string text;
    std::uint32_t state = 12345;
    for (int line = 0; line < 40; ++line) {
        for (int i = 0; i < 70; ++i) {
            state = state * 1103515245 + 12345;
            text += static_cast<char>('!' + (state >> 16) % 90);
        }
        text += "\r\n";
    }
    return text;
}

// Where the disk holds room for some of the copies, the check says how
// many and the run posts as many, then stops.
TEST(CheckAndRun, AgreeOnHowManyCopiesASmallDiskTakes) {
    const std::vector<std::string> twelve_names = {"john smith", "jane doe",   "mary major", "john smith",
                                                   "jane doe",   "mary major", "john smith", "jane doe",
                                                   "mary major", "john smith", "jane doe",   "mary major"};
    std::string table = "free blocks | check | run\n";
    for (const std::uint64_t free_blocks : {0, 1, 3, 6, 40}) {
        SCOPED_TRACE(free_blocks);
        TempDir dir;
        const SmallDisk disk(dir.path());
        if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
        build_job_board(dir.path(), 1, twelve_names, unpacked_message());
        disk.leave_free(free_blocks);
        const ProcessResult check =
            run_process(runnable_by_board_user(check_tool), {"JOB.CFG"}, as_board_user(dir.path()));
        const ProcessResult run =
            run_process(runnable_by_board_user(KESTR_PATH), {"JOB.CFG"}, as_board_user(dir.path()));
        const std::string verdict = last_line(check.standard_output);
        const int posted = copies_sent(run.standard_output);
        table += std::to_string(free_blocks) + " | " + verdict + " | " + std::to_string(posted) +
                 " of 12 posted, exit " + std::to_string(run.exit_code) + "\n";
        if (posted == 12) {
            EXPECT_EQ(verdict, "kestr would post 12 copies.");
            EXPECT_EQ(check.exit_code, 0);
            continue;
        }
        EXPECT_EQ(verdict, posted == 0 ? std::string("kestr would stop at the first recipient: the disk is full")
                                       : "kestr would post " + std::to_string(posted) +
                                             " of 12 copies, then stop: the disk is full")
            << run.standard_error;
        EXPECT_EQ(check.exit_code, 1);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(check.standard_error.find("more on the file system that holds " + dir.path() + "/MWORK/M0001.TXT"),
                  std::string::npos)
            << check.standard_error;
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace corvale::testing
