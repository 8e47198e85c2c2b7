#!/usr/bin/env bash
# Prints the union's figures: the time of a profile that goes back and forth over one stretch of
# the axis (every stretch overlapping many others) at 5,000, 10,000 and 20,000 points, and the peak
# memory a profile point of the wavy outlines of 1,000,000 points (solid, and a hollow shell whose
# outline has two points for each of the profile's), the union included.
# bench/union_run.sh [BUILD_DIR] [RUNS]   (build first: cmake --build --preset ci --target velorin-mesh)
set -eu
build=${1:-build/ci}
runs=${2:-3}
mesh=$build/velorin-mesh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

seconds_of() {  # wall seconds of one run, timed by bash itself
  local TIMEFORMAT=%R
  { time "$@" > /dev/null 2>&1; } 2> "$work/seconds" || true
  cat "$work/seconds"
}

back_and_forth() {  # $1 points over x 0 to 9.9, radii 1 to 3, each stretch solid
  awk -v m="$1" 'BEGIN { print "0 1 0"
    for (k = 0; k < m; k++) printf "%g %.6f -1\n", (37 * k % 100) / 10, 1 + (k % 7) / 3
    print "-1 -1 -1" }'
}

wavy() {  # $1 points from x 0 to 100; $2 the wall: -1 solid, else a shell
  awk -v n="$1" -v wall="$2" 'BEGIN { print "-1 0 8"; print "0 0 0"
    for (i = 0; i < n; i++) { x = i * 100 / n; printf "%.5f %.5f %s\n", x, 10 + 3 * sin(x / 3), wall }
    print "100 0 -1"; print "-1 -1 -1" }'
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: bench/union_run.sh $build $runs   (medians of $runs runs)"
echo

echo "back and forth over x 0 to 9.9 (every stretch overlapping its neighbours), -n 8, OBJ to /dev/null:"
for points in 5000 10000 20000; do
  back_and_forth "$points" > "$work/back.dat"
  s=$(for _ in $(seq "$runs"); do seconds_of "$mesh" -n 8 "$work/back.dat"; done | median)
  echo "  $points points: $s s (target for 20,000: under 2 s)"
done
echo

echo "peak memory (max RSS), 1,000,000-point wavy outline, -n 8, binary STL to /dev/null:"
for wall in -1 0.5; do
  wavy 1000000 "$wall" > "$work/wavy.dat"
  kb=$( { /usr/bin/time -f '%M' "$mesh" -n 8 -f stl "$work/wavy.dat" > /dev/null; } 2>&1 | tail -n 1)
  kind=$([ "$wall" = -1 ] && echo "solid" || echo "shell ($wall)")
  echo "  $kind: $kb KB, $(( kb * 1024 / 1000002 )) bytes a profile point (target 300)"
done
