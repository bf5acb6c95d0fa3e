// SPDX-License-Identifier: MIT
#include "fileio_streams/locked_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fileio/shared_file.h"
#include "support/board_builder.h"
#include "support/syscall_recorder.h"

namespace {

using namespace corvale;
namespace fs = std::filesystem;

using corvale::testing::Call;
using corvale::testing::CallKind;
using Locks = std::vector<Call>;

// Exercises stream operations that lock the whole file, do one read or write at the current
// position, and unlock again. A table of operations lets the rules they share be tested in one
// loop: a refused lock changes nothing, a released one lets the call go on, and the region locked
// is the length at the start. The later tests look at the results of single functions. Another
// node is played by a second handle on the same file, whose lock the recorder can release after a
// chosen number of waits.
class LockedStreamTest : public ::testing::Test {
protected:
    // Whether locks work, and the retries' generator, as a board holds them.
    FileAccess access_;
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = (dir_ / "NOTES.TXT").string();
        access_.set_locks_work(true);
    }
    void write_file(const std::string& bytes) { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }
    std::string file_bytes() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Goes through shared_open with access_, as the operations under test do for their locks.
    // Nothing is denied to others, so that a second handle can be opened beside this one. A
    // failure gives null.
    StreamPtr open(OpenMode mode = OpenMode::read_write) {
        return shared_open(access_, path_.c_str(), mode, ShareMode::deny_none).value_or(nullptr);
    }
    // Another node's handle on the same file, holding a record lock.
    StreamPtr other_holding_lock(std::int64_t offset) {
        StreamPtr other =
            platform::BoardFile::open(path_.c_str(), platform::OpenMode::read_write, platform::ShareMode::deny_none)
                .value_or(nullptr);
        EXPECT_NE(other, nullptr);
        EXPECT_TRUE(other->lock(offset, 1).ok());
        // Kept for release_after_waits, which must be called after this helper to unlock the right
        // byte.
        held_at_ = offset;
        return other;
    }

    // Lets another holder's lock go after the given number of waits. Windows
    // unlocks only a region exactly as it was locked.
    void release_after_waits(Stream* holder, int count) {
        // The offset is copied into the callback, but the holder is a bare pointer. The holder's
        // owner must outlive the callback, or the callback must be removed first.
        recorder_.on_wait = [holder, count, held_at = held_at_](int waits) {
            // Equality, not "at least", makes the unlock happen once even if more waits follow.
            if (waits == count) {
                EXPECT_TRUE(holder->unlock(held_at, 1).ok());
            }
        };
    }

    // Counts the waits of the one-minute retry instead of waiting, and the
    // data-region locks and unlocks.
    corvale::testing::SystemCallRecorder recorder_;
    corvale::testing::TempDir scratch_;
    fs::path dir_;
    std::string path_;
    std::int64_t held_at_ = 0;  // the byte another holder locked
};

const std::string hundred_bytes = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>('0' + i % 10);
    return s;
}();

// The operations return different value types. Reducing them to an optional error lets one table
// hold them all, with an empty optional meaning success.
template <typename T>
std::optional<IoError> failure_of(const IoResult<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

// Each operation, giving its IoError where it failed.
struct Operation {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    std::optional<IoError> (*failure)(FileAccess&, Stream*);
};

// The order is relied on: the write error test picks entries 1, 3 and 4 as the writers, so a new
// entry belongs at the end.
const Operation operations[] = {
    {"locked_getc", [](FileAccess& access, Stream* s) { return failure_of(locked_getc(access, s)); }},
    {"locked_putc", [](FileAccess& access, Stream* s) { return failure_of(locked_putc(access, 'X', s)); }},
    {"locked_gets",
     [](FileAccess& access, Stream* s) {
         char line[16];
         return failure_of(locked_gets(access, line, sizeof line, s));
     }},
    {"locked_puts", [](FileAccess& access, Stream* s) { return failure_of(locked_puts(access, "XY", s)); }},
    {"locked_printf",
     [](FileAccess& access, Stream* s) { return failure_of(locked_printf(access, s, "%d-%s", 7, "x")); }},
    {"locked_read_string",
     [](FileAccess& access, Stream* s) {
         char text[16];
         // The filler makes sure that the NUL checked below was put there by the call.
         std::memset(text, '#', sizeof text);
         const std::optional<IoError> failed = failure_of(locked_read_string(access, text, 10, s));
         if (failed) {
             EXPECT_EQ(text[0], '\0') << "a refused read leaves an empty string";
         }
         return failed;
     }},
};

TEST_F(LockedStreamTest, RefusedWholeFileLockGivesRefusalResultAfterAMinuteAndTouchesNothing) {
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        write_file(hundred_bytes);
        StreamPtr stream = open();
        // The operations work at the start of the file and come nowhere near byte 99. They are
        // refused only because they lock the file's full length, not just the bytes they use.
        StreamPtr other = other_holding_lock(99);  // the file's last byte
        // Cleared after the set-up, so that the waited time belongs to this operation alone.
        recorder_.clear();
        const std::optional<IoError> refused = op.failure(access_, stream.get());
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, IoStatus::refused);
        EXPECT_EQ(refused->error, EAGAIN);
        EXPECT_EQ(recorder_.waited_us, retry_minute_us);
        // Neither the position nor the contents may move, so a caller can simply try the same
        // operation again.
        EXPECT_EQ(stream->tell(), 0);
        EXPECT_EQ(file_bytes(), hundred_bytes);
    }
}

