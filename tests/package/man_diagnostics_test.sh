#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# man_diagnostics_test.sh SOURCE_DIR
# The DIAGNOSTICS table of kestr(1) against the program's own messages: every
# message that ends a run stands in the table word for word (a format's
# conversions as italic placeholders), the table holds no other, and the
# program has a remedy for each.
set -euo pipefail
source_dir=$1
page=$source_dir/docs/man/kestr.1

# Where the program's messages are read: the message headers' named texts,
# less those that end no run, and the beginnings that the remedies match.
# Each prints one message a line, as its printf format without the line
# breaks around it.
program_messages() {
  cat "$source_dir/src/bbsdata/board_messages.h" "$source_dir/src/run/run_messages.h" | c_string_constants |
    grep -v -E '^(banner|reading_files|usage|job_summary|message_sent|no_region_locks) ' | cut -d' ' -f2-
}
remedied_beginnings() {
  tr '\n' ' ' < "$source_dir/src/run/remedies.cpp" | grep -oE 'starts\(text, "([^"\\]|\\.)*"' |
    sed -E 's/^starts\(text, "//; s/"$//'
}

# "NAME TEXT" for every `constexpr char NAME[] = "..." "...";` of C++ source.
c_string_constants() {
  awk 'BEGIN { RS = ";" }
    match($0, /constexpr char [a-z_0-9]+\[\] *=/) {
      name = substr($0, RSTART, RLENGTH)
      sub(/constexpr char /, "", name)
      sub(/\[.*/, "", name)
      rest = substr($0, RSTART + RLENGTH)
      text = ""
      while (match(rest, /"([^"\\]|\\.)*"/)) {
        text = text substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
      }
      sub(/^(\\n)+/, "", text)
      sub(/(\\n)+$/, "", text)
      gsub(/\\"/, "\"", text)
      gsub(/\\\\/, "\\", text)
      print name " " text
    }'
}

# The table's messages: its bold lines, placeholders in italics.
page_messages() {
  sed -n '/^\.SH DIAGNOSTICS/,/^\.SH [^D]/p' "$page" | sed -n '/^\.TS/,/^\.TE/p' | grep -E '^\\fB.*\\fR$'
}

# One form for both: a conversion or a placeholder as %, groff's escapes
# undone.
common_form() {
  sed -E 's/%l?[a-z]/%/g; s/^\\fB//; s/\\fR$//; s/\\fI[^\\]*(\\f[BR])?/%/g; s/\\-/-/g; s/\\e/\\/g; s/\\\(aq/'"'"'/g; s/\\&//g'
}

failures=0
program=$(program_messages | common_form | sort -u)
documented=$(page_messages | common_form | sort -u)
[[ -n $program && -n $documented ]] || { echo "FAIL: no messages read" >&2; exit 1; }
while IFS= read -r message; do
  echo "FAIL: kestr(1)'s DIAGNOSTICS lack: $message" >&2
  failures=$((failures + 1))
done < <(comm -23 <(echo "$program") <(echo "$documented"))
while IFS= read -r message; do
  echo "FAIL: kestr(1)'s DIAGNOSTICS hold a message the program does not print: $message" >&2
  failures=$((failures + 1))
done < <(comm -13 <(echo "$program") <(echo "$documented"))

mapfile -t beginnings < <(remedied_beginnings)
while IFS= read -r message; do
  remedied=false
  for beginning in "${beginnings[@]}"; do
    [[ $message == "$beginning"* ]] && remedied=true
  done
  $remedied || { echo "FAIL: no remedy for: $message" >&2; failures=$((failures + 1)); }
done < <(program_messages)

((failures == 0)) || exit 1
echo "kestr(1) DIAGNOSTICS: the program's $(wc -l <<< "$program") messages, each with a remedy"
