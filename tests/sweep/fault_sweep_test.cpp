// SPDX-License-Identifier: MIT
// The fault sweep: one job of three copies, run once for every system call
// it makes through the platform's table with that call failed (run N fails
// the N-th call a kind of fault applies to, for N from 1 until a run makes
// fewer than N such calls), for each kind of fault, once or from then on.
// After every run the board is checked, then a clean run of the same job is
// made and the board checked again. A faulted run either completes, with
// exit code 0 and exactly the job's copies, or ends with its message, exit
// code 1 and standard error naming the copies posted; killed, it leaves
// what it had written sound. An interrupted call is no failure at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"
#include "sweep/sweep_board.h"

namespace corvale::testing::sweep {
namespace {

namespace fs = std::filesystem;
using Findings = std::vector<std::string>;

constexpr int killed = 128 + 9;

struct FaultForm {
    const char* kind;  // as CORVALE_TEST_FAIL_HOW takes it
    bool persistent;
};

void PrintTo(const FaultForm& form, std::ostream* out) {
    *out << form.kind << (form.persistent ? " from then on" : " once");
}

// A kill is the same once or from then on.
const FaultForm fault_forms[] = {
    {"eio", false},   {"eio", true},     {"enospc", false}, {"enospc", true},  {"eintr", false},
    {"eintr", true},  {"enolck", false}, {"enolck", true},  {"eacces", false}, {"eacces", true},
    {"short", false}, {"short", true},   {"kill", false},
};

// What kestr-test's CORVALE_TEST_COUNT_CALLS wrote at the run's end.
struct CallReport {
    bool written = false;
    std::map<std::string, long> counts;  // by kind, and "calls", "faults"
    std::string failed;                  // the entry of the call made to fail
};

CallReport read_call_report(const std::string& path) {
    CallReport report;
    std::ifstream in(path);
    std::string name, value;
    while (in >> name >> value) {
        report.written = true;
        if (name == "failed")
            report.failed = value;
        else
            report.counts[name] = std::stol(value);
    }
    return report;
}

// kestr-test runs the job in the board's directory, its clock fixed and its
// retries' waits over at once (a refusal that lasts still takes its whole
// count of attempts).
ProcessResult run_job(const std::string& board_dir, std::vector<std::pair<std::string, std::string>> environment) {
    environment.emplace_back("CORVALE_TEST_CLOCK", fixed_clock);
    environment.emplace_back("CORVALE_TEST_INSTANT_WAITS", "1");
    ProcessOptions options;
    options.working_directory = board_dir;
    options.environment = std::move(environment);
    return run_process(KESTR_PATH, {"JOB.CFG"}, options);
}

// A board and the report of the run on it, in a directory of their own.
// Every workspace's board lies at the same depth, so that the look-ups of
// its paths make the same calls.
class Workspace {
public:
    std::string board() const { return root_.file("BOARD"); }
    std::string report() const { return root_.file("calls.txt"); }
    void fresh_board() const {
        fs::remove_all(board());
        fs::remove(report());
        write_sweep_board(board());
    }

private:
    TempDir root_;
};

// The board files a posting touches, without SYSDAT2.DAT, which names the
// workspace's own directory.
BoardSnapshot posted_files(const std::string& board_dir) {
    BoardSnapshot files = snapshot_board(board_dir);
    files.erase("SYSDAT2.DAT");
    return files;
}

// A clean run of the job on a fresh board: its output, its count of the calls
// of each kind, and the board it leaves.
struct Reference {
    std::string output;
    CallReport calls;
    Counters start;
    BoardSnapshot board;
};

Reference clean_reference() {
    Workspace workspace;
    workspace.fresh_board();
    Reference reference;
    reference.start = read_counters(workspace.board());
    const ProcessResult result = run_job(workspace.board(), {{"CORVALE_TEST_COUNT_CALLS", workspace.report()}});
    if (result.exit_code != 0) throw std::runtime_error("the clean run failed:\n" + result.standard_output);
    reference.output = result.standard_output;
    reference.calls = read_call_report(workspace.report());
    reference.board = posted_files(workspace.board());
    return reference;
}

// Standard output cut where the reference's parts end (the banner, the job
// summary, each copy's line): the copies it reports sent, and what follows
// them, the failure's message.
struct OutputParts {
    bool follows_reference = false;
    int copies_sent = 0;
    std::string message;
};

OutputParts split_output(const std::string& output, const std::string& reference) {
    std::vector<std::size_t> ends = {0, reference.find("\n Message: ")};  // nothing yet, the banner
    const std::string sent = "\nMessage Send to ";
    for (std::size_t at = reference.find(sent); at != std::string::npos; at = reference.find(sent, at + 1)) {
        if (ends.size() == 2) ends.push_back(at);  // the summary's end
        ends.push_back(reference.find('\n', at + 1) + 1);
    }
    OutputParts parts;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::size_t end = ends[i];
        if (end == std::string::npos || end > output.size() || output.compare(0, end, reference, 0, end) != 0) break;
        parts.follows_reference = true;
        parts.copies_sent = std::max(0, static_cast<int>(i) - 2);
        parts.message = output.substr(end);
    }
    return parts;
}

std::string trimmed(std::string text) {
    while (!text.empty() && text.front() == '\n') text.erase(text.begin());
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// What one faulted run and the clean run after it showed.
struct RunRecord {
    long n = 0;
    std::string failed;   // the entry of the failed call
    std::string outcome;  // "completed", "killed", or the failure's message
    bool unlike_clean_board = false;
    bool unlocked = false;  // the run found no region locks, and posted without them
    Findings findings;
};

void add_all(Findings& to, const std::vector<std::string>& from, const std::string& prefix) {
    for (const std::string& line : from) to.push_back(prefix + line);
}

// Every counter stands at its start plus the raises of the copies before the
// one in hand (each whole) and of the one in hand (a first part of its
// raises, once its header is written; else at most its conference number).
bool counters_fit(const Counters& now, const Counters& start, int headers, std::optional<bool> in_hand_header) {
    if (in_hand_header.value_or(true) && headers >= 1) {
        Counters before = after_copies(start, 0, headers - 1);
        ++before.last_message_number;
        for (int raises = 0; raises <= 3; ++raises)
            if (raised(before, headers - 1, raises) == now) return true;
    }
    if (!in_hand_header.value_or(false)) {
        Counters whole = after_copies(start, 0, headers);
        if (whole == now) return true;
        ++whole.last_message_number;
        if (headers < copies_per_job && whole == now) return true;
    }
    return false;
}

// What holds after any run: the headers of the copies it posted, in order
// and numbered on from the conference's start; every header's block whole
// and holding its own text; no byte outside the posted records changed.
void check_posted_copies(const std::string& dir, const BoardSnapshot& before, const Reference& reference,
                         const Messages& messages, int copies, Findings& findings) {
    if (messages.headers.size() != static_cast<std::size_t>(copies))
        findings.push_back("the conference holds " + std::to_string(messages.headers.size()) + " headers, expected " +
                           std::to_string(copies));
    check_copies(messages, 0, 0, std::min<int>(copies, static_cast<int>(messages.headers.size())),
                 reference.start.last_message_number + 1, findings);
    add_all(findings, interrupted_run_violations(dir, sweep_expectation()), "");
    add_all(findings, changes_outside_posted_records(before, dir, sweep_expectation()), "");
}

void check_completed(const std::string& dir, const BoardSnapshot& before, const Reference& reference,
                     const ProcessResult& result, RunRecord& record) {
    record.outcome = "completed";
    if (result.standard_output != reference.output)
        record.findings.push_back("exit 0 with other output than a clean run's:\n" + result.standard_output);
    const Messages messages = read_messages(dir);
    check_posted_copies(dir, before, reference, messages, copies_per_job, record.findings);
    check_index(dir, messages, 0, record.findings);
    if (messages.header_bytes != messages.headers.size() * layout::header_size)
        record.findings.push_back("a partial header");
    const Counters now = read_counters(dir);
    const Counters due = after_copies(reference.start, 0, copies_per_job);
    if (!(now == due)) record.findings.push_back("exit 0 with counters " + describe(now) + "; due " + describe(due));
    record.unlike_clean_board = posted_files(dir) != reference.board;
    record.unlocked = result.standard_error.find("takes no byte-range locks") != std::string::npos;
}

// Standard error's account of a stopped run: how many copies it posted
// before the one in hand, with their numbers, and whether that one's header
// was written.
struct StopAccount {
    bool posting_began = false;
    int stopped_at = 0;
    int posted_before = 0;
    std::string posted_line;  // its "kestr: posted: NAME (message N)" lines
    std::optional<std::int32_t> in_hand_number;
};

StopAccount read_stop_account(const std::string& error) {
    StopAccount account;
    static const std::regex stopped(R"(kestr: the run stopped at recipient (\d+) of 3[:; ])");
    static const std::regex posted(R"(kestr: posted: [^\n]*)");
    static const std::regex in_hand_posted(
        R"('s copy, message (-?\d+), is posted, but (not all of its counters|its index entry and counters))");
    std::smatch match;
    if (std::regex_search(error, match, stopped)) {
        account.posting_began = true;
        account.stopped_at = std::stoi(match[1]);
    }
    int posted_lines = 0;
    for (auto line = std::sregex_iterator(error.begin(), error.end(), posted); line != std::sregex_iterator(); ++line) {
        account.posted_line += line->str() + "\n";
        ++posted_lines;
    }
    if (std::regex_search(error, match, in_hand_posted)) account.in_hand_number = std::stoi(match[1]);
    account.posted_before = posted_lines - (account.in_hand_number ? 1 : 0);
    return account;
}

void check_stopped(const std::string& dir, const BoardSnapshot& before, const Reference& reference,
                   const ProcessResult& result, RunRecord& record) {
    const OutputParts output = split_output(result.standard_output, reference.output);
    record.outcome = trimmed(output.message);
    if (!output.follows_reference || record.outcome.empty())
        record.findings.push_back("exit 1 without a message after the run's own output:\n" + result.standard_output);
    const StopAccount account = read_stop_account(result.standard_error);
    const Messages messages = read_messages(dir);
    if (!account.posting_began) {
        if (output.copies_sent != 0 || snapshot_board(dir) != before)
            record.findings.push_back("stopped with no account of the copies posted, and the board changed");
        return;
    }
    const int posted = account.posted_before + (account.in_hand_number ? 1 : 0);
    if (account.posted_before != output.copies_sent || account.stopped_at != output.copies_sent + 1)
        record.findings.push_back("standard error says \"" + account.posted_line + "\" after " +
                                  std::to_string(output.copies_sent) + " copies were sent");
    for (int copy = 0; copy < account.posted_before; ++copy) {
        const std::string named = recipients[static_cast<std::size_t>(copy)] + " (message " +
                                  std::to_string(reference.start.last_message_number + 1 + copy) + ")";
        if (account.posted_line.find(named) == std::string::npos)
            record.findings.push_back("standard error does not name " + named + ": " + account.posted_line);
    }
    if (account.in_hand_number && *account.in_hand_number != reference.start.last_message_number + posted)
        record.findings.push_back("the copy in hand is said to be message " + std::to_string(*account.in_hand_number));
    check_posted_copies(dir, before, reference, messages, posted, record.findings);
    check_index(dir, messages, account.in_hand_number ? 1 : 0, record.findings);
    const Counters now = read_counters(dir);
    if (!counters_fit(now, reference.start, posted, account.in_hand_number.has_value()))
        record.findings.push_back("counters " + describe(now) + " after " + std::to_string(posted) +
                                  " copies posted, the last " + (account.in_hand_number ? "in hand" : "whole"));
}

void check_killed(const std::string& dir, const BoardSnapshot& before, const Reference& reference,
                  const ProcessResult& result, RunRecord& record) {
    record.outcome = "killed";
    const OutputParts output = split_output(result.standard_output, reference.output);
    if (!output.follows_reference || !output.message.empty())
        record.findings.push_back("killed after output unlike a clean run's:\n" + result.standard_output);
    const Messages messages = read_messages(dir);
    const int posted = static_cast<int>(messages.headers.size());
    if (posted < output.copies_sent) record.findings.push_back("a copy reported sent has no header");
    check_posted_copies(dir, before, reference, messages, posted, record.findings);
    check_index(dir, messages, 1, record.findings);
    const Counters now = read_counters(dir);
    if (!counters_fit(now, reference.start, posted, std::nullopt))
        record.findings.push_back("counters " + describe(now) + " after " + std::to_string(posted) + " headers");
}

// The clean run after a faulted one posts the job's three copies whole over
// what that run left: numbered on from the conference's counter, their
// blocks one after another at the text file's end, the index complete and
// every counter raised once more per copy. A copy whose index entry the
// faulted run did not write was cut before its counters too: the clean run
// writes the entry and raises them.
void check_clean_rerun(const std::string& dir, const BoardSnapshot& before, const Reference& reference,
                       RunRecord& record) {
    const Messages faulted = read_messages(dir);
    const Counters faulted_counters = read_counters(dir);
    const ProcessResult result = run_job(dir, {});
    const std::string prefix = "the clean run after it: ";
    if (result.exit_code != 0 || result.standard_output != reference.output) {
        record.findings.push_back(prefix + "exit " + std::to_string(result.exit_code) + ":\n" + result.standard_output +
                                  result.standard_error);
        return;
    }
    const Messages now = read_messages(dir);
    const std::size_t whole_before = faulted.headers.size();
    Findings found;
    if (now.header_bytes != (whole_before + copies_per_job) * layout::header_size)
        found.push_back("the header file is " + std::to_string(now.header_bytes) + " bytes");
    check_copies(now, whole_before, 0, copies_per_job, faulted_counters.last_message_number + 1, found);
    check_index(dir, now, 0, found);
    const std::vector<std::uint8_t> txt = read_file(conference_path(dir, job_conference, "TXT"));
    std::size_t block_at = faulted.text_bytes;
    for (std::size_t record_index = whole_before; record_index < now.headers.size(); ++record_index) {
        if (now.headers[record_index].text_offset != static_cast<std::int32_t>(block_at)) {
            found.push_back("header " + std::to_string(record_index + 1) + "'s block is not at the text file's end");
            break;
        }
        block_at += layout::block_header_size + text_block_at(txt, static_cast<std::int32_t>(block_at)).stored_length;
    }
    if (block_at != txt.size()) found.push_back("the text file does not end with the new blocks");
    const Counters counters = read_counters(dir);
    Counters due = faulted_counters;
    for (std::size_t n = faulted.index_bytes / layout::index_entry_size; n < whole_before; ++n) {
        const auto copy = std::find(recipients.begin(), recipients.end(), faulted.headers[n].to_name);
        if (copy != recipients.end()) due = raised(due, static_cast<int>(copy - recipients.begin()), 3);
    }
    due = after_copies(due, 0, copies_per_job);
    if (!(counters == due)) found.push_back("counters " + describe(counters) + "; due " + describe(due));
    add_all(found, interrupted_run_violations(dir, sweep_expectation()), "");
    add_all(found, changes_outside_posted_records(before, dir, sweep_expectation()), "");
    add_all(record.findings, found, prefix);
}

// Run n of a sweep: the n-th call of the kind failed on a fresh board, the
// outcome checked, then a clean run over what it left.
RunRecord sweep_run(const Workspace& workspace, const FaultForm& form, long n, const Reference& reference) {
    RunRecord record;
    record.n = n;
    workspace.fresh_board();
    const std::string dir = workspace.board();
    const BoardSnapshot before = snapshot_board(dir);
    std::vector<std::pair<std::string, std::string>> environment = {{"CORVALE_TEST_FAIL_CALL", std::to_string(n)},
                                                                    {"CORVALE_TEST_FAIL_HOW", form.kind},
                                                                    {"CORVALE_TEST_COUNT_CALLS", workspace.report()}};
    if (form.persistent) environment.emplace_back("CORVALE_TEST_FAIL_PERSIST", "1");
    const ProcessResult result = run_job(dir, environment);
    const CallReport calls = read_call_report(workspace.report());
    record.failed = calls.failed;
    const long kind_calls = reference.calls.counts.at(form.kind);
    const bool due = n <= kind_calls;
    if (!calls.written)
        record.findings.push_back("no call report: exit " + std::to_string(result.exit_code));
    else if ((calls.counts.at("faults") > 0) != due)
        record.findings.push_back(due ? "the fault was never made" : "a call beyond the clean run's was failed");
    if (result.exit_code == 0)
        check_completed(dir, before, reference, result, record);
    else if (result.exit_code == 1)
        check_stopped(dir, before, reference, result, record);
    else if (result.exit_code == killed && std::string(form.kind) == "kill")
        check_killed(dir, before, reference, result, record);
    else
        record.findings.push_back("exit " + std::to_string(result.exit_code) + ":\n" + result.standard_output +
                                  result.standard_error);
    // Only a lock request that keeps saying that locks are not supported
    // here (ENOLCK from then on) may send the run on without them.
    if (record.unlocked && !(form.persistent && std::string(form.kind) == "enolck"))
        record.findings.push_back("a failed check of the region locks sent the run on without them");
    if (std::string(form.kind) == "eintr" && (record.outcome != "completed" || record.unlike_clean_board))
        record.findings.push_back("an interrupted call changed the run: " + record.outcome +
                                  (record.unlike_clean_board ? ", the board unlike a clean run's" : ""));
    check_clean_rerun(dir, before, reference, record);
    return record;
}

unsigned worker_count() { return std::max(2u, std::thread::hardware_concurrency()); }

// Runs 1 to the clean run's count of the kind's calls, and one more, which
// makes fewer calls than its number and so fails none; spread over workers.
std::vector<RunRecord> sweep(const FaultForm& form, const Reference& reference) {
    const long last = reference.calls.counts.at(form.kind) + 1;
    std::vector<RunRecord> records(static_cast<std::size_t>(last));
    std::atomic<long> next{1};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < worker_count(); ++w) {
        workers.emplace_back([&] {
            const Workspace workspace;
            for (long n = next++; n <= last; n = next++) {
                RunRecord& record = records[static_cast<std::size_t>(n - 1)];
                try {
                    record = sweep_run(workspace, form, n, reference);
                } catch (const std::exception& error) {
                    record.n = n;
                    record.findings.push_back(std::string("the checks threw: ") + error.what());
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    return records;
}

std::string tally(const FaultForm& form, const std::vector<RunRecord>& records, double seconds) {
    std::map<std::string, long> outcomes;
    long unlike_clean = 0;
    long unlocked = 0;
    for (const RunRecord& record : records) {
        ++outcomes[record.outcome];
        unlike_clean += record.unlike_clean_board ? 1 : 0;
        unlocked += record.unlocked ? 1 : 0;
    }
    std::ostringstream out;
    out << "sweep " << form.kind << (form.persistent ? " persistent" : " once") << ": " << records.size() << " runs in "
        << seconds << " s";
    for (const auto& [outcome, count] : outcomes) out << "\n  " << count << "  " << outcome;
    if (unlike_clean > 0) out << "\n  (" << unlike_clean << " completed with a board unlike a clean run's)";
    if (unlocked > 0)
        out << "\n  (" << unlocked << " completed without region locks, the lock check having found none)";
    return out.str();
}

class FaultSweep : public ::testing::TestWithParam<FaultForm> {};

TEST_P(FaultSweep, EveryCallFailedInTurnLeavesASoundBoardAndAnHonestEnd) {
    const FaultForm& form = GetParam();
    const Reference reference = clean_reference();
    ASSERT_GT(reference.calls.counts.at(form.kind), 0) << "the job makes no call this fault applies to";
    const auto start = std::chrono::steady_clock::now();
    const std::vector<RunRecord> records = sweep(form, reference);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s\n", tally(form, records, seconds).c_str());
    int shown = 0;
    const int shown_at_most = std::getenv("CORVALE_SWEEP_SHOW_ALL") ? 1 << 30 : 12;
    for (const RunRecord& record : records) {
        if (record.findings.empty() || ++shown > shown_at_most) continue;
        std::string lines;
        for (const std::string& line : record.findings) lines += "\n  " + line;
        ADD_FAILURE() << form.kind << (form.persistent ? " from" : " at") << " call " << record.n << " ("
                      << record.failed << "), " << record.outcome << ":" << lines;
    }
    const long failing =
        std::count_if(records.begin(), records.end(), [](const RunRecord& r) { return !r.findings.empty(); });
    EXPECT_EQ(failing, 0) << "runs with findings";
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSweep, ::testing::ValuesIn(fault_forms), [](const auto& info) {
    return std::string(info.param.kind) + (info.param.persistent ? "Persistent" : "Once");
});

}  // namespace
}  // namespace corvale::testing::sweep
