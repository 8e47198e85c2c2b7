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
### ERROR!  Not a number: '7777777777777777777777777777777777777777'... while reading point 1"
[ $status -eq 2 ] && [ "$(cat "$work/err")" = "$expected" ] ||
  fail "endless token: status $status, standard error: $(cat "$work/err")"

[ $failed = 0 ] && echo "nothing hangs, nothing is lost"
exit $failed
