#!/usr/bin/env bash
# Prints velorin-mesh's time and peak memory on a drawn section of SEGMENTS cubic Béziers (a
# wavy outline on the axis), as STL at the default tolerance, median of 5 runs.
# bench/drawing_run.sh VELORIN_MESH [SEGMENTS]   e.g. bench/drawing_run.sh build/ci/velorin-mesh
set -eu
mesh=$1 segments=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk -v n="$segments" 'BEGIN {
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100mm\" height=\"%dmm\" viewBox=\"0 0 100 %d\">\n", n / 10 + 10, n / 10 + 10
  printf "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"%d\"/>\n<path d=\"M 0 0 H 40", n / 10 + 10
  for (i = 0; i < n; i++) {
    y = i / 10; w = (i % 2) ? 8 : -8
    printf " C %g %g %g %g 40 %g", 40 + w, y + 0.03, 40 + w, y + 0.07, y + 0.1
  }
  printf " H 0 Z\"/>\n</svg>\n" }' > "$work/wavy.svg"
times=()
for _ in 1 2 3 4 5; do
  /usr/bin/time -f "%e %M" -o "$work/time" "$mesh" "$work/wavy.svg" -f stl -o "$work/wavy.stl"
  times+=("$(cat "$work/time")")
done
printf '%s\n' "${times[@]}" | sort -n | sed -n 3p |
  awk -v n="$segments" '{ printf "drawing of %d cubic segments to STL: %.2f s, peak %.1f MB (median of 5)\n", n, $1, $2 / 1024 }'
echo "machine: $(nproc) cores, $(uname -m); command: $0 $*"
