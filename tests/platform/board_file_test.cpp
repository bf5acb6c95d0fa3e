// SPDX-License-Identifier: MIT
#include "platform/board_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_calls.h"
#include "support/board_builder.h"
#include "support/dos_node.h"
#include "support/system_calls_guard.h"

namespace {

using namespace corvale::platform;
using corvale::testing::deny_all_announcement;
using corvale::testing::deny_write_announcement;
using corvale::testing::dos_share_byte;
using corvale::testing::DosNode;
using corvale::testing::LockForm;
using corvale::testing::NodeLock;

const char* name_of(OpenMode mode) {
    switch (mode) {
        case OpenMode::read:
            return "read";
        case OpenMode::read_write:
            return "read-write";
        case OpenMode::replace:
            return "replace";
        case OpenMode::read_write_creating:
            return "read-write-creating";
    }
    return "?";
}

class BoardFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = dir_ + "/DATA.DAT";
        std::ofstream(path_) << "0123456789";
    }
    std::unique_ptr<BoardFile> open(OpenMode mode, ShareMode share) {
        return BoardFile::open(path_.c_str(), mode, share).value_or(nullptr);
    }
    // Where the test asks why an open failed.
    IoResult<std::unique_ptr<BoardFile>> open_result(OpenMode mode, ShareMode share) {
        return BoardFile::open(path_.c_str(), mode, share);
    }
    std::string contents() const {
        std::ifstream in(path_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    corvale::testing::TempDir scratch_;
    std::string dir_;
    std::string path_;
};

TEST_F(BoardFileTest, SharingModesConflictAsOnDos) {
    struct Case {
        OpenMode first_mode;
        ShareMode first_share;
        OpenMode second_mode;
        ShareMode second_share;
        bool second_opens;
    } cases[] = {
        {OpenMode::read_write, ShareMode::deny_none, OpenMode::read_write, ShareMode::deny_none, true},
        {OpenMode::read, ShareMode::deny_write, OpenMode::read, ShareMode::deny_write, true},
        {OpenMode::read, ShareMode::deny_write, OpenMode::read, ShareMode::deny_none, true},
        {OpenMode::read, ShareMode::deny_write, OpenMode::read_write, ShareMode::deny_none, false},
        {OpenMode::read_write, ShareMode::deny_none, OpenMode::read, ShareMode::deny_write, false},
        {OpenMode::replace, ShareMode::deny_write, OpenMode::read, ShareMode::deny_write, false},
        {OpenMode::read, ShareMode::deny_none, OpenMode::replace, ShareMode::deny_write, true},
    };
    for (const Case& c : cases) {
        auto first = open(c.first_mode, c.first_share);
        ASSERT_NE(first, nullptr);
        auto second = open_result(c.second_mode, c.second_share);
        EXPECT_EQ(second.ok(), c.second_opens) << name_of(c.first_mode) << " then " << name_of(c.second_mode);
        if (!c.second_opens) {
            EXPECT_EQ(second.error().status, IoStatus::refused);
            EXPECT_EQ(second.error().error, EAGAIN);
        }
    }
}

TEST_F(BoardFileTest, RefusedCreatingOpenDoesNotTruncate) {
    auto reader = open(OpenMode::read, ShareMode::deny_write);
    EXPECT_EQ(open(OpenMode::replace, ShareMode::deny_none), nullptr);
    EXPECT_EQ(contents(), "0123456789");
    reader.reset();  // the markers live as long as the handle
    EXPECT_NE(open(OpenMode::replace, ShareMode::deny_none), nullptr);
    EXPECT_EQ(contents(), "");
}

TEST_F(BoardFileTest, MissingFileIsNotFound) {
    const auto none = BoardFile::open((dir_ + "/NONE.DAT").c_str(), OpenMode::read_write, ShareMode::deny_none);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().status, IoStatus::not_found);
    EXPECT_EQ(none.error().error, ENOENT);
    const auto no_dir = BoardFile::open((dir_ + "/NODIR/NONE.DAT").c_str(), OpenMode::replace, ShareMode::deny_none);
    ASSERT_FALSE(no_dir);
    EXPECT_EQ(no_dir.error().status, IoStatus::not_found);
}

