// SPDX-License-Identifier: MIT
#include "fileio_streams/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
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

using corvale::testing::Call;
using corvale::testing::CallKind;

// Exercises a buffered text reader that loads a file chunk by chunk, folds CR LF into LF and takes
// Ctrl-Z as the end of the text. A test writes a file, opens a reader on it, draws characters or
// lines from it, and checks the text along with the locks and waits recorded on the way. Open
// readers sit in reader_table, which outlives a single test, so the fixture closes whatever is
// left when a test ends.
class LineReaderTest : public ::testing::Test {
protected:
    // Whether locks work, and the retries' generator, as a board holds them.
    FileAccess access_;
    void SetUp() override {
        dir_ = scratch_.path();
        path_ = (dir_ / "TEXT.TXT").string();
        access_.set_locks_work(true);
    }
    // This also runs after a failed assertion has cut a test short. A slot left in use would upset
    // the next test that counts on an empty table.
    void TearDown() override { reader_close_all(); }

    void write_file(const std::string& bytes, const std::string& path = {}) {
        std::ofstream(path.empty() ? path_ : path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Every character up to the end of data, which must then stay.
    static std::string read_all(LineReader* reader) {
        std::string text;
        // The value is compared as an int before it is narrowed to char. Bytes 0 and 255 are both
        // valid text, so the end marker has to be distinguishable from them.
        for (IoResult<int> c = reader_getc(reader);; c = reader_getc(reader)) {
            EXPECT_TRUE(c.ok());
            if (!c || c.value() == reader_end_of_data) break;
            text += static_cast<char>(c.value());
        }
        // A second call at the end must give the end again. A failure turns into 0 here, which
        // does not match the marker.
        EXPECT_EQ(reader_getc(reader).value_or(0), reader_end_of_data);
        return text;
    }

    // Counts the waits instead of waiting, and records the data-region locks.
    corvale::testing::SystemCallRecorder recorder_;
    corvale::testing::TempDir scratch_;
    fs::path dir_;
    std::string path_;
};

// Letters in a pattern, so that a byte delivered twice or lost shows.
std::string letters(std::size_t count) {
    std::string s;
    // The period of 26 does not divide the chunk size: 30720 % 26 is 14, so the second chunk
    // begins with 'o' where the first began with 'a'. Loading the same chunk twice would be
    // noticed.
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

constexpr std::size_t chunk = reader_chunk_size;

TEST_F(LineReaderTest, DeliversTextWithCrLfFoldedAndCtrlZAsTheEnd) {
    // A run of CRs is dropped only if an LF comes right after it, and is delivered in full before
    // anything else. The reader must therefore carry an undecided run over a refill. With chunk -
    // 1 letters the CR is the last byte of the first chunk, and a run of 70000 reaches into the
    // third. Literals are split after \x1a because a hex escape would swallow following letters
    // such as c and d.
    struct Case {
        const char* name;
        std::string contents;
        std::string delivered;
    } cases[] = {
        {"empty file", "", ""},
        {"CR LF is one LF", "ab\r\ncd", "ab\ncd"},
        {"lone CR is kept", "a\rb", "a\rb"},
        {"CR as the last byte", "a\r", "a\r"},
        {"CRs ending in LF are one LF", "\r\r\n", "\n"},
        {"CRs before anything else are kept", "\r\rx", "\r\rx"},
        {"CRs at the end", "\r\r", "\r\r"},
        {"CRs before ^Z",
         "\r\r\x1a"
         "x",
         "\r\r"},
        {"^Z ends the text",
         "ab\x1a"
         "cd",
         "ab"},
        {"bytes 0 and 255", std::string("a\0\xff", 3), std::string("a\0\xff", 3)},
        {"CR ends one chunk, LF starts the next", letters(chunk - 1) + "\r\nz", letters(chunk - 1) + "\nz"},
        {"CR ends one chunk, x starts the next", letters(chunk - 1) + "\rx", letters(chunk - 1) + "\rx"},
        {"two CRs end a chunk, x follows", letters(chunk - 2) + "\r\rx", letters(chunk - 2) + "\r\rx"},
        {"CRs on both sides of a chunk end, then x", letters(chunk - 3) + "\r\r\r\r\rx",
         letters(chunk - 3) + "\r\r\r\r\rx"},
        {"two CRs end a chunk, LF follows", letters(chunk - 2) + "\r\r\n", letters(chunk - 2) + "\n"},
        {"CRs across a chunk end, then the end", letters(chunk - 2) + "\r\r\r", letters(chunk - 2) + "\r\r\r"},
        {"CR ends a chunk, ^Z starts the next",
         letters(chunk - 1) + "\r\x1a"
                              "q",
         letters(chunk - 1) + "\r"},
        {"^Z starts the second chunk",
         letters(chunk) + "\x1a"
                          "q",
         letters(chunk)},
        {"CRs over three chunks, then LF", "ab" + std::string(70000, '\r') + "\ncd", "ab\ncd"},
        {"CRs over three chunks, then y", "ab" + std::string(70000, '\r') + "y", "ab" + std::string(70000, '\r') + "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.contents);
        LineReader* reader = reader_open(access_, path_.c_str()).value_or(nullptr);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(read_all(reader), c.delivered);
        // The slot goes back to the table before the next case rewrites the same file.
        reader_close(reader);
    }
}

TEST_F(LineReaderTest, RefillsInChunksOfAtMost30720BytesEachUnderItsOwnLock) {
    struct Case {
        // A lock covers just the bytes about to be loaded: for chunk + 1 the second is 1 byte long
        // at 30720. An empty file takes no lock, and an exact multiple takes none after its last
        // chunk.
        std::size_t size;
        std::vector<Call> locks;  // taken, not the unlocks
    } cases[] = {
        {0, {}},
        {chunk, {{CallKind::read_lock, 0, 30720}}},
        {chunk + 1, {{CallKind::read_lock, 0, 30720}, {CallKind::read_lock, 30720, 1}}},
        {3 * chunk,
         {{CallKind::read_lock, 0, 30720}, {CallKind::read_lock, 30720, 30720}, {CallKind::read_lock, 61440, 30720}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        write_file(letters(c.size));
        LineReader* reader = reader_open(access_, path_.c_str()).value_or(nullptr);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->file_length, static_cast<std::int32_t>(c.size));
        // Cleared after the open, so that the list holds the locks of the refills alone.
        recorder_.calls.clear();
        EXPECT_EQ(read_all(reader), letters(c.size));
        // Write locks are asked for too, so that one taken by mistake would make the lists differ.
        EXPECT_EQ(recorder_.of({CallKind::read_lock, CallKind::write_lock}), c.locks);
        reader_close(reader);
    }
}

TEST_F(LineReaderTest, RefusedRefillEndsThisCallAndIsTriedAgainByTheNext) {
    // The second chunk is the 100 bytes from 30720 to 30819.
    const std::string text = letters(chunk + 100);
    write_file(text);
    LineReader* reader = reader_open(access_, path_.c_str()).value_or(nullptr);
    ASSERT_NE(reader, nullptr);
    StreamPtr other =
        platform::BoardFile::open(path_.c_str(), platform::OpenMode::read_write, platform::ShareMode::deny_none)
            .value_or(nullptr);
    ASSERT_NE(other, nullptr);
    // Byte 30770 lies in the middle of the second chunk. The first refill, of bytes 0 to 30719,
    // does not touch it and succeeds.
    ASSERT_TRUE(other->lock(chunk + 50, 1).ok());

    std::string delivered;
    for (std::size_t i = 0; i < chunk; ++i) delivered += static_cast<char>(reader_getc(reader).value_or(0));
    EXPECT_EQ(delivered, text.substr(0, chunk));
    // The first chunk is used up, so this call needs a refill. It retries for the counted minute
    // and then returns the refusal in place of a character.
    const IoResult<int> refused = reader_getc(reader);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().status, IoStatus::refused);
    EXPECT_EQ(refused.error().error, EAGAIN);
    EXPECT_EQ(recorder_.waited_us, retry_minute_us);
    // The count still stands at the first chunk. This is what makes the next call ask for the same
    // bytes again and not skip them.
    EXPECT_EQ(reader->bytes_loaded, static_cast<std::int32_t>(chunk));

    EXPECT_TRUE(other->unlock(chunk + 50, 1).ok());
    // Reading resumes exactly at byte 30720, with nothing lost or repeated by the failed attempt.
    EXPECT_EQ(read_all(reader), text.substr(chunk));
    reader_close(reader);
}

TEST_F(LineReaderTest, TextEndsAtTheLengthTheFileHadAtOpen) {
    write_file("first\n");
    LineReader* reader = reader_open(access_, path_.c_str()).value_or(nullptr);
    ASSERT_NE(reader, nullptr);
    // Nothing has been loaded yet, since the first refill happens on the first read. The added
    // line is thus kept out by the length noted at open and not by what the buffer already holds.
    std::ofstream(path_, std::ios::binary | std::ios::app) << "appended\n";
    EXPECT_EQ(read_all(reader), "first\n");
    reader_close(reader);
}

TEST_F(LineReaderTest, GetsReadsLinesEndingAfterLf) {
    struct Case {
        std::string contents;
        // The size includes the NUL: with 5, the line "abcdefg" comes out as "abcd" and then "efg"
        // with its LF. With 1 there is room for no character, so the call gives an empty string
        // again and again without moving on.
        std::int16_t n;
        std::vector<const char*> lines;  // nullptr: the call gives null
    } cases[] = {
        {"abcdefg\nhi\n", 5, {"abcd", "efg\n", "hi\n", nullptr}},
        {"one\r\ntwo\rthree\n", 80, {"one\n", "two\rthree\n", nullptr}},
        {"no newline", 80, {"no newline", nullptr, nullptr}},
        {"", 80, {nullptr}},
        {"xy", 1, {"", ""}},  // nothing is read with room for the NUL only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        write_file(c.contents);
        LineReader* reader = reader_open(access_, path_.c_str()).value_or(nullptr);
        ASSERT_NE(reader, nullptr);
        // One reader serves all the lines of a case, so each expected entry depends on where the
        // call before it stopped.
        for (const char* expected : c.lines) {
            char line[80];
            std::memset(line, '#', sizeof line);
            const IoResult<char*> read = reader_gets(line, c.n, reader);
            // The end of the data counts as success with a null pointer. An error result is kept
            // for reads that fail.
            ASSERT_TRUE(read);
            char* result = read.value();
            if (expected == nullptr) {
                EXPECT_EQ(result, nullptr);
                // The filler shows that a null result stores nothing, not even a NUL.
                EXPECT_EQ(line[0], '#');  // left as it was
            } else {
                ASSERT_EQ(result, line);
                EXPECT_STREQ(line, expected);
            }
        }
        reader_close(reader);
    }
}

TEST_F(LineReaderTest, TwentySlotsAtMostAndAFreedSlotIsTakenAgain) {
    write_file("text\n");
    std::vector<LineReader*> readers;
    // On an empty table the slots are handed out from the lowest index up, so reader i must be
    // found in entry i.
    for (std::size_t i = 0; i < reader_slot_count; ++i) {
        readers.push_back(reader_open(access_, path_.c_str()).value_or(nullptr));
        ASSERT_NE(readers.back(), nullptr);
        EXPECT_EQ(reader_table[i].in_use, 1);
        EXPECT_EQ(reader_table[i].reader, readers.back());
    }
    const IoResult<LineReader*> none_free = reader_open(access_, path_.c_str());
    ASSERT_FALSE(none_free);
    EXPECT_EQ(none_free.error().status, IoStatus::refused);
    EXPECT_EQ(none_free.error().error, EMFILE);
    // A full table is refused at once, as waiting would not free a slot held by this same process.
    EXPECT_EQ(recorder_.waits, 0);

    // Freeing one from the middle shows that opening searches for a free entry and does not simply
    // add after the last.
    reader_close(readers[4]);
    EXPECT_EQ(reader_table[4].in_use, 0);
    LineReader* again = reader_open(access_, path_.c_str()).value_or(nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(reader_table[4].in_use, 1);
    EXPECT_EQ(reader_table[4].reader, again);
    EXPECT_EQ(read_all(again), "text\n");

    reader_close_all();
    for (const ReaderSlot& slot : reader_table) EXPECT_EQ(slot.in_use, 0);
    // The table can be used again after everything was closed. This last reader is left for
    // TearDown.
    EXPECT_NE(reader_open(access_, path_.c_str()).value_or(nullptr), nullptr);
}

TEST_F(LineReaderTest, MissingFileIsNotFoundAtOnceAndLeavesTheTableAlone) {
    // A missing file and a missing directory on the way to it must give the same answer.
    for (const fs::path& missing : {dir_ / "MISSING.TXT", dir_ / "NODIR" / "TEXT.TXT"}) {
        const IoResult<LineReader*> opened = reader_open(access_, missing.string().c_str());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().status, IoStatus::not_found);
        EXPECT_EQ(opened.error().error, ENOENT);
    }
    EXPECT_EQ(recorder_.waits, 0);
    // A failed open must not keep a slot, or repeated failures would fill the table.
    for (const ReaderSlot& slot : reader_table) EXPECT_EQ(slot.in_use, 0);
}

}  // namespace
