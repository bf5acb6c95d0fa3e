// SPDX-License-Identifier: MIT
// The fault sweep's board: a fixture with a job of three copies into a
// conference that has no message files yet (the first copy creates them),
// what a run leaves on it read back with the fixture builder's own offsets,
// and the checks that hold after every run, faulted or clean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stress/stress_support.h"

namespace corvale::testing::sweep {

inline constexpr int job_conference = 2;
inline constexpr int copies_per_job = 3;
inline constexpr char job_subject[] = "Swept";
inline constexpr char fixed_clock[] = "2001-03-05 10:20:30";

// The recipients as the headers name them, in the job's order.
extern const std::vector<std::string> recipients;

// Writes the board and its job (JOB.CFG, NAMES.TXT, MSG.TXT) into dir.
void write_sweep_board(const std::string& dir);

// What the checks of the byte snapshot and of the blocks' texts expect.
BoardExpectation sweep_expectation();

// The counters a posting raises.
struct Counters {
    std::int32_t last_message_number = 0;  // of the job's conference
    std::uint16_t message_total = 0;
    std::uint32_t messages_posted = 0;                    // the sender's
    std::int16_t messages_for_user[copies_per_job] = {};  // each recipient's, in the job's conference
    bool operator==(const Counters&) const = default;
};
Counters read_counters(const std::string& dir);
std::string describe(const Counters& counters);

// The counters after the copy (from 0, in the job's order) raised the first
// `raises` of its three user and system counters, in the order posting
// raises them: the sender's messages_posted, the recipient's
// messages_for_user, the message_total. The conference's
// last_message_number is raised apart, before the header is written.
Counters raised(Counters counters, int copy, int raises);
// After whole copies first_copy .. first_copy + count - 1, each with its
// conference number too.
Counters after_copies(Counters counters, int first_copy, int count);

// The job's conference as it stands.
struct Messages {
    std::vector<HeaderView> headers;  // its whole records
    std::size_t header_bytes = 0;
    std::size_t index_bytes = 0;
    std::size_t text_bytes = 0;
};
Messages read_messages(const std::string& dir);

// Header records first .. first + count - 1 (from 0) are the job's copies
// first_copy onwards, in order, from the sender, under the job's subject,
// numbered on from first_number.
void check_copies(const Messages& messages, std::size_t first, int first_copy, int count, std::int32_t first_number,
                  std::vector<std::string>& findings);

// The index entries that exist match their headers, and number at least
// headers - missing_allowed: a run stopped between a header and its entry
// leaves the entry for the next posting to rebuild.
void check_index(const std::string& dir, const Messages& messages, std::size_t missing_allowed,
                 std::vector<std::string>& findings);

}  // namespace corvale::testing::sweep
