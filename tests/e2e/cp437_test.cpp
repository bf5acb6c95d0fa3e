// SPDX-License-Identifier: MIT
// Code page 437: kestr --utf8 stores UTF-8 texts as the board's own bytes,
// cutting and splitting at stored bytes; kestr-read shows stored bytes in
// the terminal's character set with control characters made harmless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coding/lzss.h"
#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string read_tool = std::string(CORVALE_TOOLS_DIR) + "/kestr-read";

// The stored text of a block, unpacked when packed.
std::string plain_text(const TextBlockView& block) {
    if (block.coded == 0) return std::string(block.data.begin(), block.data.end());
    std::vector<std::uint8_t> plain(lzss_decoder_output_room), work(lzss_decoder_work_area_size);
    const std::uint32_t length = lzss_decode(block.data.data(), block.stored_length, plain.data(), work.data());
    return std::string(plain.begin(), plain.begin() + length);
}

// The fixture board below has no user John Smith: kestr warns of it.
const std::string john_smith_unknown =
    "kestr: warning: John Smith is not in the user base: the copy is posted, no count raised\n";

struct Posted {
    ProcessResult result;
    HeaderView header;
    std::string text;
};

// Posts one copy into conference 1 of a fresh board and reads it back.
Posted post(const std::vector<std::string>& arguments, const std::string& subject, const std::string& name,
            const std::string& message) {
    TempDir dir;
    BoardSpec spec;
    spec.conferences.resize(1);
    spec.users = {{"Sysop", "", 0, {}}};
    build_board(dir.path(), spec);
    write_job(dir.path(), "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", subject);
    write_names(dir.file("NAMES.TXT"), {name});
    write_text(dir.file("MSG.TXT"), message);
    Posted posted{run_process(KESTR_PATH, arguments, {dir.path(), {}}), {}, {}};
    const Bytes ptr = read_file(conference_path(dir.path(), 1, "PTR"));
    if (ptr.empty()) return posted;
    posted.header = header_at(ptr, 1);
    posted.text =
        plain_text(text_block_at(read_file(conference_path(dir.path(), 1, "TXT")), posted.header.text_offset));
    return posted;
}

TEST(Utf8, StoresEachCharacterInCodePage437OrItsClosestForm) {
    struct Case {
        const char* utf8;
        const char* stored;
        bool reported;  // on standard error, as lacking a code page 437 form
    };
    const Case cases[] = {
        {"\xC3\xA9", "\x82", false},      // é
        {"\xC3\xBC", "\x81", false},      // ü
        {"\xC2\xBD", "\xAB", false},      // ½
        {"\xE2\x94\x80", "\xC4", false},  // ─ box drawing
        {"\xE2\x94\xBC", "\xC5", false},  // ┼
        {"\xE2\x80\x94", "--", true},     // — em dash
        {"\xE2\x80\x9C", "\"", true},     // “
        {"\xE2\x80\x9D", "\"", true},     // ”
        {"\xE4\xB8\xAD", "?", true},      // 中, with no closer form
    };
    std::string message;
    std::string expected;
    for (const Case& c : cases) {
        message += std::string("<") + c.utf8 + ">\r\n";
        expected += std::string("<") + c.stored + ">" + std::string(1, '\0');
    }
    const Posted posted = post({"--utf8", "JOB.CFG"}, "Caf\xC3\xA9", "jos\xC3\xA9 n\xC3\xBA\xC3\xB1\x65z", message);
    ASSERT_EQ(posted.result.exit_code, 0) << posted.result.standard_output << posted.result.standard_error;
    EXPECT_EQ(posted.text, expected);
    EXPECT_EQ(posted.header.subject, "Caf\x82");
    EXPECT_EQ(posted.header.to_name, "Jos\x82 N\xA3\xA4\x65z");
    // The summary shows the job as read; the sent line names the recipient as addressed.
    EXPECT_NE(posted.result.standard_output.find("\n Subject: Caf\xC3\xA9\n"), std::string::npos);
    EXPECT_NE(posted.result.standard_output.find("\nMessage Send to Jos\x82 N\xA3\xA4\x65z\n"), std::string::npos);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string line = "kestr: MSG.TXT line " + std::to_string(i + 1) + ": ";
        EXPECT_EQ(posted.result.standard_error.find(line) != std::string::npos, cases[i].reported) << line;
    }
    EXPECT_NE(posted.result.standard_error.find("kestr: MSG.TXT line 9: U+4E2D \"\xE4\xB8\xAD\" has no code page 437 "
                                                "form; stored as \"?\"\n"),
              std::string::npos)
        << posted.result.standard_error;
}

