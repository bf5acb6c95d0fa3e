#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks dosemu2 to /opt/corvale-dosemu2 when it is missing there; says what
# to do where it cannot. Never fails: the cases skip without the emulator.
set -u
archive=$1
prefix=/opt/corvale-dosemu2
if [[ -n "${CORVALE_DOSEMU2:-}" ]]; then
  echo "dosemu2 from CORVALE_DOSEMU2=$CORVALE_DOSEMU2"
elif [[ -x $prefix/libexec/dosemu2/dosemu2.bin ]]; then
  echo "dosemu2 is in $prefix"
elif [[ ! -f $archive ]]; then
  echo "no $archive: the dosemu2 cases will be skipped"
elif ! [[ -w /opt || (! -e /opt && -w /) ]]; then
  echo "cannot write /opt: unpack dosemu2 as root with: tar -xJf $archive -C /"
else
  # Unpacked beside and moved into place, so that no half tree is ever seen.
  mkdir -p /opt
  staging=$(mktemp -d /opt/.corvale-dosemu2.XXXXXX)
  if tar -xJf "$archive" -C "$staging" && mv "$staging/opt/corvale-dosemu2" "$prefix" 2>/dev/null; then
    echo "dosemu2 unpacked to $prefix"
  else
    echo "dosemu2 could not be unpacked to $prefix"
  fi
  rm -rf "$staging"
fi
exit 0
