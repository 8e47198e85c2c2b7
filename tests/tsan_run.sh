#!/usr/bin/env bash
# velorin's writer thread under ThreadSanitizer on the benchmark's profiles: into a pipe, a file
# and a full disk. Any report fails the run.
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
grep -q "ThreadSanitizer" "$work/err" && { cat "$work/err"; failed=1; }
[ $failed = 0 ] && echo "ThreadSanitizer: no report on pipe, file and full disk"
exit $failed