TEST_F(LockedStreamTest, OperationGoesAheadOnceTheOtherLockIsReleased) {
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        write_file(hundred_bytes);
        StreamPtr stream = open();
        StreamPtr other = other_holding_lock(50);
        release_after_waits(other.get(), 5);
        // Restarts the count, so that the callback's fifth wait is the fifth wait of this
        // operation.
        recorder_.clear();
        EXPECT_FALSE(op.failure(access_, stream.get()));
        EXPECT_EQ(recorder_.waits, 5);
        // The holder is destroyed at the end of this pass, and the callback still points to it.
        recorder_.on_wait = nullptr;
    }
}

// The operations that only read are also expected to take a write lock, because the stream is open
// for reading and writing. With a read-only stream, as in the write error test, a read lock is
// taken instead. The kind follows the open mode, not the operation.
TEST_F(LockedStreamTest, LocksExactlyTheFileLengthAtTheStartOfTheCall) {
    struct Scenario {
        const char* name;
        std::int16_t share;
        std::string contents;
        Locks expected;
    } scenarios[] = {
        {"shared, 100 bytes", 1, hundred_bytes, {{CallKind::write_lock, 0, 100}, {CallKind::unlock, 0, 100}}},
        {"shared, empty file", 1, "", {}},
        {"no share", 0, hundred_bytes, {}},
    };
    for (const Scenario& scenario : scenarios) {
        for (const Operation& op : operations) {
            SCOPED_TRACE(std::string(scenario.name) + ": " + op.name);
            write_file(scenario.contents);
            access_.set_locks_work(scenario.share != 0);
            StreamPtr stream = open();
            recorder_.calls.clear();
            // The result is dropped on purpose, as only the lock calls matter here.
            static_cast<void>(op.failure(access_, stream.get()));
            EXPECT_EQ(recorder_.locks(), scenario.expected);
            EXPECT_EQ(recorder_.waits, 0);
        }
    }
}

TEST_F(LockedStreamTest, AppendedByteLiesBeyondTheLockedRegion) {
    write_file(hundred_bytes);
    StreamPtr stream = open();
    ASSERT_TRUE(stream->seek(0, platform::SeekFrom::end));
    recorder_.calls.clear();
    EXPECT_EQ(locked_putc(access_, 'Z', stream.get()).value_or(0), 'Z');
    // The length is taken before the write, so the lock covers bytes 0 to 99 while the new byte
    // goes to offset 100. The unlock repeats the same 100 bytes although the file now has 101,
    // since a region must be released just as it was locked.
    EXPECT_EQ(recorder_.locks(), (Locks{{CallKind::write_lock, 0, 100}, {CallKind::unlock, 0, 100}}));
    EXPECT_EQ(file_bytes(), hundred_bytes + "Z");
}

TEST_F(LockedStreamTest, WriteErrorGivesItsErrnoAndStillUnlocks) {
    const Operation writers[] = {operations[1], operations[3], operations[4]};
    for (const Operation& op : writers) {
        SCOPED_TRACE(op.name);
        write_file(hundred_bytes);
        // The lock succeeds on a read-only handle and the failure comes from the write after it,
        // which tests the path where an error occurs while the lock is held.
        StreamPtr read_only = open(OpenMode::read);
        recorder_.calls.clear();
        const std::optional<IoError> failed = op.failure(access_, read_only.get());
        ASSERT_TRUE(failed);
        EXPECT_NE(failed->error, 0) << "the write's own errno";
        // A caller can thus tell a failed write from a lock that another node refused.
        EXPECT_NE(failed->status, IoStatus::refused);
        EXPECT_EQ(recorder_.locks(), (Locks{{CallKind::read_lock, 0, 100}, {CallKind::unlock, 0, 100}}));
        EXPECT_EQ(file_bytes(), hundred_bytes);
    }
}

