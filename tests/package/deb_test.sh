#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# deb_test.sh CPACK CMAKE BUILD_DIR MAN_SOURCE_DIR VERSION hardened|unhardened
# Builds the .deb from the build tree twice with one SOURCE_DATE_EPOCH and
# compares the bytes, runs lintian on it where lintian is installed, unpacks
# it with dpkg -x and checks the programs (stripped, and hardened unless the
# build is not, as the sanitizer build), the documents and the man pages in
# it; also that a stripped install works and leaves out the package's own files.
set -euo pipefail
cpack=$1 cmake=$2 build=$3 man_source=$4 version=$5 hardening=$6
programs=(kestr kestr-check kestr-read kestr-sample-board)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 2026-12-24 00:00 UTC, any fixed time will do.
export SOURCE_DATE_EPOCH=1798070400
pack() {  # OUT_DIR: the .deb's path
  "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$1" > "$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; }
  local debs=("$1"/*.deb)
  [[ -f ${debs[0]} ]] || fail "no .deb written"
  echo "${debs[0]}"
}
deb=$(pack "$scratch/out")
again=$(pack "$scratch/again")
cmp -s "$deb" "$again" || fail "two builds with SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH differ"

[[ $(dpkg-deb -f "$deb" Package) == corvale ]] || fail "package name"
package_version=$(dpkg-deb -f "$deb" Version)
[[ $package_version =~ ^$version-[0-9]+$ ]] || fail "package version $package_version"
for field in Maintainer Homepage Depends; do
  [[ -n $(dpkg-deb -f "$deb" "$field") ]] || fail "no $field field"
done
[[ $(dpkg-deb -f "$deb" Section) == net ]] || fail "section"

# lintian's errors and warnings fail the test; its other tags are shown.
if command -v lintian > /dev/null; then
  lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" > "$scratch/lintian.txt" 2>&1 ||
    { cat "$scratch/lintian.txt" >&2; fail "lintian"; }
  grep -v 'running with root privileges' "$scratch/lintian.txt" || true
  ! grep -E 'binary-has-unneeded-section' "$scratch/lintian.txt" || fail "lintian: binaries not stripped"
  [[ $hardening == unhardened ]] || ! grep 'hardening-' "$scratch/lintian.txt" || fail "lintian: binaries not hardened"
else
  echo "lintian is not installed: the package is not checked with it"
fi

dpkg -x "$deb" "$scratch/root"
check_tree() {  # ROOT PREFIX
  local root=$1 prefix=$2
  for program in "${programs[@]}"; do
    local path=$root$prefix/bin/$program
    [[ -x $path ]] || fail "$path missing"
    [[ $("$path" --version) == "$program (Corvale) $version" ]] || fail "$path --version"
    # Read whole before it is searched: grep -q would stop readelf half-way.
    local elf
    elf=$(readelf -W --file-header --program-headers --dynamic --notes --section-headers --dyn-syms "$path")
    grep -q -e ' \.comment' -e ' \.debug_' <<< "$elf" && fail "$path is not stripped of .comment and debug"
    [[ $hardening == hardened ]] || continue
    grep -q 'Type: *DYN' <<< "$elf" || fail "$path is not position-independent"
    grep -q 'FLAGS.*BIND_NOW' <<< "$elf" || fail "$path is not bound now"
    grep -q GNU_RELRO <<< "$elf" || fail "$path has no read-only relocations"
    grep -q 'Build ID' <<< "$elf" || fail "$path has no build ID"
    grep -q '__stack_chk_fail' <<< "$elf" || fail "$path has no stack protector"
    grep -q '__[a-z]*printf_chk' <<< "$elf" || fail "$path calls no fortified function"
  done
  for source in "$man_source"/*.[15]; do
    local page=${source##*/} section=${source##*.}
    local installed=$root$prefix/share/man/man$section/$page.gz
    [[ -f $installed ]] || fail "man page $page.gz missing"
    # gzip -n: no name and no time stamp in the header.
    [[ $(od -An -tx1 -j3 -N5 "$installed" | tr -d ' \n') == 0000000000 ]] || fail "$page.gz is stamped"
    [[ $(zcat "$installed" | sed -n '/^\.TH /p') == *"\"Corvale $version\""* ]] || fail "$page.gz: not version $version"
  done
  local docs=$root$prefix/share/doc/corvale
  for document in copyright changelog.gz README.md.gz; do
    [[ -f $docs/$document ]] || fail "$docs/$document missing"
  done
  zcat "$docs/changelog.gz" | grep "^## \[$version\] - " > /dev/null || fail "changelog.gz has no entry for $version"
  local completions=$root$prefix/share/bash-completion/completions
  for program in "${programs[@]}"; do
    [[ -f $completions/$program ]] || fail "no bash completion for $program"
  done
}
check_tree "$scratch/root" /usr
[[ -f $scratch/root/usr/share/lintian/overrides/corvale ]] || fail "the package has no lintian override"
[[ $(zcat "$scratch/root/usr/share/doc/corvale/changelog.Debian.gz" | sed -n 1p) == "corvale ($package_version) "* ]] ||
  fail "changelog.Debian.gz does not begin with $package_version"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$scratch/root/usr/share/doc/corvale/copyright" || fail "copyright is not in the machine-readable form"

# Every page renders without a warning, where man is installed.
if command -v man > /dev/null; then
  for page in "$scratch"/root/usr/share/man/man*/*; do
    MANWIDTH=80 man --warnings -l "$page" > "$scratch/page.txt" 2> "$scratch/warnings.txt" || fail "man -l $page"
    [[ -s $scratch/page.txt && ! -s $scratch/warnings.txt ]] || { cat "$scratch/warnings.txt" >&2; fail "man -l $page"; }
  done
else
  echo "man is not installed: pages not rendered"
fi

"$cmake" --install "$build" --prefix "$scratch/installed" --strip > /dev/null || fail "cmake --install --strip"
check_tree "$scratch/installed" ""
# The package's own files belong to the package alone.
for package_only in share/doc/corvale/changelog.Debian.gz share/lintian; do
  [[ ! -e $scratch/installed/$package_only ]] || fail "cmake --install put $package_only there"
done
echo "package $(basename "$deb") ($hardening): $(stat -c %s "$deb") bytes, sha256 $(sha256sum < "$deb" | cut -d' ' -f1)," \
  "the same for both builds; ${#programs[@]} programs and their pages"
