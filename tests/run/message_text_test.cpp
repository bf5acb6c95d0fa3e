// SPDX-License-Identifier: MIT
#include "run/message_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run_test_fixture.h"

namespace corvale {
namespace {

using testing::failure_message_of;
using testing::ScratchDirectory;

// Writes message files into a scratch directory and checks what build_message_text makes of them:
// lines each closed by a NUL, with length counting those NULs. Each TextCase pairs a file's bytes
// with its expected lines, and one parameterized test compares the two. Separate tests cover
// chop_newline and the failure text for a message file that cannot be opened or read.
struct TextCase {
    const char* label;
    std::string file;
    std::vector<std::string> lines;  // what is stored, in order
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.label; }

std::string repeat_lines(int count, const std::string& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line + "\r\n";
    return text;
}

std::vector<std::string> numbered_lines(int count) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

std::string numbered_file(int count) {
    std::string text;
    for (const std::string& line : numbered_lines(count)) text += line + "\n";
    return text;
}

class MessageTextTest : public ScratchDirectory, public ::testing::WithParamInterface<TextCase> {};

TEST_P(MessageTextTest, StoresTheLinesEachEndedByNul) {
    const TextCase& c = GetParam();
    write_file("MSG.TXT", c.file);
    auto message = std::make_unique<MessageText>();
    // A stale length shows that the call sets the field rather than adding to it; an empty file
    // must bring it to 0.
    message->length = 12345;
    build_message_text("MSG.TXT", *message);

    std::string expected;
    for (const std::string& line : c.lines) expected += line + '\0';
    // A wrong length stops the test here, before the next line reads that many bytes from the
    // text.
    ASSERT_EQ(message->length, expected.size());
    EXPECT_EQ(std::string(message->text, message->length), expected);
    // With length 0 the comparison above passes whatever the buffer holds, so the first byte needs
    // its own check.
    if (c.lines.empty()) {
        EXPECT_EQ(message->text[0], '\0');
    }
}

const std::string line_254(254, 'a');
const std::string line_255(255, 'b');
// The letter changes at byte 255, where the line is split, so the pieces are 255 c's and 45 d's.
const std::string line_300 = std::string(255, 'c') + std::string(45, 'd');

// An empty line is stored as one space. A piece takes at most 255 characters, so the line end
// after line_255 is left over and becomes such a line. Some literals are broken in two because a
// hex escape would take in the letter after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageTextTest,
    ::testing::Values(
        TextCase{"CrLfLineEnds", "Hello\r\n\r\nBye\r\n", {"Hello", " ", "Bye"}},
        TextCase{"LfLineEnds", "Hello\n\nBye\n", {"Hello", " ", "Bye"}},
        TextCase{"NoLineEndAfterTheLastLine", "Hello\r\n\r\nBye", {"Hello", " ", "Bye"}},
        TextCase{"EmptyLineAlone", "\r\n", {" "}}, TextCase{"Line254", line_254 + "\r\n", {line_254}},
        TextCase{"Line255LeavesItsLineEndAsAnEmptyLine", line_255 + "\r\n", {line_255, " "}},
        TextCase{
            "Line300ArrivesAsTwo", line_300 + "\r\nend\r\n", {line_300.substr(0, 255), line_300.substr(255), "end"}},
        TextCase{"Only200Of250Lines", numbered_file(250), numbered_lines(200)},
        // 156 lines make 39,780 bytes; the 157th would reach 40,035.
        TextCase{"StopsBefore40000Bytes", repeat_lines(200, line_254), std::vector<std::string>(156, line_254)},
        TextCase{"CtrlZEndsTheText",
                 "Hello\r\nBy\x1A"
                 "e\r\nmore\r\n",
                 {"Hello", "By"}},
        TextCase{"NulCutsItsPiece", std::string("Hel\0lo\r\nBye\r\n", 12), {"Hel", "Bye"}},
        TextCase{"ControlCharactersKept",
                 "a\tb\x01"
                 "c\f\r\n",
                 {"a\tb\x01"
                  "c\f"}},
        TextCase{"EmptyFile", "", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ChopNewline, RemovesOneFinalLineFeedOnly) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"abc\n", "abc"}, {"abc\n\n", "abc\n"}, {"\n", ""}, {"", ""}, {"a\nb", "a\nb"}};
    for (const auto& c : cases) {
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.before);
        chop_newline(text);
        EXPECT_STREQ(text, c.after);
    }
}

class MissingMessageFileTest : public ScratchDirectory {};

// If the name were used as a format string, its %S would be read as a conversion and not printed.
TEST_F(MissingMessageFileTest, NamesTheFileInUpperCaseWithItsPercentSignIntact) {
    const struct {
        const char* name;
        const char* message;
    } cases[] = {{"msg.txt", "Unable to open: MSG.TXT\n"}, {"a%sb", "Unable to open: A%SB\n"}};
    for (const auto& c : cases) {
        auto message = std::make_unique<MessageText>();
        EXPECT_EQ(failure_message_of([&] { build_message_text(c.name, *message); }), c.message) << c.name;
    }
}

// A read that fails is no end of the file: no copy is posted with a text it
// cut short, nor with none.
TEST_F(MissingMessageFileTest, ReadThatFailsEndsTheRunAsAnUnopenableFileDoes) {
    write_file("MSG.TXT", "line one\nline two\n");
    // Nine bytes are exactly "line one" and its line feed, so the first round fails after a whole
    // line and the second before any byte arrives.
    for (const std::size_t bytes_read_first : {std::size_t{9}, std::size_t{0}}) {
        testing::FailingReadsOf failing("MSG.TXT", bytes_read_first);
        auto message = std::make_unique<MessageText>();
        EXPECT_EQ(testing::failure_message_of([&] { build_message_text("MSG.TXT", *message); }),
                  "Unable to open: MSG.TXT\n")
            << "after " << bytes_read_first << " bytes";
    }
}

}  // namespace
}  // namespace corvale
