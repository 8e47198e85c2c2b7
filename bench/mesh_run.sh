#!/usr/bin/env bash
# Prints velorin-mesh's figures: binary STL and GLB into a pipe against cat moving the same bytes,
# a failed write, triangles a second against OpenSCAD's rotate_extrude and wall time against
# Manifold's revolve on the same outline and segment count (each where installed), start-up on
# the goblet, 3MF's speed and size, and peak memory of a 100,000-point profile in every format.
# bench/mesh_run.sh [BUILD_DIR] [RUNS]   (build first: cmake --build --preset ci --target velorin-mesh)
# BASELINE=OTHER/velorin-mesh bench/mesh_run.sh ...  also times that binary's start-up, alternately.
set -eu
build=${1:-build/ci}
runs=${2:-5}
mesh=$build/velorin-mesh
here=$(cd "$(dirname "$0")" && pwd)
goblet=$here/../examples/goblet.dat
tools=$HOME/.cache/lathe-tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

times_of() {  # "wall cpu" seconds of one shell command line, timed by bash itself (no extra
  # process): wall to the microsecond, user + system of its processes to the millisecond
  local TIMEFORMAT='%3U %3S' start end
  { time {
    start=$EPOCHREALTIME
    eval "$1" > /dev/null 2>&1 || true
    end=$EPOCHREALTIME
  }; } 2> "$work/cpu"
  awk -v s="$start" -v e="$end" '{printf "%.6f %.3f\n", e - s, $1 + $2}' "$work/cpu"
}

seconds_of() { times_of "$1" | awk '{print $1}'; }

median_of() {  # runs a shell command line $runs times; prints the median seconds
  for _ in $(seq "$runs"); do seconds_of "$1"; done | median
}

ratio() { echo "scale=$3; $1 / $2" | bc; }

outline() {  # a wavy solid of $1 points from x 0 to 100, standing on the axis at both ends
  awk -v n="$1" 'BEGIN { print "-1 0 8"; print "0 0 0"
    for (i = 0; i < n; i++) { x = i * 100 / n; printf "%.5f %.5f -1\n", x, 10 + 3 * sin(x / 3) }
    print "100 0 -1"; print "-1 -1 -1" }'
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: bench/mesh_run.sh $build $runs   (medians of $runs runs)"
echo

outline 2000 > "$work/p2000.dat"
outline 100000 > "$work/p100000.dat"

# 1. About 10 million triangles into a pipe, against cat of the same bytes: the 2,000-point
# outline at -n 2600, and the 100,000-point one at -n 64 (where the union and the plan weigh more).
# STL is a record a facet; GLB is indexed, so fewer bytes for the same triangles.
pipe_figure() {  # FORMAT OUTLINE N
  "$mesh" --stats -f "$1" -n "$3" "$work/$2.dat" > "$work/big.$1" 2> "$work/stats"
  local bytes mesh_s cat_s triangles
  triangles=$(awk '/^triangles =/ {print $3}' "$work/stats")
  bytes=$(stat -c %s "$work/big.$1")
  # One after the other, run by run: the machine's load then weighs on both alike.
  for _ in $(seq "$runs"); do
    seconds_of "'$mesh' -f $1 -n $3 '$work/$2.dat' | cat > /dev/null" >> "$work/mesh_s"
    seconds_of "cat '$work/big.$1' | cat > /dev/null" >> "$work/cat_s"
  done
  mesh_s=$(median < "$work/mesh_s")
  cat_s=$(median < "$work/cat_s")
  rm "$work/mesh_s" "$work/cat_s" "$work/big.$1"
  echo "${1^^} into a pipe: $triangles triangles, $bytes bytes (${2#p}-point outline, -n $3)"
  printf '  %-28s%s s\n' "velorin-mesh -f $1 | cat" "$mesh_s" "cat big.$1 | cat" "$cat_s"
  echo "  ratio (cat time / mesh time, target >= 0.5): $(ratio "$cat_s" "$mesh_s" 2)"
}
for case in "p2000 2600" "p100000 64"; do
  set -- $case
  pipe_figure stl "$1" "$2"
  pipe_figure glb "$1" "$2"
