// SPDX-License-Identifier: MIT
#include "stress/stress_support.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

#include "coding/lzss.h"
#include "support/run_process.h"

namespace corvale::testing {
namespace {

// What kestr adds for a person comes on standard error, apart; these tests
// read the board program's own output.
KestrChild start_at_gate(const KestrLaunch& launch, int gate, int gate_write_end) {
    // Both ways of starting kestr meet here, so a launch behaves the same with or without a
    // barrier. A gate of -1 stands for no waiting, as start_kestr passes it.
    ProcessOptions options;
    options.working_directory = launch.working_directory;
    options.environment = launch.environment;
    options.file_size_limit = launch.file_size_limit;
    options.gate = gate;
    options.gate_write_end = gate_write_end;
    const KestrChild child = start_process(KESTR_PATH, {launch.job_file}, options);
    // A failed start throws at once, so callers never get a child with a negative pid. That
    // matters for kill_child, since kill() takes a negative number as a process group or as every
    // process it may signal.
    if (child.pid < 0) throw std::runtime_error("kestr could not be started");
    return child;
}

}  // namespace

// Nothing is ever written to this pipe; the signal is its end of file, which comes only when every
// copy of the write end is closed. Forked children inherit a copy, so start passes on the write
// end as well as the read end. O_CLOEXEC keeps both ends from staying open in a program that is
// executed later.
Barrier::Barrier() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_end_ = ends[0];
    write_end_ = ends[1];
}

// Releasing first means that a test which leaves early, for instance through a failed assertion,
// does not leave children blocked on the pipe.
Barrier::~Barrier() {
    release();
    if (read_end_ >= 0) close(read_end_);
}

KestrChild Barrier::start(const KestrLaunch& launch) { return start_at_gate(launch, read_end_, write_end_); }

// Can be called more than once: the end is set to -1 after closing, so the destructor's call does
// not close a descriptor number that has since been reused. Children must be started before this,
// as a later one would find the gate already open.
void Barrier::release() {
    if (write_end_ >= 0) close(write_end_);
    write_end_ = -1;
}

KestrChild start_kestr(const KestrLaunch& launch) { return start_at_gate(launch, -1, -1); }

KestrResult wait_for_exit(const KestrChild& child) {
    ProcessResult result = wait_for_process(child);
    return {result.exit_code, std::move(result.standard_output)};
}

KestrResult run_kestr(const KestrLaunch& launch) { return wait_for_exit(start_kestr(launch)); }

// Sends the signal and returns without waiting. The caller still has to call wait_for_exit, both
// to learn how the child ended and to be sure it no longer writes before the board is read.
void kill_child(const KestrChild& child) { kill(child.pid, SIGKILL); }

// Splits the time into seconds and nanoseconds: 2,500,000 becomes 2 s and 500,000,000 ns. When a
// signal interrupts the sleep, nanosleep stores the remaining time in the same struct, so the loop
// sleeps just the rest and not the whole time again.
void sleep_microseconds(long microseconds) {
    timespec time{microseconds / 1'000'000, (microseconds % 1'000'000) * 1000};
    while (nanosleep(&time, &time) != 0 && errno == EINTR) {}
}

std::string stored_text(const std::vector<std::string>& lines) {
    std::string text;
    // The NUL is added as a character; as a string literal it would count as empty and add
    // nothing. The lines "ab" and "c" give five bytes.
    for (const std::string& line : lines) text += line + '\0';
    return text;
}

std::string message_file_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + '\n';
    return text;
}