TEST_F(BoardFileTest, RegionLocksAreExclusiveForWritersAndSharedForReaders) {
    auto writer = open(OpenMode::read_write, ShareMode::deny_none);
    auto other_writer = open(OpenMode::read_write, ShareMode::deny_none);
    auto reader = open(OpenMode::read, ShareMode::deny_none);
    auto other_reader = open(OpenMode::read, ShareMode::deny_none);
    ASSERT_TRUE(reader->lock(2, 4).ok());
    EXPECT_TRUE(other_reader->lock(2, 4).ok());
    EXPECT_FALSE(writer->lock(5, 1).ok());
    EXPECT_TRUE(writer->lock(6, 4).ok());  // adjacent, not overlapping
    EXPECT_FALSE(other_writer->lock(9, 1).ok());
    EXPECT_TRUE(writer->unlock(6, 4).ok());
    EXPECT_TRUE(other_writer->lock(9, 1).ok());
}

// The system reads a zero length as "to end of file", which would reach the
// sharing markers: an empty region must neither cover nor release them.
TEST_F(BoardFileTest, EmptyRegionLeavesTheSharingMarkersAlone) {
    struct Case {
        const char* name;
        OpenMode holder_mode;
        bool unlock;  // else lock
        OpenMode second_mode;
        ShareMode second_share;
        bool second_opens;
    } cases[] = {
        {"a reader's empty lock", OpenMode::read, false, OpenMode::read, ShareMode::deny_write, true},
        {"a writer's empty lock", OpenMode::read_write, false, OpenMode::read_write, ShareMode::deny_none, true},
        {"a writer's empty unlock", OpenMode::read_write, true, OpenMode::read, ShareMode::deny_write, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = open(c.holder_mode, ShareMode::deny_none);
        ASSERT_NE(holder, nullptr);
        if (c.unlock) {
            EXPECT_TRUE(holder->unlock(0, 0).ok());
        } else {
            EXPECT_TRUE(holder->lock(0, 0).ok());
        }
        EXPECT_EQ(open(c.second_mode, c.second_share) != nullptr, c.second_opens);
    }
}

// A DOS node under DOSBox-X announces its sharing mode with a lock on the
// byte at 2^32: a read lock denies writing, a write lock denies everything.
TEST_F(BoardFileTest, SharingModesAnnouncedByDosNodesRefuseAsTheyDeny) {
    struct Case {
        const char* name;
        NodeLock announcement;
        OpenMode mode;
        ShareMode share;
        bool opens;
    } cases[] = {
        {"deny-write, a reader", deny_write_announcement, OpenMode::read, ShareMode::deny_none, true},
        {"deny-write, a deny-write reader", deny_write_announcement, OpenMode::read, ShareMode::deny_write, true},
        {"deny-write, a writer", deny_write_announcement, OpenMode::read_write, ShareMode::deny_none, false},
        {"deny-write, a creating writer", deny_write_announcement, OpenMode::read_write_creating, ShareMode::deny_none,
         false},
        {"deny-write, a truncating deny-write writer", deny_write_announcement, OpenMode::replace,
         ShareMode::deny_write, false},
        {"deny-all, a reader", deny_all_announcement, OpenMode::read, ShareMode::deny_none, false},
        {"deny-all, a deny-write reader", deny_all_announcement, OpenMode::read, ShareMode::deny_write, false},
        {"deny-all, a writer", deny_all_announcement, OpenMode::read_write, ShareMode::deny_none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path_) << "0123456789";
        DosNode node(path_, c.announcement);
        ASSERT_TRUE(node.granted());
        const auto opened = open_result(c.mode, c.share);
        EXPECT_EQ(opened.ok(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(opened.error().status, IoStatus::refused);
            EXPECT_EQ(contents(), "0123456789");
            node.release();
            EXPECT_NE(open(c.mode, c.share), nullptr) << "once the node has closed the file";
        }
    }
}

// Our deny-write opens announce themselves as DOSBox-X's do (a read lock on
// the byte at 2^32, which a node's write lock meets and its read lock does
// not); deny-none opens leave no trace there.
TEST_F(BoardFileTest, DenyWriteOpensAnnounceThemselvesToDosNodes) {
    struct Case {
        OpenMode mode;
        ShareMode share;
        bool announced;
    } cases[] = {
        {OpenMode::read, ShareMode::deny_write, true},
        {OpenMode::replace, ShareMode::deny_write, true},
        {OpenMode::read, ShareMode::deny_none, false},
        {OpenMode::read_write, ShareMode::deny_none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.mode) + std::string(c.share == ShareMode::deny_write ? " deny-write" : " deny-none"));
        auto file = open(c.mode, c.share);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(DosNode(path_, {LockForm::classic, F_WRLCK, dos_share_byte, 1}).granted(), !c.announced);
        EXPECT_TRUE(DosNode(path_, {LockForm::classic, F_RDLCK, dos_share_byte, 1}).granted());
        file.reset();
        EXPECT_TRUE(DosNode(path_, {LockForm::classic, F_WRLCK, dos_share_byte, 1}).granted());
    }
}

// A DOS region lock run to end of file (a DOS length of 0 or of whole 64 KiB)
// reaches every sharing byte without being a sharing mode: the open goes
// ahead, and its region locks wait until that lock is gone, since until then
// no sharing mode behind it can be seen or announced. A truncating open,
// which would write the whole file at once, is refused meanwhile.
TEST_F(BoardFileTest, RegionLockToEndOfFileIsNotASharingMode) {
    struct Case {
        const char* name;
        NodeLock region;
    } cases[] = {
        {"DOSBox-X, a handle that can write", {LockForm::classic, F_WRLCK, 0, 0}},
        {"DOSBox-X, a read-only handle", {LockForm::classic, F_RDLCK, 0, 0}},
        {"dosemu2, a handle that can write", {LockForm::ofd, F_WRLCK, 2, 0}},
        {"beyond the record locked", {LockForm::classic, F_WRLCK, 8, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosNode node(path_, c.region);
        ASSERT_TRUE(node.granted());
        auto writer = open(OpenMode::read_write, ShareMode::deny_none);
        ASSERT_NE(writer, nullptr);
        auto creator = open(OpenMode::read_write_creating, ShareMode::deny_none);
        ASSERT_NE(creator, nullptr);
        auto reader = open(OpenMode::read, ShareMode::deny_none);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(open(OpenMode::read, ShareMode::deny_write), nullptr);
        EXPECT_EQ(open(OpenMode::replace, ShareMode::deny_none), nullptr);
        EXPECT_FALSE(writer->lock(0, 4).ok());
        node.release();
        EXPECT_TRUE(writer->lock(0, 4).ok());
        EXPECT_TRUE(creator->lock(4, 2).ok());
        EXPECT_TRUE(reader->lock(6, 2).ok());
        EXPECT_EQ(contents(), "0123456789");
    }
}

// Our deny-write opens still exclude our writers when both were opened under
// a DOS region lock that kept either from announcing itself.
TEST_F(BoardFileTest, OwnSharingModesStillExcludeEachOtherBehindARegionLock) {
    for (bool copier_first : {true, false}) {
        SCOPED_TRACE(copier_first ? "the deny-write open settles first" : "the writer settles first");
        auto node = std::make_unique<DosNode>(path_, NodeLock{LockForm::classic, F_WRLCK, 0, 0});
        ASSERT_TRUE(node->granted());
        auto writer = open(OpenMode::read_write, ShareMode::deny_none);
        auto copier = open(OpenMode::read, ShareMode::deny_write);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(copier, nullptr);
        node.reset();
        auto& first = copier_first ? copier : writer;
        auto& second = copier_first ? writer : copier;
        ASSERT_TRUE(first->lock(0, 4).ok());
        EXPECT_FALSE(second->lock(6, 4).ok());
        EXPECT_EQ(open(copier_first ? OpenMode::read_write : OpenMode::read,
                       copier_first ? ShareMode::deny_none : ShareMode::deny_write),
                  nullptr)
            << "and so is a new open like it";
        first.reset();
        EXPECT_TRUE(second->lock(6, 4).ok());
    }
}

// Our region locks are on exactly the record's bytes, exclusive from a handle
// that can write and shared from a read-only one, and meet both emulators'
// locks (DOSBox-X's classic ones, dosemu2's open-file-description ones) in
// both directions.
TEST_F(BoardFileTest, RegionLocksMeetBothEmulatorsInBothDirections) {
    struct Side {
        OpenMode mode;
        bool writes;
    } ours[] = {{OpenMode::read, false}, {OpenMode::read_write, true}};
    for (LockForm form : {LockForm::classic, LockForm::ofd}) {
        for (short node_type : {F_RDLCK, F_WRLCK}) {
            for (const Side& side : ours) {
                SCOPED_TRACE(std::string(form == LockForm::classic ? "classic " : "OFD ") +
                             (node_type == F_WRLCK ? "write lock, " : "read lock, ") + name_of(side.mode));
                const bool conflict = side.writes || node_type == F_WRLCK;
                auto file = open(side.mode, ShareMode::deny_none);
                ASSERT_NE(file, nullptr);
                {
                    DosNode node(path_, {form, node_type, 4, 2});
                    ASSERT_TRUE(node.granted());
                    EXPECT_EQ(file->lock(5, 1).ok(), !conflict);
                    EXPECT_TRUE(file->unlock(5, 1).ok());
                    EXPECT_TRUE(file->lock(0, 4).ok()) << "the bytes just before";
                    EXPECT_TRUE(file->lock(6, 4).ok()) << "the bytes just after";
                    EXPECT_TRUE(file->unlock(0, 4).ok());
                    EXPECT_TRUE(file->unlock(6, 4).ok());
                }
                ASSERT_TRUE(file->lock(4, 2).ok());
                EXPECT_EQ(DosNode(path_, {form, node_type, 5, 1}).granted(), !conflict);
                EXPECT_TRUE(DosNode(path_, {form, node_type, 3, 1}).granted()) << "the byte just before";
                EXPECT_TRUE(DosNode(path_, {form, node_type, 6, 4}).granted()) << "the bytes just after";
                EXPECT_TRUE(file->unlock(4, 2).ok());
                EXPECT_TRUE(DosNode(path_, {form, node_type, 5, 1}).granted()) << "once unlocked";
            }
        }
    }
}

// Region locks are asked for only where the SHARE check found them working:
// a request that fails then is refused, whatever the error. An open goes
// ahead without the sharing emulation where the markers take no lock.
TEST_F(BoardFileTest, FailedLockRequestIsRefusedAndAnOpenGoesAheadWithoutMarkers) {
    auto writer = open(OpenMode::read_write, ShareMode::deny_none);
    SystemCallsGuard guard;
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = ENOLCK;
        return -1;
    };
    EXPECT_FALSE(writer->lock(0, 4).ok());
    EXPECT_NE(open(OpenMode::read_write, ShareMode::deny_write), nullptr);
}

// The calls of an open and a lock that a signal interrupted, each once.
struct Interrupted {
    static inline bool open = false;
    static inline bool lock = false;
    static inline bool truncate = false;
    static bool now(bool& armed) {
        if (!armed) return false;
        armed = false;
        errno = EINTR;
        return true;
    }
};

// An interrupted call is no failure: the open of a creating, truncating
// mode, the lock requests of its sharing check, its truncation and a region
// lock are each made again at once, and go through.
TEST_F(BoardFileTest, InterruptedOpenLockAndTruncationAreMadeAgain) {
    SystemCallsGuard guard;
    system_calls().open = [](const char* path, int flags, mode_t mode) {
        return Interrupted::now(Interrupted::open) ? -1 : real_system_calls().open(path, flags, mode);
    };
    system_calls().fcntl_lock = [](int fd, int command, struct flock* lock) {
        return Interrupted::now(Interrupted::lock) ? -1 : real_system_calls().fcntl_lock(fd, command, lock);
    };
    system_calls().ftruncate = [](int fd, off_t length) {
        return Interrupted::now(Interrupted::truncate) ? -1 : real_system_calls().ftruncate(fd, length);
    };
    Interrupted::open = Interrupted::lock = Interrupted::truncate = true;
    auto file = open(OpenMode::replace, ShareMode::deny_none);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(contents(), "");
    EXPECT_FALSE(Interrupted::open || Interrupted::lock || Interrupted::truncate) << "a call was never made";
    Interrupted::lock = true;
    EXPECT_TRUE(file->lock(0, 4).ok());
}

// An opened file that cannot be looked at (fstat fails) is refused, to be
// tried again, not taken for something that is no file.
TEST_F(BoardFileTest, OpenedFileThatCannotBeLookedAtIsRefused) {
    SystemCallsGuard guard;
    system_calls().fstat = [](int, struct stat*) {
        errno = EIO;
        return -1;
    };
    const auto opened = open_result(OpenMode::read_write, ShareMode::deny_none);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().status, IoStatus::refused);
    EXPECT_EQ(opened.error().error, EIO);
}

TEST_F(BoardFileTest, ReadsMayLockSharedOnAHandleThatCanWrite) {
    auto writer = open(OpenMode::read_write, ShareMode::deny_none);
    auto other_writer = open(OpenMode::read_write, ShareMode::deny_none);
    ASSERT_TRUE(writer->lock(0, 4, LockKind::shared).ok());
    EXPECT_TRUE(other_writer->lock(2, 4, LockKind::shared).ok());
    EXPECT_TRUE(other_writer->lock(6, 4, LockKind::exclusive).ok());
    EXPECT_FALSE(writer->lock(8, 1, LockKind::shared).ok());
    EXPECT_FALSE(other_writer->lock(0, 1, LockKind::exclusive).ok());
}

// A FIFO would block the open for its other end, a device swallow or invent
// the bytes: neither is opened, and nothing waits.
TEST_F(BoardFileTest, OnlyRegularFilesOpen) {
    const std::string fifo = dir_ + "/FIFO.DAT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const char* name : {fifo.c_str(), "/dev/null", "/dev/zero"}) {
        for (const OpenMode mode : {OpenMode::read, OpenMode::read_write, OpenMode::read_write_creating}) {
            const auto opened = BoardFile::open(name, mode, ShareMode::deny_none);
            ASSERT_FALSE(opened) << name << " " << name_of(mode);
            EXPECT_EQ(opened.error().status, IoStatus::not_a_file) << name << " " << name_of(mode);
        }
    }
}