done
set -- "$build" "$runs"
echo

# A failed write ends the run: the 100,000-point outline at -n 1000 (about 200 million
# triangles) into a full disk and into a pipe whose reader stops after 100 bytes.
if [ -c /dev/full ]; then
  echo "failed write, 100,000 points at -n 1000: into /dev/full" \
    "$(median_of "'$mesh' -n 1000 '$work/p100000.dat' > /dev/full") s"
fi
echo "failed write, 100,000 points at -n 1000: into | head -c 100" \
  "$(median_of "'$mesh' -n 1000 '$work/p100000.dat' | head -c 100") s"
echo

# 2. The 2,000-point outline at N = 64 written as binary STL to a file, against OpenSCAD and
# Manifold doing the same, run for run in turn (ours, theirs, ours, ...), whole processes. Each
# program's output is removed before each of its runs, untimed: replacing an existing file costs
# freeing its blocks (on a disk mounted with discard, about half of our run), a fresh file not.
alternate() {  # OURS_COMMAND THEIRS_COMMAND OURS_OUT THEIRS_OUT: "wall cpu" lines to ours/theirs
  : > "$work/ours"
  : > "$work/theirs"
  for _ in $(seq "$runs"); do
    rm -f "$3"
    times_of "$1" >> "$work/ours"
    rm -f "$4"
    times_of "$2" >> "$work/theirs"
  done
}
column_median() { awk -v c="$2" '{print $c}' "$work/$1" | median; }

ours="'$mesh' -f stl -n 64 -o '$work/ours.stl' '$work/p2000.dat'"
"$mesh" -f stl -n 64 -o "$work/ours.stl" "$work/p2000.dat"
ours_triangles=$((($(stat -c %s "$work/ours.stl") - 84) / 50))
echo "2,000-point outline at N = 64, binary STL to a fresh file:"
if command -v openscad > /dev/null; then
  {
    echo 'rotate_extrude($fn = 64) polygon(points = ['
    awk 'NR > 2 && $1 >= 0 && $2 >= 0 { printf "[%s, %s],\n", $2, $1 }' "$work/p2000.dat"
    echo '[0, 100], [0, 0]]);'
  } > "$work/outline.scad"
  alternate "$ours" "openscad -o '$work/scad.stl' '$work/outline.scad'" \
    "$work/ours.stl" "$work/scad.stl"
  ours_s=$(column_median ours 1) ours_cpu=$(column_median ours 2)
  scad_s=$(column_median theirs 1) scad_cpu=$(column_median theirs 2)
  scad_triangles=$(grep -c 'facet normal' "$work/scad.stl" || true)
  echo "  velorin-mesh  $ours_triangles triangles: wall $ours_s s, cpu $ours_cpu s"
  echo "  openscad      $scad_triangles triangles: wall $scad_s s, cpu $scad_cpu s"
  echo "  triangles/s by wall: $(ratio "$ours_triangles" "$ours_s" 0) against $(ratio "$scad_triangles" "$scad_s" 0):" \
    "ratio $(echo "scale=1; ($ours_triangles / $ours_s) / ($scad_triangles / $scad_s)" | bc) (target >= 150)"
  echo "  triangles/s by cpu:  $(ratio "$ours_triangles" "$ours_cpu" 0) against $(ratio "$scad_triangles" "$scad_cpu" 0):" \
    "ratio $(echo "scale=1; ($ours_triangles / $ours_cpu) / ($scad_triangles / $scad_cpu)" | bc)"
else
  ours_s=$(for _ in $(seq "$runs"); do
    rm -f "$work/ours.stl"
    seconds_of "$ours"
  done | median)
  echo "  velorin-mesh  $ours_triangles triangles: wall $ours_s s"
  echo "  openscad is not installed: no comparison"
fi

