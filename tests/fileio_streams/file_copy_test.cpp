// SPDX-License-Identifier: MIT
#include "fileio_streams/file_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fileio/shared_file.h"
#include "support/board_builder.h"
#include "support/syscall_recorder.h"

namespace {

using namespace corvale;
namespace fs = std::filesystem;
namespace chrono = std::chrono;

using corvale::testing::Call;
using corvale::testing::CallKind;
// Exercises a file copy that moves data in locked buffers, and the joining of a directory and a
// name into a caller's buffer. A copy test writes its files into a scratch directory, runs
// copy_file with the fixture's access_, then compares bytes, dates and what the recorder noted
// about locks and waits. Cases within a loop share one recorder, so it is cleared after the set-up
// of a case and before the copy. The join tests use only local character arrays.
constexpr CallKind read_lock = CallKind::read_lock;    // from the read-only source
constexpr CallKind write_lock = CallKind::write_lock;  // from the target

// Years old, with an odd number of seconds that a DOS time cannot hold.
const chrono::sys_seconds source_time =
    chrono::sys_days{chrono::year{1999} / 5 / 17} + chrono::hours{12} + chrono::minutes{34} + chrono::seconds{31};

class FileCopyTest : public ::testing::Test {
protected:
    // Whether locks work, and the retries' generator, as a board holds them.
    FileAccess access_;
    // The lock lists expected below need locks switched on in access_. The two paths are only
    // names at this point; each test creates the files it wants.
    void SetUp() override {
        dir_ = scratch_.path();
        source_ = (dir_ / "SOURCE.DAT").string();
        target_ = (dir_ / "TARGET.DAT").string();
        access_.set_locks_work(true);
    }
    // The stream is a temporary that is closed at the end of the statement, so the bytes are in
    // the file before a test goes on to copy or date it.
    static void write_file(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // A file that cannot be opened reads as an empty string, so a caller that needs to know
    // whether it exists must ask separately.
    static std::string file_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write_source(std::size_t size) {
        std::string bytes(size, '\0');
        // The i / 251 term shifts the pattern as it goes along, so that two buffers do not look
        // alike. Byte 0 is 0, while byte 61440 is 61440 * 7 + 244, whose low byte is 244. A buffer
        // copied twice or to the wrong place therefore shows.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        write_file(source_, bytes);
        // This has to follow the write, which would otherwise set the time to the present.
        fs::last_write_time(source_, chrono::file_clock::from_sys(source_time));
    }
    // Fractions of a second are dropped, so that the result can be compared for equality with
    // source_time, which has whole seconds.
    static chrono::sys_seconds modified(const std::string& path) {
        return chrono::floor<chrono::seconds>(chrono::file_clock::to_sys(fs::last_write_time(path)));
    }
    // A failed open becomes a null handle and then a failed result, which the expectation reports.
    // The zero stamp returned after that only lets the test run on.
    static platform::DosStamp stamp_of(const std::string& path) {
        auto file = platform::BoardFile::open(path.c_str(), platform::OpenMode::read, platform::ShareMode::deny_none)
                        .value_or(nullptr);
        const platform::IoResult<platform::DosStamp> stamp =
            file ? file->get_stamp() : platform::IoError{platform::IoStatus::failed, 0};
        EXPECT_TRUE(stamp);
        return stamp ? stamp.value() : platform::DosStamp{};
    }
    // Gives null when the open fails. Tests use that to find out whether a file has been let go.
    static StreamPtr open_for_writing(const std::string& path) {
        return platform::BoardFile::open(path.c_str(), platform::OpenMode::read_write, platform::ShareMode::deny_none)
            .value_or(nullptr);
    }

    // The data-region locks taken, not the unlocks.
    std::vector<Call> locks() const { return recorder_.of({read_lock, write_lock}); }

    // Counts the waits instead of waiting, records the locks, refuses chosen ones.
    corvale::testing::SystemCallRecorder recorder_;
    corvale::testing::TempDir scratch_;
    fs::path dir_;
    std::string source_;
    std::string target_;
};

TEST_F(FileCopyTest, CopiesInWholeBuffersAndKeepsTheSourceDateAndTime) {
    // The sizes lie around the buffer of 61440 bytes. One byte more costs a second pair of locks,
    // of length 1 at 61440, while an exact multiple such as 122880 ends after its second pair with
    // no lock on an empty rest.
    struct Case {
        std::size_t size;
        std::vector<Call> locks;
    } cases[] = {
        {0, {}},
        {61440, {{read_lock, 0, 61440}, {write_lock, 0, 61440}}},
        {61441, {{read_lock, 0, 61440}, {write_lock, 0, 61440}, {read_lock, 61440, 1}, {write_lock, 61440, 1}}},
        {122880,
         {{read_lock, 0, 61440}, {write_lock, 0, 61440}, {read_lock, 61440, 61440}, {write_lock, 61440, 61440}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        write_source(c.size);
        // With a source of 0 bytes this text is the longer of the two, so anything left of it
        // would break the comparison of contents.
        write_file(target_, "an older, longer target to be truncated");
        recorder_.calls.clear();
        EXPECT_TRUE(copy_file(access_, source_.c_str(), target_.c_str()).ok());
        EXPECT_EQ(locks(), c.locks);
        EXPECT_EQ(file_bytes(target_), file_bytes(source_));
        EXPECT_EQ(recorder_.waits, 0);

        // The DOS words hold the seconds halved: the copy says :30, not :31.
        const platform::DosStamp source_stamp = stamp_of(source_);
        // The low five bits hold half the seconds: 31 / 2 is 15. The top seven bits of the date
        // count years from 1980, here 19. A time zone offset of whole minutes changes neither
        // field.
        EXPECT_EQ(source_stamp.time & 0x1F, 15);
        EXPECT_EQ(source_stamp.date >> 9, 1999 - 1980);
        const platform::DosStamp target_stamp = stamp_of(target_);
        EXPECT_EQ(target_stamp.time, source_stamp.time);
        EXPECT_EQ(target_stamp.date, source_stamp.date);
        // The stamp's 15 means 30 seconds, one less than the 31 given to the source.
        EXPECT_EQ(modified(target_), source_time - chrono::seconds{1});
    }
}

TEST_F(FileCopyTest, MissingSourceEndsAtOnceAndLeavesTheTargetAlone) {
    const std::string missing = (dir_ / "MISSING.DAT").string();
    // The order matters: the first pass finds no target and checks that none was made, then writes
    // one for the second pass to leave unchanged.
    for (const bool target_there : {false, true}) {
        const IoResult<platform::Done> copied = copy_file(access_, missing.c_str(), target_.c_str());
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().status, IoStatus::not_found);
        EXPECT_EQ(copied.error().error, ENOENT);
        if (!target_there) {
            EXPECT_FALSE(fs::exists(target_));
            write_file(target_, "kept");
        }
    }
    EXPECT_EQ(file_bytes(target_), "kept");
    // A missing file is reported without the retries that a refused open or lock gets.
    EXPECT_EQ(recorder_.waits, 0);
}

TEST_F(FileCopyTest, RefusedSecondReadLeavesOneBufferWithoutTheSourceDate) {
    write_source(150000);
    // Only the read lock of the second buffer matches, so the first buffer goes through whole. The
    // match holds for each retry too, which uses up the full minute.
    recorder_.refuse = [](const Call& lock) { return lock.kind == read_lock && lock.start == 61440; };
    const IoResult<platform::Done> copied = copy_file(access_, source_.c_str(), target_.c_str());
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().status, IoStatus::refused);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    EXPECT_EQ(file_bytes(target_), file_bytes(source_).substr(0, 61440));
    // The target was written just now, so a time more than a year after the 1999 source shows that
    // the source's date was not put on a partial copy.
    EXPECT_GT(modified(target_), source_time + chrono::days{365});
    // Both files were let go: each can be opened for writing again.
    EXPECT_NE(open_for_writing(source_), nullptr);
    EXPECT_NE(open_for_writing(target_), nullptr);
}

TEST_F(FileCopyTest, OpenRefusedForAMinuteWhileAnotherOpenWritesEitherFile) {
    struct Case {
        const char* name;
        // The other handle denies nothing itself, so the refusal comes from the sharing that
        // copy_file asks for in its own opens.
        bool writer_on_target;
    } cases[] = {{"target written elsewhere", true}, {"source written elsewhere", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_source(1000);
        write_file(target_, "another node's data");
        // The waited time adds up, so without this the second case would report two minutes.
        recorder_.clear();
        {
            StreamPtr writer = open_for_writing(c.writer_on_target ? target_ : source_);
            ASSERT_NE(writer, nullptr);
            const IoResult<platform::Done> copied = copy_file(access_, source_.c_str(), target_.c_str());
            ASSERT_FALSE(copied);
            EXPECT_EQ(copied.error().status, IoStatus::refused);
        }
        EXPECT_EQ(recorder_.waited_us, retry_minute_us);
        // This holds for a busy source as well: the target is not truncated before both files are
        // open.
        EXPECT_EQ(file_bytes(target_), "another node's data");
        EXPECT_NE(open_for_writing(source_), nullptr);
    }
}

TEST_F(FileCopyTest, JoinPathAddsABackslashUnlessTheDirectoryEndsInOne) {
    struct Case {
        const char* dir;
        const char* name;
        const char* expected;
    } cases[] = {
        {"D:\\BBS", "USERS.DAT", "D:\\BBS\\USERS.DAT"},
        {"D:\\BBS\\", "USERS.DAT", "D:\\BBS\\USERS.DAT"},
        {"", "USERS.DAT", "\\USERS.DAT"},
        {"D:", "USERS.DAT", "D:\\USERS.DAT"},
        {"D:/BBS/", "USERS.DAT", "D:/BBS/\\USERS.DAT"},
        {"C:\\100%s%d", "X", "C:\\100%s%d\\X"},
        {"D:\\BBS", "", "D:\\BBS\\"},
    };
    // Only a final backslash counts as a separator. An empty directory still gets one, a forward
    // slash does not replace it, and percent signs are copied as plain text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char out[100];
        EXPECT_EQ(join_path(out, sizeof out, c.dir, c.name), out);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST_F(FileCopyTest, JoinPathNeverWritesPastItsBuffer) {
    const std::string joined = "D:\\BBS\\USERS.DAT";
    struct Case {
        const char* dir;
        // The joined path has 16 characters and needs 17 bytes with its NUL. At 16 the result is
        // an empty string and not a shortened path, which could name another file. At 0 not even
        // the NUL is stored.
        std::size_t out_size;
        const char* expected;  // nullptr: nothing written at all
    } cases[] = {
        {"D:\\BBS", joined.size() + 1, "D:\\BBS\\USERS.DAT"},
        {"D:\\BBS\\", joined.size() + 1, "D:\\BBS\\USERS.DAT"},
        {"D:\\BBS", joined.size(), ""},
        {"D:\\BBS\\", joined.size(), ""},
        {"D:\\BBS", 1, ""},
        {"D:\\BBS", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out_size);
        char out[64];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(join_path(out, c.out_size, c.dir, "USERS.DAT"), out);
        if (c.expected != nullptr) {
            EXPECT_STREQ(out, c.expected);
        }
        // The bytes from out_size onward must still hold the filler. For a size of 0 that is the
        // whole array.
        for (std::size_t i = c.out_size; i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << i;
    }
}

}  // namespace