TEST_F(LockedStreamTest, CharactersAreBytesWithNoTranslation) {
    write_file(std::string("a\r\n\xff", 4));
    StreamPtr stream = open();
    // Byte 255 must come back as 255 and stay distinct from the end of the file. A failed call
    // turns into -2, which is none of the expected bytes.
    for (int expected : {int{'a'}, 13, 10, 255, stream_end_of_file})
        EXPECT_EQ(locked_getc(access_, stream.get()).value_or(-2), expected);
    // The four reads have left the position at the end, so the byte is appended as the fifth. The
    // returned value is the byte as written, 0x1FF & 0xFF, and not the argument.
    EXPECT_EQ(locked_putc(access_, 0x1FF, stream.get()).value_or(0), 0xFF);  // only the low byte is written
    EXPECT_EQ(file_bytes(), std::string("a\r\n\xff\xff", 5));
}

TEST_F(LockedStreamTest, WritesStringsAndFormattedText) {
    write_file("");
    StreamPtr stream = open();
    EXPECT_TRUE(locked_puts(access_, "line one", stream.get()));
    // The count is that of the characters written: 1 + 5 + 1 + 3 + 1 + 1 is 12. The fallback
    // values differ from the expected ones, so a failure cannot pass for a count.
    EXPECT_EQ(locked_printf(access_, stream.get(), "|%05d|%s|%c", 42, "abc", 'z').value_or(0), 12u);
    EXPECT_EQ(locked_printf(access_, stream.get(), "%s", "").value_or(1), 0u);
    // The bar follows "line one" directly, so locked_puts adds no newline of its own.
    EXPECT_EQ(file_bytes(), "line one|00042|abc|z");
}

TEST_F(LockedStreamTest, GetsReadsOneLineAtATime) {
    struct Case {
        std::string contents;
        // The size includes the NUL, so 5 allows four characters in one call and the rest of the
        // line comes with the next. A CR is kept as an ordinary character here, and the line ends
        // only after an LF.
        std::int16_t n;
        std::vector<const char*> lines;  // nullptr: the call gives null
    } cases[] = {
        {"abcdefg\nhi", 5, {"abcd", "efg\n", "hi", nullptr}},
        {"a\rb\nc\n", 80, {"a\rb\n", "c\n", nullptr}},
        {"", 80, {nullptr}},
        {"xy", 1, {"", ""}},  // room for the NUL only: nothing is read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        write_file(c.contents);
        StreamPtr stream = open();
        for (const char* expected : c.lines) {
            char line[80];
            std::memset(line, '#', sizeof line);
            const IoResult<char*> read = locked_gets(access_, line, c.n, stream.get());
            // Reaching the end of the file is a success with a null pointer, not an error.
            ASSERT_TRUE(read);
            char* result = read.value();
            if (expected == nullptr) {
                EXPECT_EQ(result, nullptr);
            } else {
                ASSERT_EQ(result, line);
                EXPECT_STREQ(line, expected);
            }
        }
    }
}

TEST_F(LockedStreamTest, GetsWithNoRoomStoresNothing) {
    write_file("abc");
    StreamPtr stream = open();
    char line[4] = {'#', '#', '#', '#'};
    // With a size of 0 there is no room even for the NUL. That is reported as an invalid argument,
    // unlike a size of 1, which gives an empty string, and the position stays put.
    const IoResult<char*> read = locked_gets(access_, line, 0, stream.get());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().error, EINVAL);
    EXPECT_EQ(line[0], '#');
    EXPECT_EQ(stream->tell(), 0);
}

TEST_F(LockedStreamTest, ReadStringStopsAtNulAtTheLimitOrAtEndOfFile) {
    struct Case {
        const char* name;
        std::string contents;
        std::uint16_t n;
        std::string expected;
        // A NUL that ends the string is read past: "ab" leaves the position at 3. Stopping at the
        // limit reads nothing further, so three characters also leave it at 3.
        std::int64_t position_after;
    } cases[] = {
        {"NUL ends the string", std::string("ab\0cd", 5), 10, "ab", 3},
        {"limit of n characters", "abcdef", 3, "abc", 3},
        {"n of 0 reads nothing", "abcdef", 0, "", 0},
        {"byte 255 is a character",
         std::string("a\xff"
                     "b\0",
                     4),
         10,
         "a\xff"
         "b",
         4},
        {"end of file before the NUL", "abc", 10, "abc", 3},
        {"empty file", "", 10, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.contents);
        StreamPtr stream = open();
        char text[32];
        std::memset(text, '#', sizeof text);
        const IoResult<char*> read = locked_read_string(access_, text, c.n, stream.get());
        ASSERT_TRUE(read);
        char* end = read.value();
        EXPECT_EQ(std::string(text), c.expected);
        // The returned pointer leads to the terminating NUL and not to the start of the text, so a
        // caller can go on writing from there.
        EXPECT_EQ(end, text + c.expected.size());
        EXPECT_EQ(*end, '\0');
        // For a limit of 3 the last byte that may be written is text[3], and text[4] must still
        // hold the filler.
        EXPECT_EQ(text[c.n + 1], '#');  // the buffer of n + 1 bytes is not overrun
        EXPECT_EQ(stream->tell(), c.position_after);
    }
}

}  // namespace
