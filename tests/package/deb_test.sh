#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# deb_test.sh CPACK CMAKE BUILD_DIR MAN_SOURCE_DIR VERSION
# Builds the .deb from the build tree, unpacks it with dpkg -x, and checks the
# programs and man pages in it; also that a stripped install works.
set -euo pipefail
cpack=$1 cmake=$2 build=$3 man_source=$4 version=$5
programs=(kestr kestr-check kestr-read kestr-sample-board)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$scratch"/out/*.deb)
[[ -f ${debs[0]} ]] || fail "no .deb written"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Package) == corvale ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version"

dpkg -x "$deb" "$scratch/root"
check_tree() {  # ROOT PREFIX
  local root=$1 prefix=$2
  for program in "${programs[@]}"; do
    local path=$root$prefix/bin/$program
    [[ -x $path ]] || fail "$path missing"
    [[ $("$path" --version) == "$program (Corvale) $version" ]] || fail "$path --version"
  done
  for source in "$man_source"/*.[15]; do
    local page=${source##*/} section=${source##*.}
    [[ -f $root$prefix/share/man/man$section/$page ]] || fail "man page $page missing"
  done
}
check_tree "$scratch/root" /usr

# Every page renders without a warning, where man is installed.
if command -v man > /dev/null; then
  for page in "$scratch"/root/usr/share/man/man*/*; do
    MANWIDTH=80 man -l "$page" > "$scratch/page.txt" 2> "$scratch/warnings.txt" || fail "man -l $page"
    [[ -s $scratch/page.txt && ! -s $scratch/warnings.txt ]] || { cat "$scratch/warnings.txt" >&2; fail "man -l $page"; }
  done
else
  echo "man is not installed: pages not rendered"
fi

"$cmake" --install "$build" --prefix "$scratch/installed" --strip > /dev/null || fail "cmake --install --strip"
check_tree "$scratch/installed" ""
echo "package $(basename "$deb") holds ${#programs[@]} programs and their pages"
