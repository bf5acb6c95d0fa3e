#include "fileio/shared_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "support/syscall_recorder.h"

namespace {

using namespace corvale;
using corvale::testing::Call;
using corvale::testing::CallKind;
using platform::system_calls;

class SharedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/corvale-shared-XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << std::string(1024, 'x');
        share_installed = 1;
    }
    void TearDown() override {
        share_installed = 0;
        std::filesystem::remove_all(dir_);
    }
    std::string contents() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Counts the waits of the one-minute retry instead of sleeping; a test may
    // act on a given wait (release a conflicting handle, for instance).
    corvale::testing::SystemCallRecorder recorder_;
    std::string dir_;
    std::string path_;
};

TEST_F(SharedFileTest, MissingFileCostsOneAttemptAndNoWait) {
    // The resolver already knows the name is missing, so not even one open
    // call need reach the system.
    for (const std::string name : {"/NONE.DAT", "/NODIR/NONE.DAT"}) {
        EXPECT_EQ(shared_open((dir_ + name).c_str(), "r+b", share_deny_none), nullptr);
        EXPECT_EQ(shared_open((dir_ + name).c_str(), "rb", share_deny_write), nullptr);
    }
    EXPECT_LE(recorder_.opens, 4);
    EXPECT_EQ(recorder_.waits, 0);
    bool missing = false;
    EXPECT_EQ(shared_open((dir_ + "/NONE.DAT").c_str(), "r+b", share_deny_none, &missing), nullptr);
    EXPECT_TRUE(missing);
}

// The minute is waited in short waits, each followed by an attempt but the
// last: a holder that lets go is noticed within the longest wait.
TEST_F(SharedFileTest, SharingConflictCostsTheWholeMinuteInShortWaits) {
    auto holder = shared_open(path_.c_str(), "rb", share_deny_write);
    ASSERT_NE(holder, nullptr);
    recorder_.opens = 0;
    bool missing = true;
    EXPECT_EQ(shared_open(path_.c_str(), "r+b", share_deny_none, &missing), nullptr);
    EXPECT_FALSE(missing) << "a refused open is not a missing file";
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    EXPECT_EQ(recorder_.longest_wait_us, longest_retry_wait_us);
    EXPECT_GE(recorder_.waits, static_cast<int>(retry_minute_us / longest_retry_wait_us));
    EXPECT_EQ(recorder_.opens, recorder_.waits);
}

