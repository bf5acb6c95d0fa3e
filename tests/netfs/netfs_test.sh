#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# netfs_test.sh DRIVER
# Sets up two GlusterFS volumes on this machine and mounts each twice with the
# FUSE client, as two machines would, then runs the cross-mount DRIVER on them:
#   exact    write-behind, quick-read and stat-prefetch off; mounted with
#            direct-io-mode=enable and attribute-timeout=0
#   control  Gluster's defaults, which the driver must catch losing work
# Everything runs in network, mount and PID namespaces of its own: glusterd,
# the bricks and the clients talk over this namespace's loopback at
# 10.77.0.1 only, and their sockets, state and logs stay in a scratch
# directory. Every process is stopped by the pid it was started with, and
# whatever is left dies with the PID namespace. A mount that hangs is cut off
# by a time limit, aborted through /sys/fs/fuse/connections and reported as
# Gluster's hang. Exit 77 (a skip) without glusterfs, /dev/fuse or root.
set -uo pipefail
driver=$1
address=10.77.0.1
driver_limit=${CORVALE_NETFS_DRIVER_LIMIT:-130} # seconds; the whole label has 180

skip() {
  echo "SKIP: $*" >&2
  exit 77
}

if [[ -z ${CORVALE_NETFS_INSIDE:-} ]]; then
  ((EUID == 0)) || skip "GlusterFS and FUSE mounts need root"
  for program in glusterd gluster glusterfs; do
    command -v "$program" > /dev/null || skip "$program missing: apt-get install glusterfs-server glusterfs-client"
  done
  for program in unshare ip mountpoint timeout; do
    command -v "$program" > /dev/null || skip "$program missing: apt-get install util-linux iproute2 coreutils"
  done
  [[ -c /dev/fuse ]] || skip "/dev/fuse missing: load the fuse module (modprobe fuse)"
  unshare --net --mount --pid --fork --mount-proc --propagation private --kill-child true 2> /dev/null ||
    skip "no network, mount and PID namespaces here (unshare failed)"
  exec unshare --net --mount --pid --fork --mount-proc --propagation private --kill-child \
    env CORVALE_NETFS_INSIDE=1 bash "$0" "$@"
fi

scratch=$(mktemp -d /tmp/corvale-netfs-XXXXXX)
declare -A client_pid=() connection=()
glusterd_pid=
mounts=(exact-a exact-b control-a control-b)
failed=0

say() { echo "netfs: $*" >&2; }

stop_pid() { # PID: TERM, then KILL after 5 s
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2> /dev/null || return 0
  kill -TERM "$pid" 2> /dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2> /dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2> /dev/null
}

abort_connection() { # MOUNT
  local id=${connection[$1]:-}
  [[ -n $id && -e /sys/fs/fuse/connections/$id/abort ]] || return 0
  echo 1 > "/sys/fs/fuse/connections/$id/abort"
  say "aborted the FUSE connection $id of $1 through /sys/fs/fuse/connections"
}

teardown() {
  local name
  for name in "${mounts[@]}"; do
    local point=$scratch/mnt/$name
    grep -q " ${point} " /proc/self/mountinfo || continue # an aborted mount is still mounted
    timeout 10 umount "$point" 2> /dev/null || { abort_connection "$name"; umount -l "$point"; }
  done
  for name in "${!client_pid[@]}"; do stop_pid "${client_pid[$name]}"; done
  for pidfile in /run/gluster/vols/*/*.pid; do
    [[ -f $pidfile ]] && stop_pid "$(< "$pidfile")"
  done
  stop_pid "$glusterd_pid"
  if ((failed)); then
    for log in "$scratch"/log/{exact,control}-?.log "$scratch"/log/bricks/*.log; do
      [[ -f $log ]] && grep -E '\] (E|C) \[' "$log" | tail -5 | sed "s|^|${log##*/}: |" >&2
    done
  fi
  rm -rf "$scratch"
}
trap teardown EXIT

fail() {
  failed=1
  say "FAIL: $*"
  exit 1
}

# The namespace's own loopback and address; nothing of the host's.
ip link set lo up || fail "loopback"
ip addr add "$address/32" dev lo || fail "address $address"
# glusterd keeps its socket and pid files in /run, its state in
# /var/lib/glusterd and its logs in /var/log/glusterfs: here all are ours.
mkdir -p "$scratch"/{state,log,bricks,mnt}
mount -t tmpfs tmpfs /run && mkdir -p /run/gluster || fail "a /run of our own"
mkdir -p /var/lib/glusterd /var/log/glusterfs
mount --bind "$scratch/state" /var/lib/glusterd && mount --bind "$scratch/log" /var/log/glusterfs ||
  fail "glusterd's directories"