namespace {

using layout::header_size;
using layout::index_entry_size;

// Collects at most 60 lines and drops later ones, so a badly broken board still gives a readable
// failure message. The first lines are kept, so an empty list still means that nothing was found.
struct Findings {
    std::vector<std::string> lines;
    void add(const std::string& line) {
        if (lines.size() < 60) lines.push_back(line);
    }
};

std::string where(int conference, int record) {
    return "conference " + std::to_string(conference) + " header " + std::to_string(record) + ": ";
}

// The stored text a block holds, or a reason why it holds none.
bool block_text(const std::vector<std::uint8_t>& txt, std::int32_t offset, std::string& text, std::string& reason,
                std::size_t& block_size) {
    // The text file may end in the middle of a block after a kill. The exception for that is
    // turned into a reason here, so the caller reports it against its header and goes on with the
    // next one.
    TextBlockView block;
    try {
        block = text_block_at(txt, offset);
    } catch (const std::out_of_range&) {
        reason = "block at " + std::to_string(offset) + " is not whole in the text file";
        return false;
    }
    // The size includes the block's own header, since check_blocks compares where one block ends
    // with the offset at which the next begins.
    block_size = layout::block_header_size + block.stored_length;
    if (block.coded == 0) {
        text.assign(block.data.begin(), block.data.end());
        return true;
    }
    if (block.coded != 1) {
        reason = "block at " + std::to_string(offset) + " has coded " + std::to_string(block.coded);
        return false;
    }
    // The decoder writes into a buffer of its full output room and returns how many bytes it
    // produced. Just that many are copied, or the unused rest of the buffer would make every
    // comparison with the expected text fail.
    std::vector<std::uint8_t> plain(lzss_decoder_output_room), work(lzss_decoder_work_area_size);
    const std::uint32_t length = lzss_decode(block.data.data(), block.stored_length, plain.data(), work.data());
    text.assign(plain.begin(), plain.begin() + length);
    return true;
}

struct Block {
    std::int32_t offset;
    std::size_t size;
    int record;
};

// Takes the blocks by value because it sorts them by offset, while the headers may name them in
// another order. With blocks of 24 bytes at 0 and 24, end is 48: a third block at 40 overlaps, and
// one at 60 leaves bytes 48 to 60 without a header. Such gaps count only with fill_exactly, as an
// interrupted run may leave text that no header names.
void check_blocks(int conference, std::vector<Block> blocks, std::size_t txt_size, bool fill_exactly,
                  Findings& findings) {
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.offset < b.offset; });
    std::size_t end = 0;
    for (const Block& block : blocks) {
        if (static_cast<std::size_t>(block.offset) < end)
            findings.add(where(conference, block.record) + "block at " + std::to_string(block.offset) +
                         " overlaps the block before it, which ends at " + std::to_string(end));
        else if (fill_exactly && static_cast<std::size_t>(block.offset) > end)
            findings.add(where(conference, block.record) + "bytes " + std::to_string(end) + " to " +
                         std::to_string(block.offset) + " of the text file belong to no header");
        // The maximum keeps end from moving back when a block lies within an earlier one. After
        // blocks 0 to 100 and 10 to 20, end stays 100, so a block at 50 is still reported.
        end = std::max(end, block.offset + block.size);
    }
    // Catches bytes after the last block, and also a text file with content but no blocks, where
    // end is still 0.
    if (fill_exactly && end != txt_size)
        findings.add("conference " + std::to_string(conference) + ": text file is " + std::to_string(txt_size) +
                     " bytes, its blocks end at " + std::to_string(end));
}

