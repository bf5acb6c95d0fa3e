// SPDX-License-Identifier: MIT
// Posters at once against the same posters one after another: N real kestr
// processes, K copies each into one conference, released together at one
// barrier, and the same N runs made in turn on a fresh copy of the board.
// The figure to watch is at_once_over_in_turn.
// Every board is checked afterwards (every copy posted, message numbers
// unique and ascending, the conference counter at its start plus N x K).
// A second case plays a DOS node that holds a record with a classic POSIX
// lock and times how long kestr takes to finish after the release (median
// and 90th percentile). A third holds the conference's record for 5 s while
// N posters wait for it, and gives the CPU time they spend beyond what the
// same posters spend run one after another with nothing held.
//
//   contention_bench [benchmark flags]
//   KESTR=/path/to/kestr contention_bench   measures another build of kestr
//   KESTR_BASELINE=/path/to/kestr contention_bench
//       measures that build too, in the same run, each case side by side
//       (named .../baseline)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/board_builder.h"
#include "support/dos_node.h"
#include "support/run_process.h"

namespace {

namespace fs = std::filesystem;
using namespace corvale::testing;
using Clock = std::chrono::steady_clock;

constexpr int board_users = 200;
constexpr int conference = 1;
constexpr std::int32_t first_number = 100;

std::string chosen_or(const char* variable, const char* otherwise) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && *chosen != '\0' ? chosen : otherwise;
}

std::string user_name(int n) { return "User " + std::to_string(n); }

BoardSpec board_spec() {
    BoardSpec spec;
    spec.main_dir = std::string(".");  // a literal trips GCC 12's -Wrestrict false alarm (GCC bug 105329)
    spec.sender_name = user_name(1);
    spec.conferences = {FixtureConference{first_number, 1}, FixtureConference{0, 2}};
    spec.conferences[0].write_message_files = true;
    spec.file_area_count = 4;
    for (int n = 1; n <= board_users; ++n) spec.users.push_back({user_name(n), "", 0, {}});
    return spec;
}

// The job of poster p: K recipients of its own.
void write_poster_job(const std::string& dir, int poster, int copies) {
    const std::string suffix = std::to_string(poster);
    write_job(dir, "JOB" + suffix + ".CFG", "MSG.TXT", "NAMES" + suffix + ".TXT", std::to_string(conference),
              "Contention benchmark");
    std::vector<std::string> names;
    for (int i = 0; i < copies; ++i) names.push_back(user_name(1 + (poster * copies + i) % board_users));
    write_names(dir + "/NAMES" + suffix + ".TXT", names);
}

void write_board(const std::string& dir, int posters, int copies) {
    fs::remove_all(dir);
    build_board(dir, board_spec());
    write_text(dir + "/MSG.TXT",
               "The spring picnic is on Saturday at noon in Riverside Park.\r\n"
               "Bring something to share; the board buys the lemonade.\r\n");
    for (int p = 0; p < posters; ++p) write_poster_job(dir, p, copies);
}

// What every run must leave: all copies posted, numbers unique and ascending.
void check_board(const std::string& dir, int posted) {
    const std::vector<std::uint8_t> ptr = read_file(conference_path(dir, conference, "PTR"));
    if (ptr.size() != static_cast<std::size_t>(posted) * layout::header_size)
        throw std::runtime_error("copies missing");
    for (int record = 1; record <= posted; ++record)
        if (header_at(ptr, record).message_number != first_number + record)
            throw std::runtime_error("message numbers not unique and ascending");
    if (conference_last_number(read_file(mwork_path(dir, "MCONF.DAT")), conference) != first_number + posted)
        throw std::runtime_error("the conference counter lost a copy");
}

ChildProcess start_poster(const std::string& kestr, const std::string& dir, int poster, int gate = -1,
                          int gate_write_end = -1) {
    ProcessOptions options;
    options.working_directory = dir;
    options.gate = gate;
    options.gate_write_end = gate_write_end;
    return start_process(kestr, {"JOB" + std::to_string(poster) + ".CFG"}, options);
}

void expect_success(const ProcessResult& result) {
    if (result.exit_code != 0) throw std::runtime_error("kestr ended with " + std::to_string(result.exit_code));
}

// The posters first/last (a range of them) started at one gate, timed from
// its opening to the end of the last: the posters are forked before the
// clock starts, in both ways of running them alike.
double run_released_together(const std::string& kestr, const std::string& dir, int first, int last) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<ChildProcess> children;
    for (int p = first; p < last; ++p) children.push_back(start_poster(kestr, dir, p, gate[0], gate[1]));
    close(gate[0]);
    const auto start = Clock::now();
    close(gate[1]);
    for (const ChildProcess& child : children) expect_success(wait_for_process(child));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_at_once(const std::string& kestr, const std::string& dir, int posters) {
    return run_released_together(kestr, dir, 0, posters);
}

double run_in_turn(const std::string& kestr, const std::string& dir, int posters) {
    double seconds = 0;
    for (int p = 0; p < posters; ++p) seconds += run_released_together(kestr, dir, p, p + 1);
    return seconds;
}

