// SPDX-License-Identifier: MIT
// The close-name search for recipients the user base does not hold, on a
// board of 10,922 users (the most the 16-bit index sizes allow): one unknown
// 30-letter name, 81 of them, and the names a 2 KB file of random bytes
// gives. Each iteration searches every name of its case once, with a fresh
// search (so the two-edit allowance starts anew).
//
//   close_names_bench [benchmark flags]       runs the three cases
//   close_names_bench --write-board DIR CASE  writes the board and a job of
//                                             the case (one, many, random
//                                             or short)
//                                             into DIR, to time kestr-check
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/board.h"
#include "bbsdata/conference_records.h"
#include "check/close_names.h"
#include "run/job.h"
#include "support/board_builder.h"

namespace {

using namespace corvale::testing;

constexpr int board_users = 10'922;

BoardSpec large_board() {
    BoardSpec spec;
    spec.main_dir = std::string(".");  // a literal trips GCC 12's -Wrestrict false alarm (GCC bug 105329)
    spec.sender_name = "User 1";
    spec.alias_index_flag = 1;
    spec.conferences = {corvale::testing::FixtureConference{0, 1}};
    spec.users.reserve(board_users);
    for (int n = 1; n <= board_users; ++n)
        spec.users.push_back({"User " + std::to_string(n), "Alias " + std::to_string(n), 0, {}});
    return spec;
}

// Two words of random letters, no user's name: of 15 letters each (30
// letters), or of 6 and 5 (12 bytes, searched two edits away).
std::vector<std::string> unknown_names(int count, int first_word, int second_word) {
    std::mt19937 random(19);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name;
        for (int letter = 0; letter <= first_word + second_word; ++letter)
            name += letter == first_word ? ' ' : static_cast<char>('a' + random() % 26);
        names.push_back(name);
    }
    return names;
}

// Random bytes but Ctrl-Z, which would end the text there: the whole file
// is read as names.
std::string random_bytes(std::size_t size) {
    std::mt19937 random(2048);
    std::string bytes;
    while (bytes.size() < size) {
        const char byte = static_cast<char>(random() & 0xFF);
        if (byte != '\x1A') bytes += byte;
    }
    return bytes;
}

void write_case(const std::string& dir, const std::string& which) {
    write_job(dir, "KESTR.CFG", "MSG.TXT", "NAMES.TXT", "1", "Close names");
    write_text(dir + "/MSG.TXT", "Hello\r\n");
    if (which == "random")
        write_text(dir + "/NAMES.TXT", random_bytes(2048));
    else if (which == "short")
        write_names(dir + "/NAMES.TXT", unknown_names(81, 6, 5));
    else
        write_names(dir + "/NAMES.TXT", unknown_names(which == "one" ? 1 : 81, 15, 15));
}

// The board of the case, built once per case, entered, its user base
// loaded; the names as the check searches them.
struct LoadedCase {
    TempDir dir;
    corvale::Board board{corvale::BoardAccess::read_only};
    std::vector<std::string> names;

    explicit LoadedCase(const std::string& which) {
        build_board(dir.path(), large_board());
        write_case(dir.path(), which);
        if (::chdir(dir.path().c_str()) != 0) std::abort();
        auto recipients = std::make_unique<corvale::RecipientTable>();
        corvale::read_recipients("NAMES.TXT", *recipients);
        for (int i = 0; i < recipients->count; ++i) {
            corvale::normalise_recipient(recipients->names[i]);
            corvale::MsgHeader header;
            header.set(corvale::MsgHeader::to_name, recipients->names[i]);
            names.emplace_back(header.get(corvale::MsgHeader::to_name));
        }
        board.system.read_sysdat2();
        board.system.take_bbs_dir();
        board.load_user_base();
    }
};

void search(benchmark::State& state, const char* which) {
    LoadedCase loaded(which);
    std::size_t found = 0;
    for (auto _ : state) {
        corvale::CloseNames close_names(loaded.board.users);
        for (const std::string& name : loaded.names) found += close_names.closest(name).size();
    }
    benchmark::DoNotOptimize(found);
    state.counters["names"] = static_cast<double>(loaded.names.size());
}

void BM_CloseNames_One30LetterName(benchmark::State& state) { search(state, "one"); }
void BM_CloseNames_81Unknown30LetterNames(benchmark::State& state) { search(state, "many"); }
void BM_CloseNames_2KBRandomBytes(benchmark::State& state) { search(state, "random"); }
// The most two-edit work a run can meet: every name short enough for it.
void BM_CloseNames_81Unknown12ByteNames(benchmark::State& state) { search(state, "short"); }

BENCHMARK(BM_CloseNames_One30LetterName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseNames_81Unknown30LetterNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseNames_2KBRandomBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseNames_81Unknown12ByteNames)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write-board") == 0) {
        const std::string which = argv[3];
        if (which != "one" && which != "many" && which != "random" && which != "short") {
            std::fprintf(stderr, "close_names_bench: CASE is one, many, random or short\n");
            return 2;
        }
        build_board(argv[2], large_board());
        write_case(argv[2], which);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
