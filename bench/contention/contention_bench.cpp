// Posters at once against the same posters one after another: N real kestr
// processes, K copies each into one conference, released together at one
// barrier, and the same N runs made in turn on a fresh copy of the board.
// Every board is checked afterwards (every copy posted, message numbers
// unique and ascending, the conference counter at its start plus N x K).
// A second case plays a DOS node that holds a record with a classic POSIX
// lock for 2.5 s and times how long kestr takes to finish after the release.
//
//   contention_bench [benchmark flags]
//   KESTR=/path/to/kestr contention_bench   measures another build of kestr
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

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

std::string kestr_path() {
    const char* chosen = std::getenv("KESTR");
    return chosen != nullptr && *chosen != '\0' ? chosen : KESTR_PATH;
}

std::string user_name(int n) { return "User " + std::to_string(n); }

BoardSpec board_spec() {
    BoardSpec spec;
    spec.main_dir = ".";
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
    if (ptr.size() != static_cast<std::size_t>(posted) * 239) throw std::runtime_error("copies missing");
    for (int record = 1; record <= posted; ++record)
        if (header_at(ptr, record).message_number != first_number + record)
            throw std::runtime_error("message numbers not unique and ascending");
    if (conference_last_number(read_file(mwork_path(dir, "MCONF.DAT")), conference) != first_number + posted)
        throw std::runtime_error("the conference counter lost a copy");
}

ChildProcess start_poster(const std::string& dir, int poster, int gate = -1, int gate_write_end = -1) {
    ProcessOptions options;
    options.working_directory = dir;
    options.gate = gate;
    options.gate_write_end = gate_write_end;
    return start_process(kestr_path(), {"JOB" + std::to_string(poster) + ".CFG"}, options);
}

void expect_success(const ProcessResult& result) {
    if (result.exit_code != 0) throw std::runtime_error("kestr ended with " + std::to_string(result.exit_code));
}

double run_at_once(const std::string& dir, int posters) {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<ChildProcess> children;
    for (int p = 0; p < posters; ++p) children.push_back(start_poster(dir, p, gate[0], gate[1]));
    close(gate[0]);
    const auto start = Clock::now();
    close(gate[1]);
    for (const ChildProcess& child : children) expect_success(wait_for_process(child));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_in_turn(const std::string& dir, int posters) {
    const auto start = Clock::now();
    for (int p = 0; p < posters; ++p) expect_success(wait_for_process(start_poster(dir, p)));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <double (*Run)(const std::string&, int)>
void posters(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int copies = static_cast<int>(state.range(1));
    TempDir work;
    const std::string dir = work.path() + "/board";
    try {
        for (auto _ : state) {
            write_board(dir, count, copies);
            state.SetIterationTime(Run(dir, count));
            check_board(dir, count * copies);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    state.counters["copies"] = count * copies;
}

void BM_AtOnce(benchmark::State& state) { posters<run_at_once>(state); }
void BM_InTurn(benchmark::State& state) { posters<run_in_turn>(state); }

void poster_arguments(benchmark::internal::Benchmark* bench) {
    for (int copies : {4, 20})
        for (int count : {1, 2, 4, 8, 16}) bench->Args({count, copies});
    bench->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_AtOnce)->Apply(poster_arguments);
BENCHMARK(BM_InTurn)->Apply(poster_arguments);

// A DOS node holds the conference's MCONF.DAT record as DOSBox-X would (a
// classic write lock) for 2.5 s; the time measured runs from its release to
// the end of kestr, which waits for the record meanwhile.
void BM_DosNodeRelease(benchmark::State& state) {
    TempDir work;
    const std::string dir = work.path() + "/board";
    try {
        for (auto _ : state) {
            write_board(dir, 1, 1);
            DosNode node(mwork_path(dir, "MCONF.DAT"), {LockForm::classic, F_WRLCK, 0, 256});
            if (!node.granted()) throw std::runtime_error("the node got no lock");
            const ChildProcess child = start_poster(dir, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            const auto released = Clock::now();
            node.release();
            expect_success(wait_for_process(child));
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - released).count());
            check_board(dir, 1);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(BM_DosNodeRelease)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
