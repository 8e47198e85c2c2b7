#!/usr/bin/env bash
# Prints what cutting a piece open costs: velorin-mesh's time and peak memory for the same
# profile whole (360 degrees) and cut open (--angle 90, whose cut faces are the section split
# into triangles), on a wavy 100,000-point outline and on sawtooths of 40,000 and 100,000 points
# (the shape that made ear clipping quadratic). The wavy outline's decimals lie in a line to
# finer than STL's floats at a thousandth apart, so it is written as OBJ, the sawtooths as STL.
# bench/cut_run.sh [BUILD_DIR] [RUNS]   (build first: cmake --build --preset ci --target velorin-mesh)
set -eu
build=${1:-build/ci}
runs=${2:-5}
mesh=$build/velorin-mesh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

wavy() {  # a wavy solid of $1 points from x 0 to 100, standing on the axis at both ends
  awk -v n="$1" 'BEGIN { print "-1 0 8"; print "0 0 0"
    for (i = 0; i < n; i++) { x = i * 100 / n; printf "%.5f %.5f -1\n", x, 10 + 3 * sin(x / 3) }
    print "100 0 -1"; print "-1 -1 -1" }'
}

sawtooth() {  # $1 points whose radius alternates between 10 and 5, solid down to the axis
  awk -v n="$1" 'BEGIN { print "-1 0 8"; print "0 0 0"
    for (i = 0; i < n; i++) printf "%.5f %d -1\n", i * 100 / n, i % 2 ? 10 : 5
    print "100 0 -1"; print "-1 -1 -1" }'
}

run() {  # PROFILE N ANGLE FORMAT: the median wall seconds and the largest peak memory (MB) of
  # $runs runs
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$mesh" -n "$2" --angle "$3" -f "$4" -o /dev/null \
      "$work/$1.dat"
    cat "$work/time"
  done > "$work/times"
  local seconds kb
  seconds=$(awk '{print $1}' "$work/times" | median)
  kb=$(awk '{print $2}' "$work/times" | sort -g | tail -1)
  echo "$seconds $((kb / 1024))"
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: bench/cut_run.sh $build $runs   (medians of $runs runs, written to /dev/null)"
echo
wavy 100000 > "$work/wavy100000.dat"
sawtooth 40000 > "$work/saw40000.dat"
sawtooth 100000 > "$work/saw100000.dat"
printf '%-14s %4s %4s %8s %8s %6s %7s %7s\n' profile N file "360 s" "90 s" ratio "360 MB" "90 MB"
for row in "wavy100000 71 obj" "wavy100000 8 obj" "saw40000 8 stl" "saw100000 8 stl"; do
  set -- $row
  read -r whole whole_mb < <(run "$1" "$2" 360 "$3")
  read -r cut cut_mb < <(run "$1" "$2" 90 "$3")
  printf '%-14s %4s %4s %8s %8s %6s %7s %7s\n' "$1" "$2" "$3" "$whole" "$cut" \
    "$(echo "scale=2; $cut / $whole" | bc)" "$whole_mb" "$cut_mb"
done