// Reads the files as they stand at the call, so the kestr processes must have ended. The complete
// flag adds the exact counts, the index and the filled text file; the checks on numbers and blocks
// hold either way.
void check_conference(const std::string& dir, int conference, const ConferenceExpectation& expected,
                      const BoardExpectation& board, bool complete, Findings& findings) {
    const std::vector<std::uint8_t> ptr = read_file(conference_path(dir, conference, "PTR"));
    const std::vector<std::uint8_t> idx = read_file(conference_path(dir, conference, "IDX"));
    const std::vector<std::uint8_t> txt = read_file(conference_path(dir, conference, "TXT"));
    const std::int32_t last_number = conference_last_number(read_file(mwork_path(dir, "MCONF.DAT")), conference);
    const std::string name = "conference " + std::to_string(conference) + ": ";
    // Whole headers only: a partial one at the end is left out of the loop below, and counts as a
    // finding just after complete runs.
    const int headers = static_cast<int>(ptr.size() / header_size);
    if (complete) {
        if (ptr.size() % header_size != 0) findings.add(name + "header file ends in a partial record");
        if (headers != expected.headers_before + expected.posted)
            findings.add(name + std::to_string(headers) + " headers, expected " +
                         std::to_string(expected.headers_before + expected.posted));
        if (last_number != expected.last_number_before + expected.posted)
            findings.add(name + "last_message_number " + std::to_string(last_number) + ", expected " +
                         std::to_string(expected.last_number_before + expected.posted));
        if (idx.size() != static_cast<std::size_t>(headers) * index_entry_size)
            findings.add(name + "index file of " + std::to_string(idx.size()) + " bytes for " +
                         std::to_string(headers) + " headers");
    }
    std::vector<Block> blocks;
    std::set<std::int32_t> numbers;
    std::int32_t previous = 0;
    bool gap_reported = false;
    for (int record = 1; record <= headers; ++record) {
        const HeaderView header = header_at(ptr, record);
        const std::string at = where(conference, record);
        // A repeated number is reported once, as taken twice, and not also as out of order. The
        // order check skips the first record, which has no predecessor.
        if (!numbers.insert(header.message_number).second)
            findings.add(at + "message number " + std::to_string(header.message_number) + " taken twice");
        else if (record > 1 && header.message_number <= previous)
            findings.add(at + "message number " + std::to_string(header.message_number) + " after " +
                         std::to_string(previous));
        // Updated even after a finding, so each header is compared with the one directly before
        // it. The numbers 5, 9, 6, 7 give one finding, for 6.
        previous = header.message_number;
        if (header.message_number > last_number)
            findings.add(at + "message number " + std::to_string(header.message_number) +
                         " above last_message_number " + std::to_string(last_number));
        // With 2 headers and last number 17 before the runs, record 3 is due 18 and record 4 is
        // due 19. One missing number shifts all those after it, so only the first mismatch is
        // reported.
        const std::int32_t due = expected.last_number_before + (record - expected.headers_before);
        if (complete && record > expected.headers_before && header.message_number != due && !gap_reported) {
            findings.add(at + "message number " + std::to_string(header.message_number) + ", expected " +
                         std::to_string(due) + " (numbers are not consecutive from here)");
            gap_reported = true;
        }
        std::string text, reason;
        std::size_t size = 0;
        if (!block_text(txt, header.text_offset, text, reason, size)) {
            findings.add(at + reason);
        } else {
            // Only blocks that could be read are collected. After a complete run, a block that
            // could not be read may therefore show up a second time, as a gap in check_blocks.
            blocks.push_back({header.text_offset, size, record});
            // The subject is the key to the expected text, so every subject on the board, the
            // fixture's own messages included, must be in text_by_subject.
            const auto known = board.text_by_subject.find(header.subject);
            if (known == board.text_by_subject.end())
                findings.add(at + "unknown subject \"" + header.subject + "\"");
            else if (text != known->second)
                findings.add(at + "block at " + std::to_string(header.text_offset) + " does not hold its text");
        }
        // Reads an entry only if it lies wholly in the index file. A file that is too short has
        // already been reported by its size above.
        if (complete && idx.size() >= static_cast<std::size_t>(record) * index_entry_size) {
            const IndexView entry = index_at(idx, record);
            if (entry.message_number != header.message_number || entry.from_crc != fixture_crc32(header.from_name) ||
                entry.to_crc != fixture_crc32(header.to_name))
                findings.add(at + "index entry does not match its header");
        }
    }
    check_blocks(conference, blocks, txt.size(), complete, findings);
}

void check_counters(const std::string& dir, const BoardExpectation& expected, Findings& findings) {
    int posted = 0;
    for (const auto& [conference, c] : expected.conferences) posted += c.posted;
    const std::uint16_t total = sysdat1_message_total(read_file(dir + "/SYSDAT1.DAT"));
    // The total is a 16-bit field, so the expected value is cut to 16 bits as well: 65535 before
    // and 2 posted gives 1.
    if (total != static_cast<std::uint16_t>(expected.message_total_before + posted))
        findings.add("message_total " + std::to_string(total) + ", expected " +
                     std::to_string(static_cast<std::uint16_t>(expected.message_total_before + posted)));
    const std::uint32_t sender = user_messages_posted(read_file(mwork_path(dir, "USERS.DAT")), expected.sender_user);
    if (sender != expected.messages_posted_before + static_cast<std::uint32_t>(posted))
        findings.add("sender's messages_posted " + std::to_string(sender) + ", expected " +
                     std::to_string(expected.messages_posted_before + static_cast<std::uint32_t>(posted)));
    const std::vector<std::uint8_t> sup = read_file(mwork_path(dir, "USERS.SUP"));
    for (const auto& [key, counts] : expected.messages_for_user) {
        // The conference and file area counts are needed to find the user's place in the
        // supplement, so they must match the board that was built, or another field would be read.
        const std::int16_t now =
            user_messages_for(sup, key.first, key.second, expected.conference_count, expected.file_area_count);
        const int due = counts.first + counts.second;
        if (now != due)
            findings.add("user " + std::to_string(key.first) + " conference " + std::to_string(key.second) +
                         ": messages_for_user " + std::to_string(now) + ", expected " + std::to_string(due));
    }
}

