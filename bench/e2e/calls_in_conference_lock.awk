# SPDX-License-Identifier: MIT
# Reads an strace -f log of a kestr run and prints how many system calls the
# first copy made while it held its conference's MCONF.DAT record lock.
{ sub(/^[0-9]+ +/, "") }
/^openat\(.*MCONF\.DAT/ { line = $0; sub(/.*= /, "", line); fd = line }
fd != "" && !done && !inside && index($0, "fcntl(" fd ", F_OFD_SETLK, {l_type=F_WRLCK") == 1 { inside = 1; next }
inside && index($0, "fcntl(" fd ", F_OFD_SETLK, {l_type=F_UNLCK") == 1 { inside = 0; done = 1; next }
inside { calls++ }
END { printf "%d\n", calls }
