#!/usr/bin/env bash
# Runs one golden case: run.sh VELORIN GOLDEN_DIR CASE TAG
# Input: CASE.profile (empty input when absent). Arguments: CASE.TAG.args, one per line, or the
# dialect option the tag names (p1, p2, v, r; "default" for none). Expected: CASE.TAG.out, and
# CASE.TAG.err and CASE.TAG.status (0 when absent) where present.
# With GOLDEN_UPDATE=1 it writes the expected files from the program instead of comparing.
set -u
bin=$1 dir=$2 case=$3 tag=$4
base=$dir/$case.$tag
args=()
if [ -f "$base.args" ]; then
  mapfile -t args < "$base.args"
else
  case $tag in
    p1|p2|v|r) args=("-$tag") ;;
    default) ;;
    *) echo "unknown tag $tag and no $base.args"; exit 1 ;;
  esac
fi
input=$dir/$case.profile
[ -f "$input" ] || input=/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" "${args[@]}" < "$input" > "$tmp/out" 2> "$tmp/err"
status=$?

if [ "${GOLDEN_UPDATE:-}" = 1 ]; then
  cp "$tmp/out" "$base.out"
  cp "$tmp/err" "$base.err"
  if [ "$status" = 0 ]; then rm -f "$base.status"; else echo "$status" > "$base.status"; fi
  exit 0
fi

if [ ! -f "$base.out" ]; then
  echo "no $case.$tag.out yet: from the top folder, write it with"
  echo "GOLDEN_UPDATE=1 ctest --preset dev -R 'golden\.$case\.'   (CONTRIBUTING.md)"
  exit 1
fi
failed=0
compare() {  # what expected actual
  if ! cmp -s "$2" "$3"; then
    echo "$1 differs from $2 (cat -A, expected < > actual):"
    diff <(cat -A "$2") <(cat -A "$3") | head -n 40
    failed=1
  fi
}
compare "standard output" "$base.out" "$tmp/out"
[ -f "$base.err" ] && compare "standard error" "$base.err" "$tmp/err"
expected_status=0
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
exit $failed
