#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the coder's libFuzzer targets (preset "fuzz") and runs each for the
# given number of seconds (default 30). Fails on any crash, leak, sanitizer
# report or hang. Inputs run to 8,192 bytes from the start, past the window
# (1,024) and the staging block (4,096), where the match tree's rarer paths are.
set -euo pipefail

seconds="${1:-30}"
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ is needed for the fuzz targets" >&2
  exit 1
fi

cmake --preset fuzz
cmake --build build-fuzz --target fuzz_lzss_decode fuzz_lzss_encode

for target in fuzz_lzss_decode fuzz_lzss_encode; do
  corpus="build-fuzz/corpus/${target}"
  mkdir -p "${corpus}"
  echo "== ${target}: ${seconds} s"
  "build-fuzz/fuzz/${target}" "${corpus}" \
    -max_total_time="${seconds}" -max_len=8192 -len_control=0 -timeout=20 \
    -artifact_prefix="build-fuzz/${target}-" -print_final_stats=1
done
