// SPDX-License-Identifier: MIT
// The whole program, end to end: kestr posting 81 copies on a board of
// 10,922 users (the most the 16-bit index sizes allow), once with a message
// of 39,999 bytes (the most a message text holds) and once with a one-line
// message. Each iteration runs the real kestr on a fresh copy of the board.
//
//   e2e_bench [benchmark flags]          runs both cases
//   e2e_bench --write-board DIR CASE     writes the board and job of a case
//                                        (large or one-line) into DIR, for
//                                        strace or a manual run
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace {

namespace fs = std::filesystem;
using namespace corvale::testing;

constexpr int board_users = 10'922;
constexpr int copies = 81;
constexpr int conference = 1;

std::string user_name(int n) { return "User " + std::to_string(n); }

BoardSpec large_board() {
    BoardSpec spec;
    spec.main_dir = std::string(".");  // a literal trips GCC 12's -Wrestrict false alarm (GCC bug 105329)
    spec.sender_name = user_name(1);
    spec.alias_index_flag = 1;
    spec.conferences = {FixtureConference{0, 1}, FixtureConference{0, 2}, FixtureConference{0, 3}};
    spec.conferences[0].write_message_files = true;
    spec.file_area_count = 10;
    spec.users.reserve(board_users);
    for (int n = 1; n <= board_users; ++n) spec.users.push_back({user_name(n), "Alias " + std::to_string(n), 0, {}});
    return spec;
}

// 200 lines whose stored form (each line and its NUL) is exactly 39,999
// bytes: 199 lines of 199 characters and one of 198. Words, so that it
// packs like real text.
std::string largest_message() {
    static const char* words[] = {"the",   "board",     "picnic", "saturday", "noon",  "riverside", "park",
                                  "bring", "something", "share",  "lemonade", "sysop", "modem",     "node"};
    std::string text;
    unsigned next = 0;
    for (int line = 0; line < 200; ++line) {
        const std::size_t width = line == 199 ? 198 : 199;
        std::string row;
        while (row.size() < width) {
            if (!row.empty()) row += ' ';
            row += words[(next = next * 7 + 3) % (sizeof words / sizeof *words)];
        }
        row.resize(width);
        if (row.back() == ' ') row.back() = '.';
        text += row + "\r\n";
    }
    return text;
}

void write_job_files(const std::string& dir, bool large) {
    write_job(dir, "KESTR.CFG", "MSG.TXT", "NAMES.TXT", std::to_string(conference), "End-to-end benchmark");
    std::vector<std::string> names;
    for (int i = 0; i < copies; ++i) names.push_back(user_name(1 + i * (board_users / copies)));
    write_names(dir + "/NAMES.TXT", names);
    write_text(dir + "/MSG.TXT", large ? largest_message() : "See you at the picnic on Saturday!\r\n");
}

// The board is built once per process; every iteration copies it.
const std::string& pristine_board() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        build_board(dir.path(), large_board());
        built = true;
    }
    return dir.path();
}

void post_copies(benchmark::State& state, bool large) {
    const std::string& pristine = pristine_board();
    TempDir work;
    const std::string board = work.path() + "/board";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(board);
        fs::copy(pristine, board, fs::copy_options::recursive);
        write_job_files(board, large);
        state.ResumeTiming();
        const ProcessResult result = run_process(KESTR_PATH, {"KESTR.CFG"}, {board, {}});
        if (result.exit_code != 0) {
            state.SkipWithError(("kestr ended with " + std::to_string(result.exit_code) + ": " +
                                 result.standard_output.substr(
                                     result.standard_output.size() > 200 ? result.standard_output.size() - 200 : 0))
                                    .c_str());
            break;
        }
    }
    state.counters["copies_per_second"] =
        benchmark::Counter(static_cast<double>(copies), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Post81Copies_39999Bytes(benchmark::State& state) { post_copies(state, true); }
void BM_Post81Copies_OneLine(benchmark::State& state) { post_copies(state, false); }

BENCHMARK(BM_Post81Copies_39999Bytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Post81Copies_OneLine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int write_board(const char* dir, const char* which) {
    const bool large = std::strcmp(which, "large") == 0;
    if (!large && std::strcmp(which, "one-line") != 0) {
        std::fprintf(stderr, "e2e_bench: CASE is large or one-line\n");
        return 2;
    }
    build_board(dir, large_board());
    write_job_files(dir, large);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write-board") == 0) return write_board(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