mountpoint -q /sys/fs/fuse/connections || mount -t fusectl fusectl /sys/fs/fuse/connections ||
  fail "fusectl, to abort a hung mount"

started=$SECONDS
glusterd -N --log-file="$scratch/log/glusterd.log" &
glusterd_pid=$!
timeout 20 bash -c 'until gluster --mode=script pool list > /dev/null 2>&1; do sleep 0.2; done' ||
  fail "glusterd did not answer within 20 s"

volume() { # NAME [OPTION VALUE]...
  local name=$1
  shift
  timeout 30 gluster --mode=script volume create "$name" "$address:$scratch/bricks/$name" force > /dev/null ||
    fail "volume create $name"
  while (($#)); do
    timeout 30 gluster --mode=script volume set "$name" "$1" "$2" > /dev/null || fail "volume set $name $1 $2"
    shift 2
  done
  timeout 30 gluster --mode=script volume start "$name" > /dev/null || fail "volume start $name"
}
volume exact performance.write-behind off performance.quick-read off performance.stat-prefetch off
volume control

mount_client() { # NAME VOLUME [CLIENT OPTION]...
  local name=$1 volume=$2 point=$scratch/mnt/$1
  shift 2
  mkdir -p "$point"
  glusterfs -N --volfile-server="$address" --volfile-id="$volume" --log-file="$scratch/log/$name.log" "$@" \
    "$point" &
  client_pid[$name]=$!
  timeout 15 bash -c "until mountpoint -q '$point'; do sleep 0.1; done" || fail "mount of $volume at $name"
  # The connection's number under /sys/fs/fuse/connections is the mount's
  # minor device number.
  connection[$name]=$(mountpoint -d "$point" | cut -d: -f2)
  timeout 10 stat "$point" > /dev/null || fail "$name does not answer"
}
mount_client exact-a exact --direct-io-mode=enable --attribute-timeout=0
mount_client exact-b exact --direct-io-mode=enable --attribute-timeout=0
mount_client control-a control
mount_client control-b control
say "two volumes, each mounted twice, in $((SECONDS - started)) s"

# Processes that wait for an answer of a FUSE client, and the mounts they
# use; the clients themselves wait for requests.
report_blocked() {
  local found=0 stat pid waiting_in
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/}
    pid=${pid%/stat}
    waiting_in=$(cat "/proc/$pid/wchan" 2> /dev/null)
    [[ $waiting_in == *fuse* || $waiting_in == request_wait_answer ]] || continue
    [[ $(cat "/proc/$pid/comm" 2> /dev/null) != gluster* ]] || continue
    local files
    files=$(ls -l "/proc/$pid/fd" 2> /dev/null | grep -o "$scratch/mnt/[a-z-]*" | sort -u | tr '\n' ' ')
    say "process $pid ($(cat "/proc/$pid/comm" 2> /dev/null)) blocked in $waiting_in on ${files:-a mount}"
    found=1
  done
  return $((!found))
}

# The driver runs in a process group of its own, so that what it started
# can be stopped with it. At the time limit, what waits on a FUSE client is
# reported first: a signal would end those waits and hide the hang.
export CORVALE_NETFS_EXACT_A=$scratch/mnt/exact-a CORVALE_NETFS_EXACT_B=$scratch/mnt/exact-b
export CORVALE_NETFS_CONTROL_A=$scratch/mnt/control-a CORVALE_NETFS_CONTROL_B=$scratch/mnt/control-b
setsid "$driver" &
driver_pid=$!
deadline=$((SECONDS + driver_limit))
while kill -0 "$driver_pid" 2> /dev/null && ((SECONDS < deadline)); do sleep 0.2; done
if kill -0 "$driver_pid" 2> /dev/null; then
  failed=1
  if report_blocked; then
    say "Gluster hung: its FUSE client stopped answering and the run was cut off after $driver_limit s."
    say "This is GlusterFS's hang, not a result of kestr's; nothing passed."
  else
    say "the cross-mount run was cut off after $driver_limit s"
  fi
  for name in "${mounts[@]}"; do abort_connection "$name"; done
  kill -KILL -- "-$driver_pid" 2> /dev/null
  wait "$driver_pid"
  exit 1
fi
wait "$driver_pid"
result=$?
((result == 0)) || fail "the cross-mount driver exited with $result"
say "passed in $((SECONDS - started)) s"
