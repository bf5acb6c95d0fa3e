// SPDX-License-Identifier: MIT
#include "sweep/sweep_board.h"

#include <stdexcept>

namespace corvale::testing::sweep {
namespace {

using layout::header_size;
using layout::index_entry_size;
// The fixture is built with these two counts and read_counters passes them again to find a user's
// figures in USERS.SUP, so both sides must use the same values.
constexpr int conference_count = 3;
constexpr int file_area_count = 2;
// The place of "Sysop" in write_sweep_board's user list, counted from 1; check_copies expects that
// name as every copy's sender.
constexpr int sender_user = 1;
// The users the copies go to, in the job's order.
constexpr int recipient_users[copies_per_job] = {2, 3, 4};

// Packs well: the copies' blocks are packed text.
const std::vector<std::string> message_lines(40, "The board will be down on Sunday for the new drive.");

}  // namespace

// Entry i goes with recipient_users[i]: copy 0 is for "John Smith", user 2. Headers are compared
// with these exact spellings.
const std::vector<std::string> recipients = {"John Smith", "Jane Doe", "Mary Major"};

// The job's conference is given a counter of 40 but no messages, so record and message numbers
// differ: the first copy is record 1 and message 41.
void write_sweep_board(const std::string& dir) {
    BoardSpec spec;
    spec.message_total = 900;
    spec.conferences.resize(conference_count);
    spec.conferences[0].last_message_number = 17;
    spec.conferences[0].messages = {FixtureMessage{16}, FixtureMessage{17}};
    spec.conferences[job_conference - 1].last_message_number = 40;
    spec.file_area_count = file_area_count;
    // The order fixes the user numbers that sender_user and recipient_users rely on; moving an
    // entry means changing those too.
    spec.users = {{"Sysop", "", 10, {}},
                  {"John Smith", "", 3, {4, 5}},
                  {"Jane Doe", "", 0, {}},
                  {"Mary Major", "", 1, {0, 7, 2}}};
    build_board(dir, spec);
    write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(job_conference), job_subject);
    // The case differs from the user list on purpose of the check: a header passes only with the
    // spelling in recipients, not the one typed here.
    write_names(dir + "/NAMES.TXT", {"john smith", "JANE DOE", "mary major"});
    write_text(dir + "/MSG.TXT", message_file_text(message_lines));
}

// Built from the same constants as the board, so the two can't drift apart. The three copies share
// one subject and so one expected text.
BoardExpectation sweep_expectation() {
    BoardExpectation expected;
    expected.conferences[job_conference] = {};
    expected.text_by_subject[job_subject] = stored_text(message_lines);
    expected.sender_user = sender_user;
    expected.conference_count = conference_count;
    expected.file_area_count = file_area_count;
    for (int user : recipient_users) expected.messages_for_user[{user, job_conference}] = {0, 0};
    return expected;
}

// The figures come from four separate files, so they belong together only when no run is writing
// to the board.
Counters read_counters(const std::string& dir) {
    Counters counters;
    counters.last_message_number = conference_last_number(read_file(mwork_path(dir, "MCONF.DAT")), job_conference);
    counters.message_total = sysdat1_message_total(read_file(dir + "/SYSDAT1.DAT"));
    counters.messages_posted = user_messages_posted(read_file(mwork_path(dir, "USERS.DAT")), sender_user);
    const std::vector<std::uint8_t> sup = read_file(mwork_path(dir, "USERS.SUP"));
    // Slots follow the copy, not the user number: slot 0 holds user 2's count.
    for (int copy = 0; copy < copies_per_job; ++copy)
        counters.messages_for_user[copy] =
            user_messages_for(sup, recipient_users[copy], job_conference, conference_count, file_area_count);
    return counters;
}

std::string describe(const Counters& c) {
    return "last_message_number " + std::to_string(c.last_message_number) + ", message_total " +
           std::to_string(c.message_total) + ", messages_posted " + std::to_string(c.messages_posted) +
           ", messages_for_user " + std::to_string(c.messages_for_user[0]) + "/" +
           std::to_string(c.messages_for_user[1]) + "/" + std::to_string(c.messages_for_user[2]);
}

