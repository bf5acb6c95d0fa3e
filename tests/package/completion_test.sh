#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# completion_test.sh COMPLETION KESTR KESTR_CHECK KESTR_READ KESTR_SAMPLE_BOARD
# Sources the bash completion and completes command lines as bash does on a
# TAB, in a scratch directory of job files and board directories; and checks
# that each program's completed options are the options its --help lists.
set -euo pipefail
completion=$1
declare -A path_of=([kestr]=$(realpath "$2") [kestr-check]=$(realpath "$3") [kestr-read]=$(realpath "$4")
  [kestr-sample-board]=$(realpath "$5"))
# shellcheck source=/dev/null
source "$completion"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
touch JOB.CFG JOBS.TXT
mkdir JOBDIR BOARD
failures=0

# The candidates for the last of WORDS, sorted, on one line.
candidates() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  local function
  function=$(complete -p "$1" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  [[ -n $function ]] || { echo "no completion for $1"; return; }
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
  return 0
}

expect() {  # EXPECTED WORDS...
  local expected=$1 got
  shift
  got=$(candidates "$@")
  [[ $got == "$expected" ]] || { echo "FAIL: '$*<TAB>' gives '$got', not '$expected'" >&2; failures=$((failures + 1)); }
}

expect "--directory --dry-run" kestr --d
expect "--dry-run" kestr --dr
expect "--utf8" kestr --u
expect "JOB.CFG JOBDIR JOBS.TXT" kestr JOB
expect "" kestr JOB.CFG --d                # kestr refuses options after the job file
expect "" kestr -- --d                     # after "--" a name, and none begins so
expect "--utf8" kestr-check --u
expect "" kestr-check JOB.CFG --u          # and so does kestr-check
expect "BOARD" kestr -C B                  # -C takes a directory
expect "--quiet" kestr --q
expect "JOB.CFG JOBDIR JOBS.TXT" kestr --report JOB   # --report takes a file
expect "--utf8" kestr --report R.JSON --u  # and its file is no job file
expect "--report" kestr-check --r
expect "JOB.CFG" kestr-check JOB.
expect "--verify --version" kestr-read BOARD 2 --v
expect "BOARD" kestr-read B                # a board directory, no file
expect "" kestr-read BOARD ""              # then a conference number
expect "" kestr-read BOARD 2 --from ""     # a message number
expect "BOARD" kestr-sample-board B

# The options offered for "-" are those of the program's --help.
for program in "${!path_of[@]}"; do
  listed=$({
    "${path_of[$program]}" --help | grep -oE '(^|[][ ,])--?[a-zA-Z][a-z0-9-]*' | sed 's/^[][ ,]//'
    printf '%s\n' --help --version
  } | sort -u | paste -sd ' ')
  offered=$(candidates "$program" - | tr ' ' '\n' | grep -vx -- -- | sort -u | paste -sd ' ')
  [[ $offered == "$listed" ]] ||
    { echo "FAIL: $program completes '$offered', its --help lists '$listed'" >&2; failures=$((failures + 1)); }
done

((failures == 0)) || exit 1
echo "bash completion: kestr --dr<TAB> gives --dry-run; the options of all four programs match their --help"