// Where posting's fields lie, as the fixture builder writes them.
using layout::conference_entry_size;
using layout::conference_record_size;
using layout::file_area_entry_size;
using layout::last_message_number_at;
using layout::message_total_at;
using layout::messages_for_user_at;
using layout::messages_posted_at;
using layout::user_record_size;

// Covers start up to, but not including, start plus length: start 10 and length 4 means bytes 10
// to 13.
struct ByteRange {
    std::size_t start;
    std::size_t length;
};

// The fields posting may rewrite in each file, by path under the board.
std::map<std::string, std::vector<ByteRange>> posted_fields(const BoardExpectation& expected) {
    // The keys must be spelled as snapshot_board spells its relative paths. A key that matched no
    // file would permit nothing, and each change in that file would be reported.
    std::map<std::string, std::vector<ByteRange>> fields;
    fields["SYSDAT1.DAT"].push_back({message_total_at, 2});
    for (const auto& [conference, c] : expected.conferences)
        fields["MWORK/MCONF.DAT"].push_back(
            {static_cast<std::size_t>(conference - 1) * conference_record_size + last_message_number_at, 4});
    fields["MWORK/USERS.DAT"].push_back(
        {static_cast<std::size_t>(expected.sender_user - 1) * user_record_size + messages_posted_at, 4});
    // One user's supplement holds an entry for each conference, then one for each file area. With
    // two conferences, the field of user 2 in conference 1 lies one whole supplement from the
    // start of the file, plus messages_for_user_at.
    const std::size_t supplement_size = static_cast<std::size_t>(expected.conference_count) * conference_entry_size +
                                        static_cast<std::size_t>(expected.file_area_count) * file_area_entry_size;
    for (const auto& [key, counts] : expected.messages_for_user)
        fields["MWORK/USERS.SUP"].push_back({static_cast<std::size_t>(key.first - 1) * supplement_size +
                                                 static_cast<std::size_t>(key.second - 1) * conference_entry_size +
                                                 messages_for_user_at,
                                             2});
    return fields;
}

std::set<std::string> appendable_files(const BoardExpectation& expected) {
    std::set<std::string> files;
    for (const auto& [conference, c] : expected.conferences)
        for (const char* extension : {"PTR", "IDX", "TXT"}) {
            char name[32];
            // Conference 1 gives MWORK/M0001.PTR and its two companions. The number is padded to
            // four digits but not cut, and even the longest int fits in the 32 bytes.
            std::snprintf(name, sizeof name, "MWORK/M%04d.%s", conference, extension);
            files.insert(name);
        }
    return files;
}

bool inside(const std::vector<ByteRange>& ranges, std::size_t at) {
    for (const ByteRange& range : ranges)
        if (at >= range.start && at < range.start + range.length) return true;
    return false;
}

void compare_file(const std::string& name, const std::vector<std::uint8_t>& before,
                  const std::vector<std::uint8_t>& now, bool may_grow, const std::vector<ByteRange>& fields,
                  Findings& findings) {
    // A shorter file is a finding even where growth is allowed, since posting may add to the
    // message files but not take from them.
    if (now.size() < before.size() || (now.size() > before.size() && !may_grow)) {
        findings.add(name + " was " + std::to_string(before.size()) + " bytes and is " + std::to_string(now.size()));
        return;
    }
    // Compares just the bytes that were there before; appended ones are left to the conference
    // checks. The message files have no fields listed, so their earlier bytes must all be
    // unchanged. The first difference ends the comparison, which keeps one shifted file from
    // filling the findings.
    for (std::size_t at = 0; at < before.size(); ++at) {
        if (before[at] != now[at] && !inside(fields, at)) {
            findings.add(name + ": byte " + std::to_string(at) + " changed outside the records posting writes");
            return;
        }
    }
}

}  // namespace

