// SPDX-License-Identifier: MIT
// Support for the concurrency and fault tests: real kestr processes started
// together at one barrier, killed or limited in file size, and a check of
// what they left on the board, read with the fixture builder's own offsets.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace corvale::testing {

// How one kestr process is started.
struct KestrLaunch {
    std::string working_directory;
    std::string job_file;
    std::vector<std::pair<std::string, std::string>> environment{};  // on top of the test's own
    long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored; -1: none
};

// A started kestr; its standard output and error come through pipes, so a
// file-size limit does not cut them.
using KestrChild = ChildProcess;

struct KestrResult {
    int exit_code = -1;  // or 128 plus the signal that ended it
    std::string output;
};

// Children forked blocked on a pipe: none runs kestr until release().
class Barrier {
public:
    Barrier();
    ~Barrier();
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;
    KestrChild start(const KestrLaunch& launch);  // forked, waiting for release
    void release();                               // every waiting child execs kestr at once

private:
    int read_end_ = -1;
    int write_end_ = -1;
};

// Starts kestr at once.
KestrChild start_kestr(const KestrLaunch& launch);
// Collects the output until the child ends, and how it ended.
KestrResult wait_for_exit(const KestrChild& child);
KestrResult run_kestr(const KestrLaunch& launch);
void kill_child(const KestrChild& child);  // SIGKILL
void sleep_microseconds(long microseconds);

// The message text as kestr stores it: each line followed by a NUL.
std::string stored_text(const std::vector<std::string>& lines);
// The message file that gives those lines.
std::string message_file_text(const std::vector<std::string>& lines);

// What the board must hold after the runs.
struct ConferenceExpectation {
    int headers_before = 0;
    std::int32_t last_number_before = 0;
    int posted = 0;  // copies posted into it by the runs
};

struct BoardExpectation {
    std::map<int, ConferenceExpectation> conferences;
    // The stored text of every message, by its subject.
    std::map<std::string, std::string> text_by_subject;
    std::uint16_t message_total_before = 0;
    int sender_user = 1;  // the sender's record in USERS.DAT
    std::uint32_t messages_posted_before = 0;
    int conference_count = 0;
    int file_area_count = 0;
    // messages_for_user before and raises expected, by (user, conference).
    std::map<std::pair<int, int>, std::pair<std::int16_t, int>> messages_for_user;
};

// Every broken promise found, one line each; empty when the board is sound.
// After complete runs: unique, ascending and gapless message numbers that end
// at the conference's counter, one index entry per header at its record with
// its number and name CRCs, whole non-overlapping blocks that decode to their
// texts and fill the text file exactly, and every counter raised once per copy.
std::vector<std::string> complete_run_violations(const std::string& board_dir, const BoardExpectation& expected);

// After runs that were killed or failed: every header's block is whole and
// decodes to its text, no two headers share a number, numbers ascend in
// record order, and no header lies above the conference's counter.
std::vector<std::string> interrupted_run_violations(const std::string& board_dir, const BoardExpectation& expected);

// The conference's index holds exactly one entry per header, each matching
// its header's number and name CRCs.
std::vector<std::string> index_violations(const std::string& board_dir, int conference);

// Every file under a board directory, by its path relative to it, with its
// bytes: what the board held before a run.
using BoardSnapshot = std::map<std::string, std::vector<std::uint8_t>>;
BoardSnapshot snapshot_board(const std::string& board_dir);

// The bytes a posting may change: SYSDAT1.DAT's message_total, the
// last_message_number of each conference in expected.conferences, the
// sender's messages_posted in USERS.DAT, the messages_for_user of each
// (user, conference) in expected.messages_for_user; and bytes appended to the
// message files of those conferences, or the files created when missing.
// Every other byte of the board, and of every other file under it, must
// stand as it stood, and no other file may appear.
std::vector<std::string> changes_outside_posted_records(const BoardSnapshot& before, const std::string& board_dir,
                                                        const BoardExpectation& expected);

// A line per violation, for failure messages.
std::string joined(const std::vector<std::string>& lines);

}  // namespace corvale::testing
