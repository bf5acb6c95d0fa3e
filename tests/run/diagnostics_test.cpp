// SPDX-License-Identifier: MIT
// kestr(1)'s DIAGNOSTICS table against the failures the program prints:
// every kind's message stands in the table word for word, the table holds
// no other, and every kind has a remedy.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/failure.h"
#include "bbsdata/posting.h"
#include "bbsdata/system_records.h"
#include "bbsdata/user_records.h"
#include "run/job.h"
#include "run/posting_run.h"
#include "run/remedies.h"

namespace corvale {
namespace {

// What comes from the board or the job, not from the program: shown in the
// table as a placeholder.
constexpr long data_number = 987654321;
constexpr char data_text[] = "@DATA@";

// One failure of each kind, as the program throws it: its limits from the
// constants that set them, what the board or job gives as data.
std::vector<Failure> one_of_each_kind() {
    using K = FailureKind;
    const long n = data_number;
    return {
        Failure(K::job_file_name_too_long).with_text(data_text).with_numbers(job_file_name_size - 1),
        Failure(K::job_file_unopenable).with_text(data_text),
        Failure(K::job_word_too_long).with_text(data_text).with_detail(data_text).with_numbers(file_name_size - 1),
        Failure(K::names_file_unopenable).with_text(data_text),
        Failure(K::too_many_recipients).with_text(data_text).with_numbers(max_recipients),
        Failure(K::invalid_conference),
        Failure(K::message_file_unopenable).with_text(data_text),
        Failure(K::utf8_unavailable),
        Failure(K::unable_to_open, BoardFileId::users_dat),
        Failure(K::disk_read_error, BoardFileId::users_dat),
        Failure(K::disk_write_error, BoardFileId::users_dat),
        Failure(K::record_locked, BoardFileId::users_dat),
        Failure(K::not_enough_memory),
        Failure(K::path_too_long).with_text(data_text).with_numbers(board_path_size - 1),
        Failure(K::main_dir_too_long).with_numbers(SysDat2Record::main_dir.width - 1),
        Failure(K::too_many_users).with_numbers(n, most_users),
        Failure(K::too_many_conferences).with_numbers(n, most_conferences),
        Failure(K::supplement_too_long).with_numbers(n, longest_supplement),
        Failure(K::supplement_too_short).with_numbers(n, n, n),
        Failure(K::supplement_not_whole).with_numbers(n, n),
        Failure(K::header_file_full).with_numbers(most_headers),
        Failure(K::text_file_full, BoardFileId::conference_txt).with_numbers(INT32_MAX),
        Failure(K::text_file_shorter, BoardFileId::conference_txt).with_numbers(n, n),
        Failure(K::counter_behind_headers, BoardFileId::mconf).with_numbers(n, n),
        Failure(K::text_file_missing, BoardFileId::conference_txt).with_numbers(n),
        Failure(K::message_numbers_used_up).with_numbers(INT32_MAX),
    };
}

std::string replaced(std::string text, const std::string& what, const std::string& by) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// The message with its data as "%" and without the line breaks around it.
std::string common_form(const Failure& failure) {
    char message[Failure::text_size];
    std::string text = format_failure(failure, message, sizeof message);
    text = replaced(text, std::to_string(data_number), "%");
    text = replaced(text, data_text, "%");
    if (failure.file == BoardFileId::users_dat) text = replaced(text, board_file_name(failure.file), "%");
    while (!text.empty() && text.front() == '\n') text.erase(text.begin());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The table's messages: its bold lines, with placeholders as "%" and
// groff's escapes undone.
std::set<std::string> documented_messages() {
    std::ifstream page(CORVALE_SOURCE_DIR "/docs/man/kestr.1");
    std::set<std::string> messages;
    bool in_diagnostics = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH ", 0) == 0) in_diagnostics = line == ".SH DIAGNOSTICS";
        if (!in_diagnostics || line.rfind("\\fB", 0) != 0 || line.size() < 6 ||
            line.compare(line.size() - 3, 3, "\\fR") != 0)
            continue;
        line = std::regex_replace(line, std::regex(R"(\\fI[^\\]*(\\f[BR])?)"), "%");
        for (const auto& [escape, plain] :
             {std::pair{"\\fB", ""}, {"\\fR", ""}, {"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}, {"\\&", ""}})
            line = replaced(line, escape, plain);
        messages.insert(line);
    }
    return messages;
}

TEST(Diagnostics, KestrPageListsEveryMessageTheProgramEndsARunWith) {
    const std::vector<Failure> failures = one_of_each_kind();
    std::set<FailureKind> kinds;
    std::set<std::string> printed;
    for (const Failure& failure : failures) {
        kinds.insert(failure.kind);
        const std::string text = common_form(failure);
        if (!text.empty()) printed.insert(text);  // some failures print nothing on standard output
    }
    ASSERT_EQ(kinds.size(), static_cast<std::size_t>(failure_kind_count)) << "a kind is missing from the table";
    const std::set<std::string> documented = documented_messages();
    ASSERT_FALSE(documented.empty());
    for (const std::string& message : printed) EXPECT_TRUE(documented.count(message)) << "not in kestr(1): " << message;
    for (const std::string& message : documented)
        EXPECT_TRUE(printed.count(message)) << "kestr(1) holds a message the program does not print: " << message;
}

TEST(Diagnostics, EveryKindHasARemedy) {
    const Board board;
    for (const Failure& failure : one_of_each_kind())
        EXPECT_FALSE(remedy_for(failure, 1, board).empty()) << common_form(failure);
}

}  // namespace
}  // namespace corvale
