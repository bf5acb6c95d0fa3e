// SPDX-License-Identifier: MIT
// kestr-files(5)'s tables of the board files against the layouts the program
// reads and writes: every record's size and every field's offset and width
// as the code has them, and no field the code does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "bbsdata/conference_records.h"
#include "bbsdata/system_records.h"
#include "bbsdata/user_records.h"

namespace corvale {
namespace {

// Reads the manual page's troff source and holds its tables to the record layouts compiled into
// the program, so that either side changing alone fails a test. The code's side is a map from file
// name to record size and field rows. The page's side is parsed into tables of the same rows, each
// kept with the paragraph above it. The first test pairs the two by finding the file name in that
// paragraph, then compares size and rows. The second searches the raw page text for one record's
// size.
struct FieldRow {
    std::size_t offset;
    std::size_t width;
    std::string name;
    bool operator==(const FieldRow&) const = default;
};

// A template, so that field descriptors of differing types fit as long as each has an offset and a
// width.
template <typename Field>
FieldRow row(const char* name, Field field) {
    return {field.offset, field.width, name};
}

struct FileLayout {
    std::size_t size;  // of a record, an entry or a block's prefix
    std::vector<FieldRow> fields;
};

// The page's heading of each table, as the code lays the file out.
std::map<std::string, FileLayout> code_layouts() {
    using C = ConferenceRecord;
    using H = MsgHeader;
    using I = MsgIndexEntry;
    using T = MsgTextBlock;
    using E = UserSupplement::ConferenceEntry;
    // Each key must equal the name in the page's heading once plain() has undone its escapes, and
    // rows must stand in the page's order, since the vectors are compared element by element.
    return {
        {"SYSDAT2.DAT", {SysDat2Record::size, {row("main_dir", SysDat2Record::main_dir)}}},
        {"SYSDAT1.DAT",
         {SysDat1Record::size,
          {row("sender_name", SysDat1Record::sender_name), row("message_total", SysDat1Record::message_total),
           row("alias_index_flag", SysDat1Record::alias_index_flag)}}},
        {"MWORK\\MCONF.DAT",
         {C::size, {row("conference_tag", C::conference_tag), row("last_message_number", C::last_message_number)}}},
        {"MWORK\\M####.PTR",
         {H::size,
          {row("date_time", H::date_time), row("from_name", H::from_name), row("to_name", H::to_name),
           row("subject", H::subject), row("conference_tag", H::conference_tag), row("message_flag", H::message_flag),
           row("text_offset", H::text_offset), row("message_number", H::message_number)}}},
        {"MWORK\\M####.IDX",
         {I::size, {row("from_crc", I::from_crc), row("to_crc", I::to_crc), row("message_number", I::message_number)}}},
        {"MWORK\\M####.TXT", {T::prefix_size, {row("stored_length", T::stored_length), row("coded", T::coded)}}},
        {"MWORK\\USERS.DAT", {UserRecord::size, {row("messages_posted", UserRecord::messages_posted)}}},
        {"MWORK\\USERS.SUP", {E::size, {row("messages_for_user", E::messages_for_user)}}},
        {"MWORK\\USERS.IDX",
         {UserIndexEntry::size,
          {row("name_crc", UserIndexEntry::name_crc), row("user_number", UserIndexEntry::user_number)}}},
    };
}

struct PageTable {
    std::string heading;  // the paragraph before the table, groff's escapes undone
    std::vector<FieldRow> fields;
};

std::string plain(std::string line) {
    // Every replacement is one character long, so resuming at at + 1 continues right behind it.
    for (const auto& [escape, text] : {std::pair{"\\e", "\\"}, {"\\(em", "-"}, {"\\-", "-"}, {"\\(mu", "x"}})
        for (std::size_t at = line.find(escape); at != std::string::npos; at = line.find(escape, at + 1))
            line.replace(at, std::string(escape).size(), text);
    return line;
}

std::vector<PageTable> page_tables() {
    std::ifstream page(CORVALE_SOURCE_DIR "/docs/man/kestr-files.5");
    std::vector<PageTable> tables;
    std::string heading;
    bool in_table = false;
    // Matches only rows that begin with two numbers and a word: "4|2|coded|" gives offset 4, width
    // 2. Format lines and column titles inside a table fail to match and are dropped.
    const std::regex field_row(R"(^(\d+)\|(\d+)\|(\w+)\|)");
    for (std::string line; std::getline(page, line);) {
        if (line == ".PP") {
            // Only a new paragraph empties the heading; text after a table's end is added to the
            // old one.
            heading.clear();
        } else if (line == ".TS") {
            in_table = true;
            tables.push_back({heading, {}});
        } else if (line == ".TE") {
            in_table = false;
        } else if (std::smatch match; in_table && std::regex_search(line, match, field_row)) {
            tables.back().fields.push_back({std::stoul(match[1].str()), std::stoul(match[2].str()), match[3].str()});
        } else if (!in_table) {
            // The added space lets a file name at the end of a line still match the search for the
            // name followed by a space.
            heading += plain(line) + " ";
        }
    }
    return tables;
}

TEST(FilesPage, GivesEachBoardFilesSizeAndTheOffsetsTheCodeUses) {
    const std::map<std::string, FileLayout> layouts = code_layouts();
    const std::vector<PageTable> tables = page_tables();
    // The loop below walks the code's layouts only, so this count is what catches an extra table
    // in the page.
    ASSERT_EQ(tables.size(), layouts.size()) << "a board file's table is missing or one too many";
    for (const auto& [file, layout] : layouts) {
        SCOPED_TRACE(file);
        const PageTable* table = nullptr;
        for (const PageTable& t : tables)
            if (t.heading.find(std::string(".B ") + file + " ") != std::string::npos ||
                t.heading.find(std::string(".BR ") + file + " ") != std::string::npos)
                table = &t;
        ASSERT_NE(table, nullptr);
        // The leading space keeps a size of 16 from matching within "116 bytes".
        EXPECT_NE(table->heading.find(std::string(" ") + std::to_string(layout.size) + " bytes"), std::string::npos)
            << table->heading;
        // Compares order and number of rows too, so a field known to one side only fails here.
        EXPECT_EQ(table->fields, layout.fields);
    }
}

// The records the code moves whole but reads nothing of.
TEST(FilesPage, GivesTheSizeOfTheRecordsOnlyCounted) {
    std::ifstream page(CORVALE_SOURCE_DIR "/docs/man/kestr-files.5");
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    // The text here is raw, not passed through plain(), so the expected string spells out groff's
    // escapes and the line break.
    EXPECT_NE(text.find(".B MWORK\\eFAREA.DAT\n\\(em one record of " + std::to_string(FileAreaRecord::size) + " bytes"),
              std::string::npos);
}

}  // namespace
}  // namespace corvale