// Each iteration runs the posters both ways on fresh copies of the board,
// in turn first on even iterations and at once first on odd ones, so that
// neither way gains from running second. The time reported is the run at
// once; the counters give the run in turn and the ratio of the two.
void BM_Posters(benchmark::State& state, const std::string& kestr) {
    const int count = static_cast<int>(state.range(0));
    const int copies = static_cast<int>(state.range(1));
    TempDir work;
    const std::string dir = work.path() + "/board";
    double at_once = 0;
    double in_turn = 0;
    try {
        auto measure = [&](double (*run)(const std::string&, const std::string&, int)) {
            write_board(dir, count, copies);
            const double seconds = run(kestr, dir, count);
            check_board(dir, count * copies);
            return seconds;
        };
        measure(run_at_once);  // untimed: caches warm for both ways alike
        int iteration = 0;
        for (auto _ : state) {
            double once = 0;
            double turn = 0;
            if (iteration++ % 2 == 0) {
                turn = measure(run_in_turn);
                once = measure(run_at_once);
            } else {
                once = measure(run_at_once);
                turn = measure(run_in_turn);
            }
            state.SetIterationTime(once);
            at_once += once;
            in_turn += turn;
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["copies"] = count * copies;
    state.counters["in_turn_ms"] = 1000 * in_turn / iterations;
    state.counters["at_once_over_in_turn"] = at_once / in_turn;
}

void poster_arguments(benchmark::internal::Benchmark* bench) {
    for (int copies : {4, 20})
        for (int count : {1, 2, 4, 8, 16}) bench->Args({count, copies});
    bench->ArgNames({"posters", "copies"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// A DOS node holds the conference's MCONF.DAT record as DOSBox-X would (a
// classic write lock) for 0.5 s; the time measured runs from its release to
// the end of kestr, which waits for the record meanwhile.
void BM_DosNodeRelease(benchmark::State& state, const std::string& kestr) {
    TempDir work;
    const std::string dir = work.path() + "/board";
    std::vector<double> lags;
    try {
        for (auto _ : state) {
            write_board(dir, 1, 1);
            DosNode node(mwork_path(dir, "MCONF.DAT"), {LockForm::classic, F_WRLCK, 0, layout::conference_record_size});
            if (!node.granted()) throw std::runtime_error("the node got no lock");
            const ChildProcess child = start_poster(kestr, dir, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto released = Clock::now();
            node.release();
            expect_success(wait_for_process(child));
            const double lag = std::chrono::duration<double>(Clock::now() - released).count();
            state.SetIterationTime(lag);
            lags.push_back(lag);
            check_board(dir, 1);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.counters["median_ms"] = 1000 * percentile(lags, 0.5);
    state.counters["p90_ms"] = 1000 * percentile(lags, 0.9);
}

double children_cpu_seconds() {
    struct rusage usage;
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const struct timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// N posters of one copy each wait while a node holds the conference's record
// for 5 s; their CPU time less that of the same posters run one after
// another with nothing held is what the waiting cost.
void BM_WaitingPostersCpu(benchmark::State& state, const std::string& kestr) {
    const int count = static_cast<int>(state.range(0));
    TempDir work;
    const std::string dir = work.path() + "/board";
    double waiting_cpu = 0;
    try {
        for (auto _ : state) {
            write_board(dir, count, 1);
            double before = children_cpu_seconds();
            run_in_turn(kestr, dir, count);
            const double alone = children_cpu_seconds() - before;
            check_board(dir, count);

            write_board(dir, count, 1);
            DosNode node(mwork_path(dir, "MCONF.DAT"), {LockForm::classic, F_WRLCK, 0, 256});
            if (!node.granted()) throw std::runtime_error("the node got no lock");
            before = children_cpu_seconds();
            std::vector<ChildProcess> children;
            for (int p = 0; p < count; ++p) children.push_back(start_poster(kestr, dir, p));
            const auto start = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            node.release();
            for (const ChildProcess& child : children) expect_success(wait_for_process(child));
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
            waiting_cpu += children_cpu_seconds() - before - alone;
            check_board(dir, count);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    state.counters["waiting_cpu_s"] = waiting_cpu / static_cast<double>(state.iterations());
}

// Each case for every build measured, one after the other.
void register_cases(const std::vector<std::pair<std::string, std::string>>& builds) {
    for (const auto& [label, kestr] : builds)
        benchmark::RegisterBenchmark(("BM_Posters/" + label).c_str(), BM_Posters, kestr)->Apply(poster_arguments);
    for (const auto& [label, kestr] : builds)
        benchmark::RegisterBenchmark(("BM_DosNodeRelease/" + label).c_str(), BM_DosNodeRelease, kestr)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    for (const auto& [label, kestr] : builds)
        benchmark::RegisterBenchmark(("BM_WaitingPostersCpu/" + label).c_str(), BM_WaitingPostersCpu, kestr)
            ->ArgName("posters")
            ->Arg(8)
            ->Arg(64)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::pair<std::string, std::string>> builds = {{"current", chosen_or("KESTR", KESTR_PATH)}};
    if (const std::string baseline = chosen_or("KESTR_BASELINE", ""); !baseline.empty())
        builds.emplace_back("baseline", baseline);
    register_cases(builds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