# Manifold (npm manifold-3d) from node: installed outside the tree, where npm reaches its registry.
if command -v node > /dev/null && command -v npm > /dev/null &&
  { [ -f "$tools/node_modules/manifold-3d/manifold.js" ] ||
    timeout 120 npm install --prefix "$tools" --no-audit --no-fund manifold-3d > /dev/null 2>&1; }; then
  alternate "$ours" "node '$here/manifold_revolve.mjs' '$work/p2000.dat' '$work/manifold.stl' 2>> '$work/manifold_own'" \
    "$work/ours.stl" "$work/manifold.stl"
  ours_s=$(column_median ours 1)
  manifold_s=$(column_median theirs 1)
  manifold_triangles=$((($(stat -c %s "$work/manifold.stl") - 84) / 50))
  # Its own account of each run: loading the library, revolving, writing.
  own() { sed -n "s/.*$1 \([0-9.]*\) ms.*/\1/p" "$work/manifold_own" | median; }
  echo "  velorin-mesh  $ours_triangles triangles: wall $ours_s s"
  echo "  manifold      $manifold_triangles triangles: wall $manifold_s s (node and manifold-3d" \
    "$(sed -n 's/.*"version": "\(.*\)".*/\1/p' "$tools/node_modules/manifold-3d/package.json");" \
    "in the process: loading $(own loading) ms, revolve and mesh $(own 'and mesh') ms, stl $(own stl) ms)"
  echo "  wall time, manifold / velorin-mesh: $(ratio "$manifold_s" "$ours_s" 1) (target >= 60)"
else
  echo "  node, npm or manifold-3d (npm could not fetch it) is missing: no comparison"
fi
echo

# 3. Start-up: the goblet is a few thousand triangles, so its run is mostly starting the process.
startup_ms() {  # median milliseconds of 20 runs of BINARY on the goblet, output to /dev/null
  if command -v hyperfine > /dev/null; then
    hyperfine -N --warmup 3 --runs 20 --export-csv "$work/startup.csv" "$1 $goblet" > /dev/null 2>&1
    awk -F, 'NR == 2 {print $4 * 1000}' "$work/startup.csv"
  else
    for _ in $(seq 20); do seconds_of "'$1' '$goblet'"; done | median | awk '{print $1 * 1000}'
  fi
}
if [ -n "${BASELINE:-}" ]; then
  # Round by round, ours then the baseline: median of the rounds' medians.
  for _ in $(seq "$runs"); do
    echo "$(startup_ms "$mesh") $(startup_ms "$BASELINE")"
  done > "$work/startup"
  ours_ms=$(column_median startup 1)
  base_ms=$(column_median startup 2)
  awk -v o="$ours_ms" -v b="$base_ms" 'BEGIN {printf "start-up, velorin-mesh on the goblet to" \
    " /dev/null: %.2f ms, the baseline %.2f ms: %+.2f ms (target within 1 ms)\n", o, b, o - b}'
else
  printf 'start-up, velorin-mesh on the goblet to /dev/null: %.2f ms (BASELINE=BINARY compares)\n' \
    "$(for _ in $(seq "$runs"); do startup_ms "$mesh"; done | median)"
fi
echo

# 4. 3MF (a ZIP of XML, so it needs a file it can seek in) against STL: the same piece, each
# written to a fresh file.
echo "3MF against STL, 2,000-point outline at -n 640, to a fresh file:"
for f in 3mf stl; do
  : > "$work/ours"
  for _ in $(seq "$runs"); do
    rm -f "$work/piece.$f"
    times_of "'$mesh' -n 640 -o '$work/piece.$f' '$work/p2000.dat'" >> "$work/ours"
  done
  bytes=$(stat -c %s "$work/piece.$f")
  [ $f = 3mf ] && tmf_bytes=$bytes
  rm "$work/piece.$f"
  awk -v f="${f^^}" -v b="$bytes" -v s="$(column_median ours 1)" \
    'BEGIN {printf "  %s %10d bytes in %.3f s: %.0f MB/s\n", f, b, s, b / s / 1e6}'
