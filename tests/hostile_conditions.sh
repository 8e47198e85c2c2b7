#!/usr/bin/env bash
# velorin and velorin-pov3 under hostile conditions: nothing hangs, nothing is lost.
# hostile_conditions.sh VELORIN VELORIN_POV3 GOLDEN_DIR
set -u
velorin=$1 pov3=$2 golden=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
banner=$'Velorin v2.10 (c) 2026 the lathe tools authors'

# An endless token is refused once it is longer than any number.
timeout 10 bash -c "tr '\0' 7 < /dev/zero | '$velorin' 2> '$work/err' > '$work/out'"
status=$?
expected="$banner
### ERROR!  Not a number: '7777777777777777777777777777777777777777'... on line 1, while reading point 1"
[ $status -eq 2 ] && [ "$(cat "$work/err")" = "$expected" ] ||
  fail "endless token: status $status, standard error: $(cat "$work/err")"

# SIGPIPE ignored, as services often run, and an endless producer: the failed write ends the run
# with its reason (timeout guards against the old endless run; the time taken is shown).
start=$(date +%s%N)
( trap '' PIPE
  yes '1 1 -1' | timeout 10 "$velorin" -p2 2> "$work/err"
  echo $? > "$work/status" ) | head -c 100 > /dev/null
ms=$((($(date +%s%N) - start) / 1000000))
expected="$banner
   Generating POV-Ray 2.0 object
### ERROR!  Cannot write the scene: Broken pipe"
status=$(cat "$work/status")
echo "ignored SIGPIPE, endless input: status $status after $ms ms"
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "$expected" ] ||
  fail "ignored SIGPIPE: status $status, standard error: $(cat "$work/err")"

# velorin-pov3 the same, on an endless scene (the goblet's pieces over and over).
scene=$golden/goblet.p2.out
last=$(grep -n '^        bounded_by$' "$scene" | tail -n 1 | cut -d: -f1)
( trap '' PIPE
  { head -n 6 "$scene"; while sed -n "7,$((last - 1))p" "$scene"; do :; done; } |
    timeout 10 "$pov3" 2> "$work/err"
  echo $? > "$work/status" ) | head -c 100 > /dev/null
status=$(cat "$work/status")
[ "$status" = 2 ] && [ "$(cat "$work/err")" = "### ERROR!  Cannot write the scene: Broken pipe" ] ||
  fail "velorin-pov3, ignored SIGPIPE: status $status, standard error: $(cat "$work/err")"

# A writer thread that cannot be started (no room for its stack): the main thread writes the same
# bytes, and a full disk still gives status 2 and its reason. Only where the program starts at all
# under the limit (a sanitizer's own reservations do not fit in it).
limited() { (ulimit -v 12000 && "$@"); }
if limited "$velorin" -? 2> /dev/null; [ $? -eq 1 ]; then
  limited "$velorin" -p2 < "$golden/goblet.profile" > "$work/out" 2> /dev/null
  status=$?
  [ $status -eq 0 ] && cmp -s "$work/out" "$golden/goblet.p2.out" ||
    fail "without a writer thread: status $status, $(cmp "$work/out" "$golden/goblet.p2.out")"
  limited "$velorin" -r < "$golden/typical.profile" > /dev/full 2> "$work/err"
  status=$?
  [ $status -eq 2 ] && grep -qx "### ERROR!  Cannot write the scene: No space left on device" "$work/err" ||
    fail "without a writer thread, full disk: status $status, standard error: $(cat "$work/err")"
else
  echo "velorin does not start under a 12 MB address space here; the in-process test covers it"
fi

# A failed read names its reason (standard input a folder).
"$velorin" < / > /dev/null 2> "$work/err"
status=$?
[ $status -eq 2 ] &&
  grep -qx "### ERROR!  Cannot read the profile from standard input: Is a directory" "$work/err" ||
  fail "velorin reading a folder: status $status, standard error: $(cat "$work/err")"
"$pov3" < / > /dev/null 2> "$work/err"
status=$?
[ $status -eq 2 ] &&
  grep -qx "### ERROR!  Cannot read the scene from standard input: Is a directory" "$work/err" ||
  fail "velorin-pov3 reading a folder: status $status, standard error: $(cat "$work/err")"

# Non-blocking standard input and output with a reader and a writer that pause: the same bytes.
python3 "$(dirname "$0")/nonblocking_pipes.py" "$velorin" "$pov3" "$golden" || failed=1

[ $failed = 0 ] && echo "nothing hangs, nothing is lost"
exit $failed
