#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The end-to-end benchmark: kestr posting 81 copies on a board of 10,922
# users, a 39,999-byte message against a one-line one. Builds what it needs
# (optimised, as the default preset) and reports both times, their ratio,
# copies per second and, where strace is installed, system calls per copy.
#
#   bench/e2e/run.sh [BUILD_DIR]      default BUILD_DIR: build-bench in the source tree;
#                                     a relative BUILD_DIR is taken from the working directory
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-$source_dir/build-bench}
# Made absolute: kestr is run from inside scratch boards.
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALE_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target e2e_bench kestr >/dev/null
bench=$build_dir/bench/e2e/e2e_bench
kestr=$build_dir/kestr

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== Google Benchmark (wall time per run of 81 copies, fresh board each run)"
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
         --benchmark_out="$scratch/result.csv" --benchmark_out_format=csv

# name,iterations,real_time,cpu_time,time_unit,... ; the medians of both cases.
median() { grep "^\"BM_Post81Copies_$1/.*_median\"" "$scratch/result.csv" | cut -d, -f3; }
large=$(median 39999Bytes)
small=$(median OneLine)
echo
echo "== Summary (medians of 5 repetitions)"
awk -v large="$large" -v small="$small" 'BEGIN {
    printf "39,999-byte message: %8.1f ms per run, %7.0f copies/s\n", large, 81000 / large
    printf "one-line message:    %8.1f ms per run, %7.0f copies/s\n", small, 81000 / small
    printf "ratio (39,999 bytes / one line): %.2f   (goal: at most 1.50)\n", large / small
}'

if command -v strace >/dev/null; then
    echo
    echo "== System calls per copy (strace -c -f, one run of 81 copies each)"
    for case in one-line large; do
        board=$scratch/$case
        "$bench" --write-board "$board" "$case"
        (cd "$board" && strace -c -f -o "$scratch/$case.strace" "$kestr" KESTR.CFG >/dev/null)
        calls=$(awk '$NF == "total" { print $4 }' "$scratch/$case.strace")
        awk -v c="$calls" -v name="$case" 'BEGIN { printf "%-9s %6d calls, %6.1f per copy\n", name, c, c / 81 }'
        echo "  busiest:"
        sed -n '3,10p' "$scratch/$case.strace" | awk '{ printf "    %-14s %7s calls  %5s%% of system time\n", $NF, $4, $1 }'
    done
    echo
    echo "== System calls inside the conference lock (the first copy, one-line case)"
    board=$scratch/inside
    "$bench" --write-board "$board" one-line
    (cd "$board" && strace -f -o "$scratch/inside.trace" "$kestr" KESTR.CFG >/dev/null)
    echo "  $(awk -f "$source_dir/bench/e2e/calls_in_conference_lock.awk" "$scratch/inside.trace") calls between taking and letting go of the MCONF.DAT record"
else
    echo
    echo "(strace is not installed: no system-call counts)"
fi