// The 40-byte subject and the 255-byte lines count stored bytes, so no
// character is cut in two; without --utf8 the bytes are stored as they are.
TEST(Utf8, CutsAndSplitsCountStoredBytes) {
    const std::string e_acute = "\xC3\xA9";
    std::string long_line;
    for (int i = 0; i < 300; ++i) long_line += e_acute;
    const std::string subject = std::string(39, 'S') + e_acute + "tail";

    const Posted converted = post({"--utf8", "JOB.CFG"}, subject, "john smith", long_line + "\r\n");
    ASSERT_EQ(converted.result.exit_code, 0) << converted.result.standard_error;
    EXPECT_EQ(converted.header.subject, std::string(39, 'S') + "\x82");
    EXPECT_EQ(converted.text, std::string(255, '\x82') + '\0' + std::string(45, '\x82') + '\0');
    // Warned of (the long line, the recipient not in the user base), but
    // nothing lost.
    EXPECT_EQ(converted.result.standard_error,
              "kestr: warning: 1 line of MSG.TXT is longer than 255 bytes and will be stored as several lines\n" +
                  john_smith_unknown);

    const Posted as_is = post({"JOB.CFG"}, subject, "john smith", long_line + "\r\n");
    ASSERT_EQ(as_is.result.exit_code, 0);
    EXPECT_EQ(as_is.header.subject, std::string(39, 'S') + "\xC3");
    EXPECT_EQ(as_is.text.substr(0, 256), long_line.substr(0, 255) + '\0');
}

// A character stored as several bytes ("--" for an em dash, "EUR" for the
// euro sign) is stored whole or not at all at the subject's 40 bytes and the
// name's 30, and starts the next piece of a line it would cross the 255th
// byte of.
TEST(Utf8, CutsFallBetweenWholeCharacters) {
    const std::string em_dash = "\xE2\x80\x94";
    const std::string euro = "\xE2\x82\xAC";
    const std::string subject = std::string(39, 'S') + em_dash + "tail";
    const std::string name = "Aaaaaaaaaaaaaa Bbbbbbbbbbbbbb" + euro;  // 29 bytes, then three stored
    const std::string line = std::string(254, 'a') + euro + "b";

    const Posted posted = post({"--utf8", "JOB.CFG"}, subject, name, line + "\r\n");
    ASSERT_EQ(posted.result.exit_code, 0) << posted.result.standard_error;
    EXPECT_EQ(posted.header.subject, std::string(39, 'S'));
    EXPECT_EQ(posted.header.to_name, "Aaaaaaaaaaaaaa Bbbbbbbbbbbbbb");
    EXPECT_EQ(posted.text, std::string(254, 'a') + '\0' + "EURb" + '\0');
}

// An overlong form, a surrogate or a broken sequence is bytes that are not
// UTF-8, shown as \xHH, never the character it seems to spell.
TEST(Utf8, InvalidSequencesAreReportedAsBytes) {
    struct Case {
        const char* label;
        std::string utf8;
        std::string stored;
        std::string reported;
    };
    const Case cases[] = {
        {"OverlongSlash", "\xC0\xAF", "??", "the bytes \\xC0\\xAF, which are not UTF-8,"},
        {"OverlongThreeBytes", "\xE0\x80\xAF", "???", "the bytes \\xE0\\x80\\xAF, which are not UTF-8,"},
        {"Surrogate", "\xED\xA0\x80", "???", "the bytes \\xED\\xA0\\x80, which are not UTF-8,"},
        {"LoneByte", "\xFF", "?", "the byte \\xFF, which is not UTF-8,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Posted posted = post({"--utf8", "JOB.CFG"}, "Meeting", "john smith", "<" + c.utf8 + ">\r\n");
        ASSERT_EQ(posted.result.exit_code, 0) << posted.result.standard_error;
        EXPECT_EQ(posted.text, "<" + c.stored + ">" + '\0');
        EXPECT_EQ(posted.result.standard_error, "kestr: MSG.TXT line 1: " + c.reported +
                                                    " has no code page 437 form; stored as \"" + c.stored + "\"\n" +
                                                    john_smith_unknown);
    }
}

TEST(KestrRead, ShowsCodePage437InTheTerminalsCharsetAndNeutralisesControls) {
    TempDir dir;
    BoardSpec spec;
    FixtureConference conference{5, 1};
    conference.messages = {{5,
                            "Sysop",
                            "Jos\x82",
                            "Caf\x82 \x1B[2J",
                            "01/02/99 10:00",
                            {"Caf\x82 \xC4\xC5\xC4", "bell\x07 esc\x1B[31m tab\tend"}}};
    spec.conferences = {conference};
    build_board(dir.path(), spec);

    const ProcessResult shown = run_process(read_tool, {dir.path(), "1", "--text"}, {"", {{"LC_ALL", "C.UTF-8"}}});
    EXPECT_EQ(shown.exit_code, 0) << shown.standard_error;
    EXPECT_NE(shown.standard_output.find("To: Jos\xC3\xA9  Subject: Caf\xC3\xA9 ^[[2J  "), std::string::npos)
        << shown.standard_output;
    EXPECT_NE(shown.standard_output.find("\n    Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\xBC\xE2\x94\x80\n"
                                         "    bell^G esc^[[31m tab^Iend\n"),
              std::string::npos)
        << shown.standard_output;
    EXPECT_EQ(shown.standard_output.find('\x1B'), std::string::npos);

    const ProcessResult raw =
        run_process(read_tool, {dir.path(), "1", "--text", "--raw"}, {"", {{"LC_ALL", "C.UTF-8"}}});
    EXPECT_NE(raw.standard_output.find("\n    Caf\x82 \xC4\xC5\xC4\n    bell\x07 esc\x1B[31m tab\tend\n"),
              std::string::npos);
}

}  // namespace
}  // namespace corvale::testing