TEST_F(BoardFileTest, TransfersAndPositions) {
    auto file = open(OpenMode::read_write, ShareMode::deny_none);
    char buffer[4];
    ASSERT_TRUE(file->seek(8, SeekFrom::start));
    EXPECT_EQ(file->read(buffer, 4).value_or(0), 2u);  // short at end of file
    EXPECT_EQ(file->tell(), 10);
    EXPECT_EQ(file->write("ab", 2).value_or(0), 2u);
    EXPECT_EQ(file->length().value_or(-1), 12);
    EXPECT_EQ(contents(), "0123456789ab");
}

TEST_F(BoardFileTest, StampRoundTripsInTwoSecondSteps) {
    auto file = open(OpenMode::read_write, ShareMode::deny_none);
    // 14 July 1994, 13:45:33 is stored as 13:45:32.
    const DosStamp written{static_cast<std::uint16_t>((13 << 11) | (45 << 5) | 16),
                           static_cast<std::uint16_t>(((1994 - 1980) << 9) | (7 << 5) | 14)};
    ASSERT_TRUE(file->set_stamp(written));
    const IoResult<DosStamp> read_back = file->get_stamp();
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back.value().time, written.time);
    EXPECT_EQ(read_back.value().date, written.date);
}

// The check is made where the board is: its directory's file system, with
// an anonymous file when the directory takes one.
TEST(ShareCheckTest, AnswersFFOnlyWhereLocksWorkInTheBoardsDirectory) {
    const corvale::testing::TempDir scratch;
    const std::string board = scratch.path();
    EXPECT_EQ(share_installation_check(board.c_str()), 0xFF);
    SystemCallsGuard guard;
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = ENOLCK;
        return -1;
    };
    EXPECT_EQ(share_installation_check(board.c_str()), 0x00);
    EXPECT_EQ(share_installation_check((board + "/MISSING").c_str()), 0x00);
}