BoardSnapshot snapshot_board(const std::string& board_dir) {
    namespace fs = std::filesystem;
    BoardSnapshot snapshot;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(board_dir)) {
        // Directories are not recorded, so a new empty directory would not count as a change.
        if (!entry.is_regular_file()) continue;
        snapshot[fs::relative(entry.path(), board_dir).string()] = read_file(entry.path().string());
    }
    return snapshot;
}

std::vector<std::string> changes_outside_posted_records(const BoardSnapshot& before, const std::string& board_dir,
                                                        const BoardExpectation& expected) {
    // The board is read again here, so the caller must take the earlier snapshot before the run
    // and call this after the last process has ended.
    const BoardSnapshot now = snapshot_board(board_dir);
    const std::map<std::string, std::vector<ByteRange>> fields = posted_fields(expected);
    const std::set<std::string> appendable = appendable_files(expected);
    Findings findings;
    for (const auto& [name, bytes] : before) {
        const auto found = now.find(name);
        if (found == now.end()) {
            findings.add(name + " is gone");
            continue;
        }
        const auto file_fields = fields.find(name);
        compare_file(name, bytes, found->second, appendable.count(name) > 0,
                     file_fields != fields.end() ? file_fields->second : std::vector<ByteRange>{}, findings);
    }
    // The second pass goes through the new snapshot, because the loop above sees only files that
    // existed before. A message file of an expected conference may be new.
    for (const auto& [name, bytes] : now)
        if (before.count(name) == 0 && appendable.count(name) == 0) findings.add(name + " appeared");
    return findings.lines;
}

std::vector<std::string> complete_run_violations(const std::string& board_dir, const BoardExpectation& expected) {
    Findings findings;
    // All conferences and the counters share one list of findings, so after 60 lines about the
    // conferences the counters add nothing to it.
    for (const auto& [conference, c] : expected.conferences)
        check_conference(board_dir, conference, c, expected, true, findings);
    check_counters(board_dir, expected, findings);
    return findings.lines;
}

std::vector<std::string> interrupted_run_violations(const std::string& board_dir, const BoardExpectation& expected) {
    Findings findings;
    // The counters are left out, because a kill between two writes can leave a header posted while
    // the sender's or recipient's count is not yet raised.
    for (const auto& [conference, c] : expected.conferences)
        check_conference(board_dir, conference, c, expected, false, findings);
    return findings.lines;
}

std::vector<std::string> index_violations(const std::string& board_dir, int conference) {
    const std::vector<std::uint8_t> ptr = read_file(conference_path(board_dir, conference, "PTR"));
    const std::vector<std::uint8_t> idx = read_file(conference_path(board_dir, conference, "IDX"));
    Findings findings;
    const std::size_t headers = ptr.size() / header_size;
    if (idx.size() != headers * index_entry_size)
        findings.add("index file of " + std::to_string(idx.size()) + " bytes for " + std::to_string(headers) +
                     " headers");
    // Stops at the shorter of the two files, so entries that are missing are reported once by the
    // size above and are not read. It needs no expectation, which lets it follow runs whose number
    // of posted copies is unknown.
    for (std::size_t record = 1; record <= headers && record * index_entry_size <= idx.size(); ++record) {
        const HeaderView header = header_at(ptr, static_cast<int>(record));
        const IndexView entry = index_at(idx, static_cast<int>(record));
        if (entry.message_number != header.message_number || entry.from_crc != fixture_crc32(header.from_name) ||
            entry.to_crc != fixture_crc32(header.to_name))
            findings.add(where(conference, static_cast<int>(record)) + "index entry does not match its header");
    }
    return findings.lines;
}

}  // namespace corvale::testing