TEST_F(SharedFileTest, SharedBudgetEndsTheRetryWhenItIsSpent) {
    auto holder = shared_open(path_.c_str(), "rb", share_deny_write);
    WaitBudget budget(250'000);
    EXPECT_EQ(shared_open(path_.c_str(), "r+b", share_deny_none, nullptr, &budget), nullptr);
    EXPECT_EQ(recorder_.waited_us, 250'000u);
    EXPECT_EQ(budget.left(), 0u);
    recorder_.clear();
    EXPECT_EQ(shared_open(path_.c_str(), "r+b", share_deny_none, nullptr, &budget), nullptr);
    EXPECT_EQ(recorder_.opens, 1) << "one attempt, then no wait is left";
    EXPECT_EQ(recorder_.waits, 0);
}

TEST_F(SharedFileTest, ConflictReleasedDuringTheRetrySucceedsOnTheNextAttempt) {
    auto holder = shared_open(path_.c_str(), "rb", share_deny_write);
    recorder_.on_wait = [&](int wait) {
        if (wait == 5) holder.reset();
    };
    recorder_.opens = 0;
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(recorder_.opens, 6);
    EXPECT_EQ(recorder_.waits, 5);
    EXPECT_EQ(stream->tell(), 0);
}

TEST_F(SharedFileTest, HeldRegionRefusesTheWriteAndLeavesFileAndPosition) {
    auto holder = shared_open(path_.c_str(), "r+b", share_deny_none);
    ASSERT_EQ(holder->lock(510, 4), platform::LockStatus::locked);
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    EXPECT_EQ(locked_write("abcd", 4, 1, stream.get()), 0);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    EXPECT_EQ(stream->tell(), 512);
    EXPECT_EQ(contents(), std::string(1024, 'x'));
}

// A read locks shared even on a handle that can write, so that readers do not
// refuse each other; a write locks exclusively.
TEST_F(SharedFileTest, TransferLocksExactlyItsBytesAndUnlocksThem) {
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    char record[256];
    EXPECT_EQ(locked_read(record, 256, 1, stream.get()), 1);
    EXPECT_EQ(recorder_.locks(), (std::vector<Call>{{CallKind::read_lock, 512, 256}, {CallKind::unlock, 512, 256}}));
    recorder_.clear();
    ASSERT_TRUE(stream->seek(512, platform::SeekFrom::start));
    EXPECT_EQ(locked_write(record, 256, 1, stream.get()), 1);
    EXPECT_EQ(recorder_.locks(), (std::vector<Call>{{CallKind::write_lock, 512, 256}, {CallKind::unlock, 512, 256}}));
    recorder_.clear();
    // A read at end of file still takes and releases its lock.
    EXPECT_EQ(locked_read(record, 256, 2, stream.get()), 1);
    EXPECT_EQ(locked_read(record, 256, 1, stream.get()), 0);
    EXPECT_EQ(recorder_.locks().size(), 4u);
}

TEST_F(SharedFileTest, NoLockWithoutShareOrForZeroBytes) {
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    char record[16];
    EXPECT_EQ(locked_read(record, 16, 0, stream.get()), 0);
    EXPECT_EQ(locked_write(record, 0, 3, stream.get()), 0);
    EXPECT_TRUE(recorder_.locks().empty());
    share_installed = 0;
    EXPECT_EQ(locked_read(record, 16, 1, stream.get()), 1);
    EXPECT_EQ(locked_write(record, 16, 1, stream.get()), 1);
    EXPECT_TRUE(recorder_.locks().empty());
}

TEST_F(SharedFileTest, RegionLengthIsA32BitProduct) {
    std::ofstream(path_) << std::string(80'000, 'y');
    auto stream = shared_open(path_.c_str(), "rb", share_deny_none);
    std::vector<char> buffer(76'800);
    EXPECT_EQ(locked_read(buffer.data(), 256, 300, stream.get()), 300);
    const std::vector<Call> locks = recorder_.locks();
    ASSERT_FALSE(locks.empty());
    EXPECT_EQ(locks[0].kind, CallKind::read_lock);  // a read-only handle locks shared
    EXPECT_EQ(locks[0].length, 76'800);
}

TEST_F(SharedFileTest, DetectShareFollowsThePlatformAnswerForTheBoardsDirectory) {
    share_installed = 0;
    EXPECT_EQ(detect_share(dir_.c_str()), 1);
    EXPECT_EQ(share_installed, 1);
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = EINVAL;
        return -1;
    };
    EXPECT_EQ(detect_share(dir_.c_str()), 0);
    EXPECT_EQ(share_installed, 0);
}

// Where locks work, a failing lock request is a refusal whatever its error:
// a full lock table or a lock daemon that is down never lets a transfer go
// ahead unlocked.
TEST_F(SharedFileTest, UnexpectedLockErrorsAreRefusalsNeverUnlockedTransfers) {
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    for (const int error : {ENOLCK, EINVAL, EOPNOTSUPP, EIO}) {
        static int failing_with;
        failing_with = error;
        system_calls().fcntl_lock = [](int fd, int command, struct flock* lock) {
            if (lock->l_start < (off_t{1} << 32) && lock->l_type != F_UNLCK) {
                errno = failing_with;
                return -1;
            }
            return platform::real_system_calls().fcntl_lock(fd, command, lock);
        };
        recorder_.clear();
        ASSERT_TRUE(stream->seek(0, platform::SeekFrom::start));
        EXPECT_EQ(locked_write("abcd", 4, 1, stream.get()), 0) << error;
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << error;
        EXPECT_EQ(contents(), std::string(1024, 'x')) << error;
    }
}

// A refusal that waiting cannot mend ends the open at its first attempt,
// with the system's reason in errno; a missing file says it is missing. The
// real file system gives the link loop, the long name, the file on the path
// and the directory; the permissions and the read-only file system come
// through the open entry, as root passes every permission.
TEST_F(SharedFileTest, RefusalsThatStayEndTheOpenAtOnce) {
    std::filesystem::create_symlink("LOOP.DAT", dir_ + "/LOOP.DAT");
    std::filesystem::create_directory(dir_ + "/MWORK");
    struct Case {
        const char* label;
        std::string name;
        int injected;  // an errno the open entry fails with, or 0
        int error;
        bool missing;
    };
    const Case cases[] = {
        {"LinkLoop", dir_ + "/LOOP.DAT", 0, ELOOP, false},
        {"NameTooLong", dir_ + "/" + std::string(300, 'N'), 0, ENAMETOOLONG, false},
        {"FileOnThePath", path_ + "/M0001.TXT", 0, ENOTDIR, true},
        {"Directory", dir_ + "/MWORK", 0, EISDIR, false},
        {"PermissionDenied", path_, EACCES, EACCES, false},
        {"NotPermitted", path_, EPERM, EPERM, false},
        {"ReadOnlyFileSystem", path_, EROFS, EROFS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        static int failing_with;
        failing_with = c.injected;
        if (c.injected != 0)
            system_calls().open = [](const char*, int, mode_t) {
                errno = failing_with;
                return -1;
            };
        recorder_.clear();
        bool missing = !c.missing;
        errno = 0;
        EXPECT_EQ(shared_open(c.name.c_str(), "r+b", share_deny_none, &missing), nullptr);
        EXPECT_EQ(errno, c.error) << std::strerror(errno);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(recorder_.waits, 0);
        system_calls().open = platform::real_system_calls().open;
    }
}

// A refusal that may pass keeps its minute, and its reason survives the
// waits after it.
TEST_F(SharedFileTest, PassingRefusalsKeepTheMinuteAndTheirReason) {
    for (const int error : {EIO, EMFILE, ENFILE, EAGAIN}) {
        static int failing_with;
        failing_with = error;
        system_calls().open = [](const char*, int, mode_t) {
            errno = failing_with;
            return -1;
        };
        recorder_.clear();
        EXPECT_EQ(shared_open(path_.c_str(), "r+b", share_deny_none), nullptr);
        EXPECT_EQ(errno, error);
        EXPECT_EQ(recorder_.waited_us, retry_minute_us) << error;
        system_calls().open = platform::real_system_calls().open;
    }
    // A sharing refusal, which no call reports, is given as EAGAIN.
    auto holder = shared_open(path_.c_str(), "rb", share_deny_write);
    recorder_.clear();
    EXPECT_EQ(shared_open(path_.c_str(), "r+b", share_deny_none), nullptr);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
}

// A region held by another process refuses our transfer until it lets go.
TEST_F(SharedFileTest, RegionHeldByAnotherProcess) {
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    if (child == 0) {
        auto holder = shared_open(path_.c_str(), "r+b", share_deny_none);
        const bool locked = holder && holder->lock(0, 256) == platform::LockStatus::locked;
        char byte = locked ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    auto stream = shared_open(path_.c_str(), "r+b", share_deny_none);
    recorder_.on_wait = [&](int wait) {
        if (wait == 3) {
            char go = 'g';
            (void)!write(release[1], &go, 1);
            waitpid(child, nullptr, 0);
        }
    };
    EXPECT_EQ(locked_write("new!", 4, 1, stream.get()), 1);
    EXPECT_EQ(recorder_.waits, 3);
    EXPECT_EQ(contents().substr(0, 4), "new!");
}

}  // namespace
