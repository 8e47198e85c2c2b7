#!/usr/bin/env bash
# velorin's and velorin-mesh's writer threads under ThreadSanitizer: into a pipe, a file, a full
# disk and a pipe whose reader leaves early. Any report fails the run.
# tests/tsan_run.sh [BUILD_DIR]   (default build/tsan, from the tsan preset)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/tsan}
if [ ! -x "$build/velorin" ] || [ ! -x "$build/bench/gen_profile" ]; then
  echo "usage: tests/tsan_run.sh [BUILD_DIR]"
  echo "no velorin and bench/gen_profile in $build; build them first:"
  echo "cmake --preset tsan && cmake --build --preset tsan"
  exit 2
fi
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/gen_profile" 200000 8 > "$work/big.dat"
"$build/bench/gen_profile" 2000 255 > "$work/raw.dat"
failed=0
check() {  # what, expected status, status
  if [ "$3" != "$2" ]; then echo "$1: status $3, expected $2"; failed=1; fi
}
"$build/velorin" -p2 < "$work/big.dat" 2> "$work/err" | cat > /dev/null
check "-p2 into a pipe" 0 "${PIPESTATUS[0]}"
"$build/velorin" -r < "$work/raw.dat" > "$work/scene" 2>> "$work/err"
check "-r into a file" 0 $?
"$build/velorin" -p1 < "$work/big.dat" > /dev/full 2>> "$work/err"
check "-p1 into a full disk" 2 $?
( trap '' PIPE
  "$build/velorin" -p2 < "$work/big.dat" 2>> "$work/err" | head -c 1000 > /dev/null
  echo "${PIPESTATUS[0]}" > "$work/status" )
check "-p2 into a pipe closed early, SIGPIPE ignored" 2 "$(cat "$work/status")"
# velorin-mesh's writer thread: STL and GLB into a pipe and a file, a full disk, a closed pipe.
if [ -x "$build/velorin-mesh" ]; then
  mesh=$build/velorin-mesh
  printf '0 0 0\n0 5 -1\n30 7 -1\n60 2 -1\n60 0 -1\n' > "$work/piece.dat"
  "$mesh" -n 4000 "$work/piece.dat" -f stl 2>> "$work/err" | cat > /dev/null
  check "mesh STL into a pipe" 0 "${PIPESTATUS[0]}"
  "$mesh" -n 4000 "$work/piece.dat" -o "$work/piece.glb" 2>> "$work/err"
  check "mesh GLB into a file" 0 $?
  "$mesh" -n 4000 "$work/piece.dat" -f obj > /dev/full 2>> "$work/err"
  check "mesh OBJ into a full disk" 2 $?
  ( trap '' PIPE
    "$mesh" -n 4000 "$work/piece.dat" -f stl 2>> "$work/err" | head -c 1000 > /dev/null
    echo "${PIPESTATUS[0]}" > "$work/status" )
  check "mesh STL into a pipe closed early, SIGPIPE ignored" 2 "$(cat "$work/status")"
fi
grep -q "ThreadSanitizer" "$work/err" && { cat "$work/err"; failed=1; }
[ $failed = 0 ] && echo "ThreadSanitizer: no report on pipe, file, full disk and a closed pipe"
exit $failed