done
echo "  size, 3MF / STL: $(ratio "$tmf_bytes" "$bytes" 3)"
echo

# 5. Peak memory of a 100,000-point profile: complete at N = 71; at N = 65,536 (6.5 billion
# vertices, far too many to wait for) read from /proc once the triangles are streaming.
peak_small=$({ /usr/bin/time -f '%M' "$mesh" -n 71 "$work/p100000.dat" > /dev/null; } 2>&1 | tail -n 1)
"$mesh" -n 65536 "$work/p100000.dat" > /dev/null &
pid=$!
sleep 8
peak_large=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2> /dev/null || true
echo "peak memory, 100,000-point profile (OBJ to /dev/null; target < 200 MB whatever N):"
echo "  -n 71      ${peak_small} KB (the whole run)"
echo "  -n 65536   ${peak_large} KB (after 8 s of streaming triangles)"

# Every format, whole runs at N = 64 and 256; 3MF into a file, the others to /dev/null.
peak_of() {  # FORMAT N: max resident KB
  local out=/dev/null
  [ "$1" = 3mf ] && out=$work/peak.3mf && rm -f "$out"
  /usr/bin/time -f '%M' -o "$work/peak" "$mesh" -f "$1" -n "$2" -o "$out" "$work/p100000.dat" > /dev/null
  cat "$work/peak"
}
echo "  format   -n 64    -n 256   difference"
for f in stl obj ply 3mf glb; do
  small=$(peak_of "$f" 64)
  large=$(peak_of "$f" 256)
  printf '  %-6s %6d KB %6d KB %+6d KB\n' "$f" "$small" "$large" "$((large - small))"
done
rm -f "$work/peak.3mf"
echo

# 6. STEP, where the module was built: the lamp drawn, its time and peak memory; and what loading
# OpenCASCADE costs every start-up, which the module spares the other formats (it is preloaded
# here only to measure that).
module=$build/velorin-mesh-step.so
lamp=$here/../examples/lamp.svg
if [ -f "$module" ]; then
  step_s=$(median_of "'$mesh' '$lamp' -o '$work/lamp.step'")
  step_kb=$({ /usr/bin/time -f '%M' "$mesh" "$lamp" -o "$work/lamp.step"; } 2>&1 | tail -n 1)
  echo "STEP of the lamp: $(awk -v s="$step_s" 'BEGIN {printf "%.3f", s}') s, ${step_kb} KB peak"
  for _ in $(seq "$runs"); do
    echo "$(startup_ms "$mesh") $(LD_PRELOAD=$module startup_ms "$mesh")"
  done > "$work/startup"
  awk -v o="$(column_median startup 1)" -v p="$(column_median startup 2)" 'BEGIN {printf \
    "start-up on the goblet, OBJ: %.2f ms; with OpenCASCADE loaded as a linked one would: %.2f ms\n",
    o, p}'
else
  echo "STEP: no $module (OpenCASCADE is not installed)"
fi
echo

# 7. The figures of --stats on a traced cup of 1,000,000 points: what measuring its capacity adds
# to the run (the water's level is found by cutting the air with Clipper at a few heights).
awk 'BEGIN { print "-1 0 8"; print "0 0 0"; print "0 12 -1"; print "1 12 -1"
  for (i = 0; i < 1000000; i++) { x = 1 + i * 99 / 1000000; printf "%.6f %.5f 1\n", x, 12 + 3 * sin(x / 3) }
  print "-1 -1 -1" }' > "$work/cup.dat"
plain_s=$(median_of "'$mesh' '$work/cup.dat' -n 8 -f obj -o /dev/null")
stats_s=$(median_of "'$mesh' '$work/cup.dat' -n 8 -f obj -o /dev/null --stats")
awk -v p="$plain_s" -v s="$stats_s" 'BEGIN {printf \
  "1,000,000-point cup, -n 8, OBJ: %.2f s; with --stats (capacity included): %.2f s\n", p, s}'
