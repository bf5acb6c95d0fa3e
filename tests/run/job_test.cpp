// SPDX-License-Identifier: MIT
#include "run/job.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "run_test_fixture.h"

namespace corvale {
namespace {

using testing::failure_message_of;
using testing::ScratchDirectory;

// Reads just the first count names, since entries past the count are not part of the list.
std::vector<std::string> entries_of(const RecipientTable& table) {
    std::vector<std::string> entries;
    for (int i = 0; i < table.count; ++i) entries.emplace_back(table.names[i]);
    return entries;
}

// Makes the text of a names file, one pair to a line: pairs(2) is "first0 last" and "first1 last".
// The numbers keep the entries distinct, so a lost or swapped one shows.
std::string pairs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "first" + std::to_string(i) + " last\n";
    return text;
}

// ---- the job file ------------------------------------------------------

struct JobCase {
    const char* label;
    std::string job_file;
    std::string message_file;
    std::string names_file;
    int conference;
    std::string subject;
    // Rows that leave this out expect a leading byte order mark to be kept as part of the first
    // word.
    JobFileMark mark = JobFileMark::read_as_text;
};

// GoogleTest finds this by the argument's namespace and prints the label for a failing case in
// place of the raw bytes of the struct.
void PrintTo(const JobCase& c, std::ostream* out) { *out << c.label; }

class JobFileTest : public ScratchDirectory, public ::testing::WithParamInterface<JobCase> {};

// The names file is left empty, so the recipient count must be 0 and the row tests the job's
// fields alone. No message file is written: reading the job records its name without needing the
// file.
TEST_P(JobFileTest, ReadsTheFieldsOfTheJob) {
    const JobCase& c = GetParam();
    write_file("JOB.CFG", c.job_file);
    write_file("NAMES.TXT", "");
    JobSpec job;
    RecipientTable recipients;
    read_job("JOB.CFG", job, recipients, SummaryWords::exact, c.mark);
    EXPECT_EQ(job.message_file, c.message_file);
    EXPECT_EQ(job.names_file, c.names_file);
    EXPECT_EQ(job.conference, c.conference);
    EXPECT_EQ(job.subject, c.subject);
    EXPECT_EQ(recipients.count, 0);
}

// The change of letter at 60 shows which part was kept: the first 80 characters are 60 of "s" and
// 20 of "t".
const std::string subject_100 = std::string(60, 's') + std::string(40, 't');

// Three words parted by any white space come first, then the subject: leading blanks and empty
// lines before it are skipped, and the rest of that one line is kept without its line break. Words
// may have 19 characters, so 18 zeros and a 4 still read as 4. 65543 is 65536 + 7 and would become
// 7 if cut to sixteen bits; 0 is expected. With the mark dropped, only a whole three-byte mark at
// the very start goes; two of its bytes, or a mark before the subject, stay.
INSTANTIATE_TEST_SUITE_P(
    Jobs, JobFileTest,
    ::testing::Values(
        JobCase{"FourLines", "MSG.TXT\r\nNAMES.TXT\r\n12\r\nMeeting tonight\r\n", "MSG.TXT", "NAMES.TXT", 12,
                "Meeting tonight"},
        JobCase{"OneLine", "MSG.TXT NAMES.TXT 12 Meeting tonight\n", "MSG.TXT", "NAMES.TXT", 12, "Meeting tonight"},
        JobCase{"BlankLinesBeforeSubject", "MSG.TXT\nNAMES.TXT\n12\n\n\n \t  Meeting tonight\n", "MSG.TXT", "NAMES.TXT",
                12, "Meeting tonight"},
        JobCase{"SubjectKeepsInnerAndTrailingBlanks", "M NAMES.TXT 1\nA  b \nnext line\n", "M", "NAMES.TXT", 1,
                "A  b "},
        JobCase{"SubjectOf100CharactersGivesItsFirst80", "M NAMES.TXT 3\n" + subject_100 + "\n", "M", "NAMES.TXT", 3,
                subject_100.substr(0, 80)},
        JobCase{"SubjectOfExactly80", "M NAMES.TXT 3\n" + std::string(80, 'x') + "\n", "M", "NAMES.TXT", 3,
                std::string(80, 'x')},
        JobCase{"EndsAfterTheThirdWord", "M NAMES.TXT 3", "M", "NAMES.TXT", 3, ""},
        JobCase{"CtrlZEndsTheFile", "M NAMES.TXT 3\x1A subject\n", "M", "NAMES.TXT", 3, ""},
        JobCase{"WordsOf19Characters", std::string(19, 'a') + " NAMES.TXT " + std::string(18, '0') + "4 s\n",
                std::string(19, 'a'), "NAMES.TXT", 4, "s"},
        JobCase{"PlusSign", "M NAMES.TXT +7 s", "M", "NAMES.TXT", 7, "s"},
        JobCase{"TrailingLettersAfterDigits", "M NAMES.TXT 12x s", "M", "NAMES.TXT", 12, "s"},
        JobCase{"NoLeadingDigit", "M NAMES.TXT x s", "M", "NAMES.TXT", 0, "s"},
        JobCase{"BeyondSixteenBitsIsNotWrapped", "M NAMES.TXT 65543 s", "M", "NAMES.TXT", 0, "s"},
        JobCase{"ByteOrderMarkBeginsTheFirstWord", "\xEF\xBB\xBFMSG.TXT NAMES.TXT 2 s", "\xEF\xBB\xBFMSG.TXT",
                "NAMES.TXT", 2, "s"},
        JobCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFMSG.TXT NAMES.TXT 2 s", "MSG.TXT", "NAMES.TXT", 2, "s",
                JobFileMark::dropped},
        JobCase{"ByteOrderMarkOnItsOwnLineDropped", "\xEF\xBB\xBF\r\nMSG.TXT\r\nNAMES.TXT\r\n2\r\ns\r\n", "MSG.TXT",
                "NAMES.TXT", 2, "s", JobFileMark::dropped},
        JobCase{"OnlyALeadingMarkIsDropped", "MSG.TXT NAMES.TXT 2 \xEF\xBB\xBFs", "MSG.TXT", "NAMES.TXT", 2,
                "\xEF\xBB\xBFs", JobFileMark::dropped},
        JobCase{"PartOfAMarkStays",
                "\xEF\xBB"
                "M NAMES.TXT 2 s",
                "\xEF\xBBM", "NAMES.TXT", 2, "s", JobFileMark::dropped}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- the conference word ------------------------------------------------

TEST(ConferenceWord, KeepsSixteenBitValuesAndRefusesTheRest) {
    // One sign may precede the digits, and reading stops at the first character that is no digit,
    // so "12x" is 12 but "+-5" has no number and gives 0. Values outside -32768 to 32767 also give
    // 0, which makes them indistinguishable from a word without a number. The range applies to the
    // value, not to the count of digits: twelve zeros and a 7 are still 7.
    const struct {
        const char* word;
        int conference;
    } cases[] = {
        {"12", 12},   {"+7", 7},     {"-3", -3},   {"12x", 12},          {"x", 0},
        {"", 0},      {"-", 0},      {"+-5", 0},   {"32767", 32767},     {"-32768", -32768},
        {"32768", 0}, {"-32769", 0}, {"65543", 0}, {"0000000000007", 7}, {"99999999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_conference(c.word), c.conference) << c.word;
}

// ---- the names file ------------------------------------------------------

struct NamesCase {
    const char* label;
    std::string names_file;
    std::vector<std::string> entries;
};

void PrintTo(const NamesCase& c, std::ostream* out) { *out << c.label; }

class NamesFileTest : public ScratchDirectory, public ::testing::WithParamInterface<NamesCase> {};

// Calls read_recipients directly, without a job file, so a failing row points at the pairing of
// words and not at the job's fields.
TEST_P(NamesFileTest, PairsTheWords) {
    const NamesCase& c = GetParam();
    write_file("NAMES.TXT", c.names_file);
    RecipientTable recipients;
    recipients.count = 5;  // a stale count is reset
    read_recipients("NAMES.TXT", recipients);
    EXPECT_EQ(entries_of(recipients), c.entries);
}

// The first 81 characters are all "a". If the remaining nine were not skipped they would be taken
// for the second word, and "smith" would begin the next pair.
const std::string word_90 = std::string(85, 'a') + "bbbbb";

// The entries expected from the text that pairs makes for the same count; the two must keep the
// same wording.
std::vector<std::string> pair_entries(int count) {
    std::vector<std::string> entries;
    for (int i = 0; i < count; ++i) entries.push_back("first" + std::to_string(i) + " last");
    return entries;
}

// Line breaks have no meaning beyond white space: each two words make an entry, and a last word
// without a partner is dropped. A word is cut at 81 characters and a whole entry at 99, so two
// words of 81 leave 81, a space and 17 of the second. The last row fills the table to the 81
// entries it may hold; one more is refused, as the refusal cases below show.
INSTANTIATE_TEST_SUITE_P(
    Names, NamesFileTest,
    ::testing::Values(
        NamesCase{"TwoLines", "john smith\njane doe\n", {"john smith", "jane doe"}},
        NamesCase{"NoFinalLineBreak", "john smith\r\njane doe", {"john smith", "jane doe"}},
        NamesCase{"OneLine", "john smith jane doe", {"john smith", "jane doe"}},
        NamesCase{"SplitOverLines", "john\n  smith\tjane\n\ndoe \n", {"john smith", "jane doe"}},
        NamesCase{"LoneThirdWordDropped", "mary ann smith\n", {"mary ann"}}, NamesCase{"Empty", "", {}},
        NamesCase{"OnlyWhiteSpace", " \r\n\t\n\v\f ", {}},
        NamesCase{"CtrlZEndsTheList", "john smith\x1A jane doe\n", {"john smith"}},
        NamesCase{"CaseKeptAsWritten", "jOHN sMITH\n", {"jOHN sMITH"}},
        // The rest of a long word is skipped, so later words keep their pairs.
        NamesCase{"LongWordCutAt81", word_90 + " smith\njane doe\n", {word_90.substr(0, 81) + " smith", "jane doe"}},
        NamesCase{"LongEntryCutAt99",
                  std::string(81, 'a') + " " + std::string(81, 'b') + "\n",
                  {std::string(81, 'a') + " " + std::string(17, 'b')}},
        NamesCase{"Exactly81Recipients", pairs(81), pair_entries(81)}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- refusals --------------------------------------------------------------

struct RefusalCase {
    const char* label;
    std::optional<std::string> job_file;    // none: no job file
    std::optional<std::string> names_file;  // none: no names file
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.label; }

class JobRefusalTest : public ScratchDirectory, public ::testing::WithParamInterface<RefusalCase> {};

// Each file is written only if the row gives its text, so an absent file and an empty one are
// different cases.
TEST_P(JobRefusalTest, EndsTheRunWithItsMessage) {
    const RefusalCase& c = GetParam();
    if (c.job_file) write_file("JOB.CFG", *c.job_file);
    if (c.names_file) write_file("NAMES.TXT", *c.names_file);
    JobSpec job;
    RecipientTable recipients;
    EXPECT_EQ(failure_message_of([&] { read_job("JOB.CFG", job, recipients); }), c.message);
}

// One character more than the 19 a word of the job file may have.
const std::string word_20 = std::string(20, 'w');

// The message must match to the letter, line breaks included; the one for a missing job file has
// none. A job of a single word gives no names file name, so nothing stands between the dashes.
// Overlong words are refused, not cut, in each of the three positions, and 82 pairs are one more
// than the table takes.
INSTANTIATE_TEST_SUITE_P(
    Refusals, JobRefusalTest,
    ::testing::Values(RefusalCase{"NoJobFile", std::nullopt, "", "ERROR Opening JOB.CFG"},
                      RefusalCase{"NoNamesFile", "M NAMES.TXT 1 s\n", std::nullopt, "\nError opening -NAMES.TXT-\n"},
                      RefusalCase{"OneWordJobHasNoNamesFile", "M\n", "", "\nError opening --\n"},
                      RefusalCase{"LongMessageFileWord", word_20 + " NAMES.TXT 1 s\n", "",
                                  "\nERROR Reading JOB.CFG: the word " + word_20 + " is longer than 19 characters\n"},
                      RefusalCase{"LongNamesFileWord", "M " + word_20 + " 1 s\n", "",
                                  "\nERROR Reading JOB.CFG: the word " + word_20 + " is longer than 19 characters\n"},
                      RefusalCase{"LongConferenceWord", "M NAMES.TXT " + std::string(20, '1') + " s\n", "",
                                  "\nERROR Reading JOB.CFG: the word " + std::string(20, '1') +
                                      " is longer than 19 characters\n"},
                      RefusalCase{"MoreThan81Recipients", "M NAMES.TXT 1 s\n", pairs(82),
                                  "\nError reading -NAMES.TXT-: more than 81 names, nothing was posted\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- a read that fails ------------------------------------------------------

struct ReadFailureCase {
    const char* label;
    const char* failing_file;
    // Chosen to end on a word or line: 8 bytes are "MSG.TXT" and its space, 11 are "john smith"
    // and its line break. What was read is then well formed, and only the failure itself tells
    // that the file is not complete.
    std::size_t bytes_read_first;  // before the reads of it fail
    std::string message;
};

void PrintTo(const ReadFailureCase& c, std::ostream* out) { *out << c.label; }

class JobReadFailureTest : public ScratchDirectory, public ::testing::WithParamInterface<ReadFailureCase> {};

// A read that fails is no end of the file: a job cut short would name no
// names file, and the names read before the failure are not the list.
TEST_P(JobReadFailureTest, EndsTheRunWithTheFilesMessage) {
    const ReadFailureCase& c = GetParam();
    write_file("JOB.CFG", "MSG.TXT NAMES.TXT 1\nSubject\n");
    write_file("NAMES.TXT", "john smith\njane doe\n");
    testing::FailingReadsOf failing(c.failing_file, c.bytes_read_first);
    JobSpec job;
    RecipientTable recipients;
    EXPECT_EQ(testing::failure_message_of([&] { read_job("JOB.CFG", job, recipients); }), c.message);
}

// A failed read gives the same message as a file that cannot be opened. With 0 bytes the very
// first read fails, which must not pass for an empty list of names.
INSTANTIATE_TEST_SUITE_P(
    ReadFailures, JobReadFailureTest,
    ::testing::Values(ReadFailureCase{"JobFileAfterItsFirstWord", "JOB.CFG", 8, "ERROR Opening JOB.CFG"},
                      ReadFailureCase{"NamesFileAfterItsFirstPair", "NAMES.TXT", 11, "\nError opening -NAMES.TXT-\n"},
                      ReadFailureCase{"NamesFileAtOnce", "NAMES.TXT", 0, "\nError opening -NAMES.TXT-\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- name normalising ------------------------------------------------------

TEST(StripSpaces, RemovesOnlyLeadingAndTrailingSpaces) {
    // Only the space character is stripped: tabs at either end stay, and so do spaces between
    // words. Text of nothing but spaces becomes empty.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"   ", ""},          {"a", "a"},           {"", ""},           {"  john smith  ", "john smith"},
        {"john\t", "john\t"}, {"\tjohn", "\tjohn"}, {" a  b ", "a  b"},
    };
    for (const auto& c : cases) {
        // The function changes the text in place, so each row is copied out of its literal, which
        // may not be written to.
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.before);
        strip_spaces(text);
        EXPECT_STREQ(text, c.after) << '"' << c.before << '"';
    }
}

TEST(CapitalizeWords, StartsEachSpaceSeparatedWordInUpperCase) {
    // Only a space begins a new word, so the letter after a tab, an apostrophe or a hyphen turns
    // to lower case: "tab", a tab and "SEP" give "Tab", a tab and "sep". Runs of spaces are kept.
    // A first character that is a digit or the byte E9 stays as it is, and the letters after it
    // are not capitalised in its place.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"JOHN  SMITH", "John  Smith"},     {"jOHN sMITH", "John Smith"}, {"3com", "3com"},
        {"mcdonald", "Mcdonald"},           {"o'brien", "O'brien"},       {"anne-marie", "Anne-marie"},
        {"\xE9mile ZOLA", "\xE9mile Zola"}, {"tab\tSEP", "Tab\tsep"},     {"", ""},
    };
    for (const auto& c : cases) {
        char text[32];
        std::snprintf(text, sizeof text, "%s", c.before);
        // Compares addresses, not characters: the function must return the very buffer it was
        // given.
        EXPECT_EQ(capitalize_words(text), text);
        EXPECT_STREQ(text, c.after) << c.before;
    }
}

}  // namespace
}  // namespace corvale
