#!/usr/bin/env bash
# Prints how long the README's first command takes from a fresh clone, as a new user runs it:
# configure, build what it builds and convert the goblet; the median of RUNS (3) wall times, each
# in a clone of its own. CORES (default all) pins the runs to that many processors, so that
# `bench/first_command.sh 3 2` stands for a two-core machine.
# bench/first_command.sh [RUNS [CORES]]
set -eu
runs=${1:-3} cores=${2:-}
source=$(cd "$(dirname "$0")/.." && pwd)
command=$(grep -m 1 '^    cmake --preset default' "$source/README.md" | sed 's/^    //')
pin=()
[ -z "$cores" ] || pin=(taskset -c "0-$((cores - 1))")
times=()
for _ in $(seq "$runs"); do
  work=$(mktemp -d)
  git clone -q "$source" "$work/clone"
  start=$EPOCHREALTIME
  (cd "$work/clone" && "${pin[@]}" bash -euc "$command") > "$work/log" 2>&1 ||
    { cat "$work/log"; echo "the first command failed"; exit 1; }
  times+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')")
  rm -rf "$work"
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "machine: $(nproc) cores${cores:+, pinned to $cores}, load $(cut -d' ' -f1 /proc/loadavg)"
echo "command: $command"
printf 'from a fresh clone: %.1f s (median of %d; target: within 15 s on a quiet two-core machine)\n' \
  "$median" "$runs"
