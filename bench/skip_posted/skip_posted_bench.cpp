// SPDX-License-Identifier: MIT
// The cost of kestr --skip-posted on a conference of 1,000, 10,000 and
// 32,767 headers, every one from the board's sender with the job's subject,
// so that the search compares the text of each:
//   BM_Search         the first search alone (PostedCopies::of_job), in this process
//   BM_LaterLook      a later look inside the conference lock, which reads only
//                     the one header added since the one before
//   BM_Run/plain      a whole kestr run posting one copy, on a fresh copy of the board
//   BM_Run/skip       the same run with --skip-posted
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/posted_copies.h"
#include "fileio/shared_file.h"
#include "support/board_builder.h"
#include "support/run_process.h"

namespace {

using namespace corvale::testing;
using Clock = std::chrono::steady_clock;

constexpr int users = 10;
const char subject[] = "Same subject";
const char message[] = "A new message.\r\n";

BoardSpec board_of(int headers) {
    BoardSpec spec = board_of_old_messages(headers, users, subject);
    // The last header is a copy of the job's message, so the search is seen
    // to find one at the end of the file.
    spec.conferences[0].messages.back().lines = {"A new message."};
    return spec;
}

// One pristine board for each size, built once; runs that post get a copy.
const std::string& board_dir(int headers) {
    static std::map<int, std::pair<TempDir, std::string>> boards;
    auto found = boards.find(headers);
    if (found == boards.end()) {
        found = boards.try_emplace(headers).first;
        found->second.second = found->second.first.path() + "/board";
        const std::string& dir = found->second.second;
        build_board(dir, board_of(headers));
        write_text(dir + "/MSG.TXT", message);
        write_names(dir + "/NAMES.TXT", {"Sysop"});
        write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", subject);
    }
    return found->second.second;
}

// The board as a posting finds it before its first copy: its main directory
// and SYSDAT1.DAT read, its locks tried.
void open_board(corvale::Board& board) {
    board.system.read_sysdat2();
    board.system.take_bbs_dir();
    board.system.read_sysdat1();
    board.place.access.check_locking(board.place.bbs_dir);
}

void BM_Search(benchmark::State& state) {
    const std::string& dir = board_dir(static_cast<int>(state.range(0)));
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    corvale::Board board;
    open_board(board);
    const std::string last_recipient = numbered_user(1 + static_cast<int>(state.range(0)) % users);
    // The text as posting stores it: its line and a NUL.
    const char stored[] = "A new message.";
    for (auto _ : state) {
        const corvale::PostedCopies copies = corvale::PostedCopies::of_job(board, 1, subject, stored, sizeof stored);
        if (copies.copy_for(last_recipient) != state.range(0)) {
            state.SkipWithError("the copy at the end was not found");
            break;
        }
    }
    std::filesystem::current_path(here);
}

void BM_LaterLook(benchmark::State& state) {
    const auto headers = static_cast<std::int32_t>(state.range(0));
    const std::string& dir = board_dir(headers);
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    corvale::Board board;
    open_board(board);
    corvale::ConferenceFiles& files = board.conferences;
    files.open_header_file(1);
    files.open_text_file(1);
    const std::string last_recipient = numbered_user(1 + headers % users);
    const char stored[] = "A new message.";
    for (auto _ : state) {
        corvale::PostedCopies copies = corvale::PostedCopies::for_job(board, subject, stored, sizeof stored);
        copies.bring_up_to_date(files, headers - 1);
        const auto start = Clock::now();
        copies.bring_up_to_date(files, headers);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (copies.copy_for(last_recipient) != headers) {
            state.SkipWithError("the copy at the end was not found");
            break;
        }
    }
    files.close_all();
    std::filesystem::current_path(here);
}

void BM_Run(benchmark::State& state, bool skip_posted) {
    const std::string& pristine = board_dir(static_cast<int>(state.range(0)));
    TempDir scratch;
    const std::string dir = scratch.path() + "/board";
    std::vector<std::string> arguments = {"JOB.CFG"};
    if (skip_posted) arguments.insert(arguments.begin(), "--skip-posted");
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        std::filesystem::copy(pristine, dir, std::filesystem::copy_options::recursive);
        const auto start = Clock::now();
        const ProcessResult result = run_process(KESTR_PATH, arguments, {dir, {}});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (result.exit_code != 0) {
            state.SkipWithError(("ended with " + std::to_string(result.exit_code)).c_str());
            return;
        }
    }
}

}  // namespace

BENCHMARK(BM_Search)->ArgName("headers")->Arg(1000)->Arg(10000)->Arg(32767)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaterLook)
    ->ArgName("headers")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(32767)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(500);
// A whole run, plain and with --skip-posted, at the same sizes.
void whole_run_sizes(benchmark::internal::Benchmark* run) {
    run->ArgName("headers")
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(32767)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
}
BENCHMARK_CAPTURE(BM_Run, plain, false)->Apply(whole_run_sizes);
BENCHMARK_CAPTURE(BM_Run, skip, true)->Apply(whole_run_sizes);

BENCHMARK_MAIN();