// What the probe did with its scratch file.
struct Seen {
    static inline std::vector<int> creating_flags;
    static inline std::vector<bool> locked_a_directory;
    static inline std::vector<std::string> unlinked;
};

// Where the directory takes no anonymous files (FUSE file systems among
// them), the lock goes to a scratch file of the probe's own, made with
// O_EXCL beside any name a killed probe left, and removed. Never to the
// directory, whose locks FUSE answers in the local kernel alone.
TEST(ShareCheckTest, WithoutAnonymousFilesLocksANamedScratchFileNotTheDirectory) {
    const corvale::testing::TempDir scratch;
    const std::string board = scratch.path();
    const std::string left_behind = board + "/kestr-lock-probe." + std::to_string(getpid());
    std::ofstream(left_behind) << "a killed probe's";
    for (const int unsupported : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SystemCallsGuard guard;
        static int error;
        error = unsupported;
        Seen::creating_flags.clear();
        Seen::locked_a_directory.clear();
        Seen::unlinked.clear();
        system_calls().open = [](const char* path, int flags, mode_t mode) {
            if ((flags & O_TMPFILE) == O_TMPFILE) {
                errno = error;
                return -1;
            }
            if (flags & O_CREAT) Seen::creating_flags.push_back(flags);
            return real_system_calls().open(path, flags, mode);
        };
        system_calls().fcntl_lock = [](int fd, int command, struct flock* lock) {
            struct stat status;
            Seen::locked_a_directory.push_back(fstat(fd, &status) == 0 && S_ISDIR(status.st_mode));
            return real_system_calls().fcntl_lock(fd, command, lock);
        };
        system_calls().unlink = [](const char* path) {
            Seen::unlinked.emplace_back(path);
            return real_system_calls().unlink(path);
        };
        EXPECT_EQ(share_installation_check(board.c_str()), 0xFF) << std::strerror(unsupported);
        ASSERT_EQ(Seen::creating_flags.size(), 2u) << "the name left behind, then the next";
        for (const int flags : Seen::creating_flags) EXPECT_TRUE(flags & O_EXCL);
        EXPECT_EQ(Seen::locked_a_directory, std::vector<bool>{false});
        EXPECT_EQ(Seen::unlinked, std::vector<std::string>{left_behind + "-1"});
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(board)) names.push_back(entry.path());
        EXPECT_EQ(names, std::vector<std::string>{left_behind}) << "only what was there before";
    }
    // A file system that refuses the lock on the scratch file takes none.
    SystemCallsGuard guard;
    system_calls().open = [](const char* path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return real_system_calls().open(path, flags, mode);
    };
    system_calls().fcntl_lock = [](int, int, struct flock*) {
        errno = ENOLCK;
        return -1;
    };
    EXPECT_EQ(share_installation_check(board.c_str()), 0x00);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(board), {}), 1);
}

