#!/usr/bin/env bash
# Prints velorin-mesh's time on drawings of many rects stacked along the axis: each stands on the
# axis and overlaps its neighbours, so that their union is one piece whose outline has a step at
# every rect (a few hundred thousand points for 100,000 rects). Written as STL at -n 8, the union
# and the writing included; the median of RUNS runs (3), by wall time, with its CPU time beside it
# (on a shared machine the wall time also counts the others' work).
# bench/rects_run.sh VELORIN_MESH [RUNS]   e.g. bench/rects_run.sh build/ci/velorin-mesh
set -eu
mesh=$1 runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rects() {  # $1 rects, 1 mm apart along the axis, each 1.5 mm tall, 10 to 16 mm wide
  awk -v n="$1" 'BEGIN {
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40mm\" height=\"%dmm\" viewBox=\"0 0 40 %d\">\n", n + 2, n + 2
    printf "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"%d\"/>\n", n + 2
    for (k = 0; k < n; k++) printf "<rect x=\"0\" y=\"%d\" width=\"%d\" height=\"1.5\"/>\n", k, 10 + k % 7
    print "</svg>" }'
}

seconds_of() {  # wall seconds, peak memory and CPU seconds (user and system) of one run
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" "$@" > /dev/null 2> "$work/err" || {
    echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
  cat "$work/time"
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: $0 $*   (medians of $runs runs)"
for n in 10000 100000; do
  rects "$n" > "$work/rects.svg"
  points=$("$mesh" "$work/rects.svg" -n 8 -f stl --stats -o /dev/null 2>&1 |
           awk -F' = ' '/^vertices/ {print $2}')
  for _ in $(seq "$runs"); do seconds_of "$mesh" "$work/rects.svg" -n 8 -f stl -o "$work/rects.stl"; done |
    sort -n | awk -v n="$n" -v v="$points" -v r="$runs" '{ t[NR] = $1; m[NR] = $2; c[NR] = $3 + $4 }
      END { i = int((r + 1) / 2); printf "%d rects to STL at -n 8: %.2f s (%.2f s of CPU), peak %.0f MB (%s vertices; target for 100,000: under 5 s)\n", n, t[i], c[i], m[i] / 1024, v }'
done