// The raises are cumulative and in a fixed order, so each value of raises is a state a stopped run
// may leave: 2 gives the first two raised and message_total not yet. last_message_number is left
// to the caller, since counters_fit raises it before any of these.
Counters raised(Counters counters, int copy, int raises) {
    if (raises >= 1) ++counters.messages_posted;
    if (raises >= 2) ++counters.messages_for_user[copy];
    if (raises >= 3) ++counters.message_total;
    return counters;
}

// From number 40, total 900 and 10 posted, three copies give 43, 903 and 13, with each recipient's
// count one up. A count of 0 changes nothing.
Counters after_copies(Counters counters, int first_copy, int count) {
    for (int copy = first_copy; copy < first_copy + count; ++copy) {
        counters = raised(counters, copy, 3);
        ++counters.last_message_number;
    }
    return counters;
}

Messages read_messages(const std::string& dir) {
    Messages messages;
    const std::vector<std::uint8_t> ptr = read_file(conference_path(dir, job_conference, "PTR"));
    messages.header_bytes = ptr.size();
    // Records count from 1 and only whole ones are taken; a partial header at the end shows only
    // as header_bytes exceeding the whole headers' size.
    for (std::size_t record = 1; record * header_size <= ptr.size(); ++record)
        messages.headers.push_back(header_at(ptr, static_cast<int>(record)));
    messages.index_bytes = read_file(conference_path(dir, job_conference, "IDX")).size();
    messages.text_bytes = read_file(conference_path(dir, job_conference, "TXT")).size();
    return messages;
}

void check_copies(const Messages& messages, std::size_t first, int first_copy, int count, std::int32_t first_number,
                  std::vector<std::string>& findings) {
    for (int i = 0; i < count; ++i) {
        const std::size_t record = first + static_cast<std::size_t>(i);
        const std::string at = "header " + std::to_string(record + 1) + ": ";
        if (record >= messages.headers.size()) {
            findings.push_back(at + "missing (the copy to " + recipients[static_cast<std::size_t>(first_copy + i)] +
                               ")");
            // Records past this one are missing too, so one finding is enough.
            return;
        }
        const HeaderView& header = messages.headers[record];
        const std::string& to = recipients[static_cast<std::size_t>(first_copy + i)];
        if (header.to_name != to || header.from_name != "Sysop" || header.subject != job_subject)
            findings.push_back(at + "\"" + header.from_name + "\" to \"" + header.to_name + "\", \"" + header.subject +
                               "\"; expected the copy to " + to);
        if (header.message_number != first_number + i)
            findings.push_back(at + "message number " + std::to_string(header.message_number) + ", expected " +
                               std::to_string(first_number + i));
    }
}

// missing_allowed lets a run stopped between a header and its index entry pass.
void check_index(const std::string& dir, const Messages& messages, std::size_t missing_allowed,
                 std::vector<std::string>& findings) {
    const std::vector<std::uint8_t> idx = read_file(conference_path(dir, job_conference, "IDX"));
    const std::size_t headers = messages.headers.size();
    const std::size_t entries = idx.size() / index_entry_size;
    if (idx.size() % index_entry_size != 0) findings.push_back("the index ends in a partial entry");
    // With 3 headers and 1 allowed missing, 2 or 3 entries pass. Adding to entries avoids
    // subtracting below zero in an unsigned type when there are no headers.
    if (entries > headers || entries + missing_allowed < headers)
        findings.push_back("the index holds " + std::to_string(entries) + " entries for " + std::to_string(headers) +
                           " headers");
    // Bounded by both counts, so surplus entries are never matched against headers that don't
    // exist.
    for (std::size_t n = 1; n <= entries && n <= headers; ++n) {
        const IndexView entry = index_at(idx, static_cast<int>(n));
        const HeaderView& header = messages.headers[n - 1];
        if (entry.message_number != header.message_number || entry.from_crc != fixture_crc32(header.from_name) ||
            entry.to_crc != fixture_crc32(header.to_name))
            findings.push_back("index entry " + std::to_string(n) + " does not match its header");
        // Numbers must rise strictly; a repeated one is a finding as well.
        if (n > 1 && entry.message_number <= index_at(idx, static_cast<int>(n - 1)).message_number)
            findings.push_back("index entry " + std::to_string(n) + " is out of order");
    }
}

}  // namespace corvale::testing::sweep
