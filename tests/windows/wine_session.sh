#!/bin/sh
# SPDX-License-Identifier: MIT
# wine_session.sh WINE [LAUNCHER]: the windows label's first test. Keeps one
# wineserver running for the prefix (WINEPREFIX, else ~/.wine) while the
# tests run, and two minutes after the last, so that each program under
# Wine starts in a tenth of a second instead of seconds; makes the prefix on
# first use, through the tests' launcher where one is given.
set -eu
wine=$1
launcher=${2:-$wine}
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
# The server leaves the test's output at once: it keeps none of its streams.
"$wineserver" -p 120 </dev/null >/dev/null 2>&1 || true
"$launcher" cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
