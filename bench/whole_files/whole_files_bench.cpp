// SPDX-License-Identifier: MIT
// kestr-read --verify and kestr-check on a conference of 1,000, 10,000 and
// 32,767 headers, every old message from the board's sender with the job's
// subject (so the check looks at every one of them for a copy already
// posted): the time of a run, from its start to its exit, and, where strace
// is installed, its system calls per header (start and exit included).
//
//   whole_files_bench [benchmark flags]
//   KESTR_TOOLS=/dir whole_files_bench            measures the tools in /dir
//   KESTR_BASELINE_TOOLS=/dir whole_files_bench   measures those too, side by
//                                                 side (named .../baseline)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/board_builder.h"
#include "support/run_process.h"

namespace {

using namespace corvale::testing;
using Clock = std::chrono::steady_clock;

constexpr int recipients = 10;
const char subject[] = "Same subject";

BoardSpec board_of(int headers) { return board_of_old_messages(headers, recipients, subject); }

// One board for each size, built once and only read by the runs.
const std::string& board_dir(int headers) {
    static std::map<int, std::pair<TempDir, std::string>> boards;
    auto found = boards.find(headers);
    if (found == boards.end()) {
        found = boards.try_emplace(headers).first;
        found->second.second = found->second.first.path() + "/board";
        const std::string& dir = found->second.second;
        build_board(dir, board_of(headers));
        write_text(dir + "/MSG.TXT", "A new message.\r\n");
        std::vector<std::string> names;
        for (int n = 1; n <= recipients; ++n) names.push_back(numbered_user(n));
        write_names(dir + "/NAMES.TXT", names);
        write_job(dir, "JOB.CFG", "MSG.TXT", "NAMES.TXT", "1", subject);
    }
    return found->second.second;
}

struct Run {
    std::string program;
    std::vector<std::string> arguments;
};

Run verify_run(const std::string& tools, int headers) {
    return {tools + "/kestr-read", {board_dir(headers), "1", "--verify"}};
}
Run check_run(const std::string& tools, int) { return {tools + "/kestr-check", {"JOB.CFG"}}; }

// The system calls of one run under strace -c -f; -1 without strace.
long system_calls_of(const Run& run, const std::string& dir) {
    const std::string strace = "/usr/bin/strace";
    if (!std::ifstream(strace)) return -1;
    const std::string counts = dir + "/../strace.out";
    std::vector<std::string> arguments = {"-c", "-f", "-o", counts, run.program};
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    run_process(strace, arguments, {dir, {}});
    std::ifstream in(counts);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.size() >= 5 && fields.back() == "total") return std::stol(fields[3]);
    }
    return -1;
}

void BM_Tool(benchmark::State& state, const std::string& tools, Run (*make)(const std::string&, int)) {
    const int headers = static_cast<int>(state.range(0));
    const std::string& dir = board_dir(headers);
    const Run run = make(tools, headers);
    for (auto _ : state) {
        const auto start = Clock::now();
        const ProcessResult result = run_process(run.program, run.arguments, {dir, {}});
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (result.exit_code != 0 && result.exit_code != 1) {
            state.SkipWithError(("ended with " + std::to_string(result.exit_code)).c_str());
            return;
        }
    }
    const long calls = system_calls_of(run, dir);
    state.counters["calls"] = static_cast<double>(calls);
    state.counters["calls_per_100_headers"] = 100.0 * static_cast<double>(calls) / headers;
}

std::string chosen_or(const char* variable, const std::string& otherwise) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : otherwise;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::string current = std::string(KESTR_READ_PATH).substr(0, std::string(KESTR_READ_PATH).rfind('/'));
    std::vector<std::pair<std::string, std::string>> builds = {{"current", chosen_or("KESTR_TOOLS", current)}};
    if (const std::string baseline = chosen_or("KESTR_BASELINE_TOOLS", ""); !baseline.empty())
        builds.emplace_back("baseline", baseline);
    using Make = Run (*)(const std::string&, int);
    const std::pair<const char*, Make> cases[] = {{"BM_Verify", verify_run}, {"BM_Check", check_run}};
    for (const auto& [name, make] : cases)
        for (const auto& [label, tools] : builds)
            benchmark::RegisterBenchmark((std::string(name) + "/" + label).c_str(), BM_Tool, tools, make)
                ->ArgName("headers")
                ->Arg(1000)
                ->Arg(10000)
                ->Arg(32767)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
