#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# spdx-lines.sh [--check]
# Puts the licence line at the top of every source file of the tree (below a
# "#!" line), in the comment form of the file's language. A file that has the
# line already is left as it is, so the script can run again whenever new
# files land. With --check it changes nothing, lists the source files without
# the line and fails when there are any.
# The files are those git knows (tracked, or new and not ignored); generated
# files, which say "@generated" or "DO NOT EDIT" near their top, are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
licence='SPDX-License-Identifier: MIT'
check=false
[[ ${1-} == --check ]] && check=true

# The line as a comment of the file's language; nothing for a file that is
# not source code (documents, man pages, presets, data).
comment_for() {
  local path=$1 name=${1##*/}
  # Bash completion files are shell without a "#!" line.
  [[ $path == completion/* ]] && { echo "# $licence"; return 0; }
  case $name in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp) echo "// $licence" ;;
    *.s | *.S) echo "/* $licence */" ;;
    *.asm | *.nasm) echo "; $licence" ;;
    *.bat | *.BAT) echo "@REM $licence" ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.bash | *.awk | *.py | *.pl | Makefile | *.mk) echo "# $licence" ;;
    *.*) ;;
    *) head -c 2 "$path" | grep -q '^#!' && echo "# $licence" ;;
  esac
  return 0
}

list_files() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard
  else
    find . -type f -not -path './.git/*' -not -path './build*' -not -path './.cache/*' | sed 's|^\./||'
  fi
}

missing=0
while IFS= read -r path; do
  [[ -f $path && ! -L $path ]] || continue
  comment=$(comment_for "$path")
  [[ -n $comment ]] || continue
  head -n 5 "$path" | grep -q -e '@generated' -e 'DO NOT EDIT' && continue
  head -n 3 "$path" | grep -qF "$licence" && continue
  if $check; then
    echo "no licence line: $path"
    missing=$((missing + 1))
    continue
  fi
  # A file with DOS line ends gets a DOS line end.
  end=$'\n'
  head -n 1 "$path" | grep -q $'\r$' && end=$'\r\n'
  copy=$(mktemp)
  if head -c 2 "$path" | grep -q '^#!'; then
    { head -n 1 "$path"; printf '%s%s' "$comment" "$end"; tail -n +2 "$path"; } > "$copy"
  else
    { printf '%s%s' "$comment" "$end"; cat "$path"; } > "$copy"
  fi
  cat "$copy" > "$path"  # in place, keeping the file's mode
  rm -f "$copy"
  echo "licence line added: $path"
done < <(list_files)

if $check && ((missing)); then
  echo "$missing source files lack the line; run .ci/spdx-lines.sh" >&2
  exit 1
fi
exit 0
