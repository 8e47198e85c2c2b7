#!/usr/bin/env bash
# The newer programs' --version: the project's version and the makers as the banners name them,
# the licence the LICENSE file holds, status 0 and nothing on standard error.
# version_test.sh VELORIN_MESH VELORIN_RENDER PROJECT_VERSION LICENSE_FILE
set -u
mesh=$1 render=$2 version=$3 licence=$4
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT
makers="(c) 2026 the lathe tools authors"
grep -qx "Copyright $makers" "$licence" && grep -qx "MIT License" "$licence" ||
  { echo "LICENSE does not hold the MIT licence of $makers"; failed=1; }
for program in "$mesh" "$render"; do
  name=$(basename "$program")
  out=$("$program" --version 2> "$err")
  status=$?
  [ $status -eq 0 ] && [ ! -s "$err" ] ||
    { echo "$name --version: status $status, $(cat "$err")"; failed=1; }
  [ "$(head -n 1 <<< "$out")" = "$name $version $makers" ] ||
    { echo "$name --version: '$(head -n 1 <<< "$out")', not '$name $version $makers'"; failed=1; }
  grep -q "MIT licence" <<< "$out" || { echo "$name --version names no licence"; failed=1; }
done
[ $failed = 0 ] && echo "both programs name their version and licence"
exit $failed
