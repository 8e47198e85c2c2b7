#!/usr/bin/env bash
# Prints velorin-mesh's figures: binary STL into a pipe against cat moving the same bytes,
# triangles a second against OpenSCAD's rotate_extrude on the same outline and segment count
# (where openscad is installed), and peak memory of a 100,000-point profile at small and large N.
# bench/mesh_run.sh [BUILD_DIR] [RUNS]   (build first: cmake --build --preset ci --target velorin-mesh)
set -eu
build=${1:-build/ci}
runs=${2:-5}
mesh=$build/velorin-mesh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

seconds_of() {  # wall seconds of one shell command line, timed by bash itself (no extra process)
  local TIMEFORMAT=%R
  { time eval "$1" > /dev/null 2>&1; } 2> "$work/seconds" || true
  cat "$work/seconds"
}

median_of() {  # runs a shell command line $runs times; prints the median seconds
  for _ in $(seq "$runs"); do seconds_of "$1"; done | median
}

cpu_of() {  # user + system seconds of one command (the machine is shared: wall time wanders)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" > /dev/null 2>&1 || true
  awk '{print $1 + $2}' "$work/cpu"
}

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

# 1. Binary STL of about 10 million triangles into a pipe, against cat of the same bytes: the
# 2,000-point outline at -n 2600, and the 100,000-point one at -n 64 (where the union and the plan
# weigh more).
for case in "p2000 2600" "p100000 64"; do
  set -- $case
  "$mesh" -f stl -n "$2" "$work/$1.dat" > "$work/big.stl"
  bytes=$(stat -c %s "$work/big.stl")
  triangles=$(( (bytes - 84) / 50 ))
  # One after the other, run by run: the machine's load then weighs on both alike.
  for _ in $(seq "$runs"); do
    seconds_of "'$mesh' -f stl -n $2 '$work/$1.dat' | cat > /dev/null" >> "$work/mesh_s"
    seconds_of "cat '$work/big.stl' | cat > /dev/null" >> "$work/cat_s"
  done
  mesh_s=$(median < "$work/mesh_s")
  cat_s=$(median < "$work/cat_s")
  rm "$work/mesh_s" "$work/cat_s"
  echo "STL into a pipe: $triangles triangles, $bytes bytes (${1#p}-point outline, -n $2)"
  echo "  velorin-mesh -f stl | cat   $mesh_s s"
  echo "  cat big.stl | cat           $cat_s s"
  echo "  ratio (cat time / mesh time, target >= 0.5): $(echo "scale=2; $cat_s / $mesh_s" | bc)"
  rm "$work/big.stl"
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

# 2. Triangles a second against OpenSCAD on the same 2,000-point outline at N = 64, by wall
# time and by processor time (user + system).
"$mesh" -f stl -n 64 -o "$work/ours.stl" "$work/p2000.dat"
ours_triangles=$(( ($(stat -c %s "$work/ours.stl") - 84) / 50 ))
ours_s=$(median_of "'$mesh' -f stl -n 64 -o '$work/ours.stl' '$work/p2000.dat'")
ours_cpu=$(for _ in $(seq "$runs"); do
  cpu_of "$mesh" -f stl -n 64 -o "$work/ours.stl" "$work/p2000.dat"; done | median)
echo "2,000-point outline at N = 64, binary STL to a file:"
echo "  velorin-mesh  $ours_triangles triangles: wall $ours_s s, cpu $ours_cpu s"
if command -v openscad > /dev/null; then
  {
    echo 'rotate_extrude($fn = 64) polygon(points = ['
    awk 'NR > 2 && $1 >= 0 && $2 >= 0 { printf "[%s, %s],\n", $2, $1 }' "$work/p2000.dat"
    echo '[0, 100], [0, 0]]);'
  } > "$work/outline.scad"
  scad_runs=$(( runs < 3 ? runs : 3 ))
  scad_s=$(for _ in $(seq "$scad_runs"); do
    seconds_of "openscad -o '$work/scad.stl' '$work/outline.scad'"; done | median)
  scad_cpu=$(for _ in $(seq "$scad_runs"); do
    cpu_of openscad -o "$work/scad.stl" "$work/outline.scad"; done | median)
  scad_triangles=$(grep -c 'facet normal' "$work/scad.stl" || true)
  echo "  openscad      $scad_triangles triangles: wall $scad_s s, cpu $scad_cpu s (median of $scad_runs)"
  echo "  triangles/s by wall: $(echo "$ours_triangles / $ours_s" | bc) against $(echo "$scad_triangles / $scad_s" | bc):" \
    "ratio $(echo "scale=1; ($ours_triangles / $ours_s) / ($scad_triangles / $scad_s)" | bc) (target >= 100)"
  echo "  triangles/s by cpu:  $(echo "$ours_triangles / $ours_cpu" | bc) against $(echo "$scad_triangles / $scad_cpu" | bc):" \
    "ratio $(echo "scale=1; ($ours_triangles / $ours_cpu) / ($scad_triangles / $scad_cpu)" | bc)"
else
  echo "  openscad is not installed: no comparison"
fi
echo

# 3. Peak memory of a 100,000-point profile: complete at N = 71; at N = 65,536 (6.5 billion
# vertices, far too many to wait for) read from /proc once the triangles are streaming.
peak_small=$( { /usr/bin/time -f '%M' "$mesh" -n 71 "$work/p100000.dat" > /dev/null; } 2>&1 | tail -n 1)
"$mesh" -n 65536 "$work/p100000.dat" > /dev/null &
pid=$!
sleep 8
peak_large=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2> /dev/null || true
echo "peak memory, 100,000-point profile (OBJ to /dev/null; target < 200 MB whatever N):"
echo "  -n 71      ${peak_small} KB (the whole run)"
echo "  -n 65536   ${peak_large} KB (after 8 s of streaming triangles)"