// Calls of one entry that fail, each with its error, before the rest pass.
struct FailingProbeCalls {
    static inline int left = 0;
    static inline int error = 0;
    static bool now() {
        if (left == 0) return false;
        if (left > 0) --left;  // -1: every call
        errno = error;
        return true;
    }
};

// A failure of the check itself is no file system without locks: the probe
// is made again when the look-up of the directory (lstat), both of its opens
// or its lock request (fcntl) fail for a passing reason, and one that keeps
// failing so leaves the locks on. Taken as "no locks", a fault of one call
// sent the whole run on unlocked.
TEST(ShareCheckTest, AProbeThatFailsIsMadeAgainNotTakenForNoLocks) {
    const corvale::testing::TempDir scratch;
    const std::string board = scratch.file("Board");
    std::filesystem::create_directory(board);
    const std::string in_other_case = scratch.file("BOARD");
    const struct {
        const char* entry;
        int failures;
        int error;
    } cases[] = {{"lstat", 1, EIO},    {"open", 2, EIO},  {"open", 2, EACCES},
                 {"fcntl", 1, ENOLCK}, {"fcntl", 1, EIO}, {"fcntl", -1, EIO}};
    for (const auto& c : cases) {
        SystemCallsGuard guard;
        FailingProbeCalls::left = c.failures;
        FailingProbeCalls::error = c.error;
        if (std::string(c.entry) == "lstat")
            system_calls().lstat = [](const char* path, struct stat* status) {
                return FailingProbeCalls::now() ? -1 : real_system_calls().lstat(path, status);
            };
        if (std::string(c.entry) == "open")
            system_calls().open = [](const char* path, int flags, mode_t mode) {
                return FailingProbeCalls::now() ? -1 : real_system_calls().open(path, flags, mode);
            };
        if (std::string(c.entry) == "fcntl")
            system_calls().fcntl_lock = [](int fd, int command, struct flock* lock) {
                return FailingProbeCalls::now() ? -1 : real_system_calls().fcntl_lock(fd, command, lock);
            };
        EXPECT_EQ(share_installation_check(in_other_case.c_str()), 0xFF)
            << c.entry << " failing " << c.failures << " times with " << std::strerror(c.error);
    }
}

}  // namespace
