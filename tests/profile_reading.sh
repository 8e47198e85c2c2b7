#!/usr/bin/env bash
# The reading's messages are one text in every program that reads a profile: velorin's golden
# messages (without its banner) from velorin-mesh, and from velorin-render, which also reads "-"
# and answers -? and --help on standard output.
# profile_reading.sh mesh VELORIN_MESH GOLDEN_DIR
# profile_reading.sh render VELORIN_RENDER GOLDEN_DIR   (skipped, 77, without POV-Ray)
set -u
kind=$1 program=$(realpath "$2") golden=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

check() {  # what expected_status expected_err_file status err_file
  if [ "$2" != "$4" ] || ! cmp -s "$3" "$5"; then
    echo "$1: status $4 (expected $2), standard error (cat -A, expected < > actual):"
    diff <(cat -A "$3") <(cat -A "$5") | head -n 10
    failed=1
  fi
}

# velorin's messages after its banner and dialect line; a bad token's consequence as given.
messages_of() {  # case consequence
  tail -n +3 "$golden/$1.p1.err" | sed "s/; the scene holds the .* before it\$/$2/"
}

status_of() { cat "$golden/$1.p1.status" 2> /dev/null || echo 0; }

if [ "$kind" = mesh ]; then
  for case in bad_token_line split_crlf comments; do
    messages_of $case "; no mesh is written" > "$work/expected"
    expected_status=$(status_of $case)
    # Named or on standard input, the messages name no file.
    "$program" "$golden/$case.profile" > "$work/named" 2> "$work/err"
    status=$?
    check "velorin-mesh $case.profile" "$expected_status" "$work/expected" $status "$work/err"
    "$program" < "$golden/$case.profile" > "$work/piped" 2> "$work/err"
    status=$?
    check "velorin-mesh < $case.profile" "$expected_status" "$work/expected" $status "$work/err"
    cmp -s "$work/named" "$work/piped" || { echo "$case: named and piped meshes differ"; failed=1; }
  done
  "$program" < "$golden/typical.profile" > "$work/plain" 2> /dev/null
  cmp -s "$work/plain" "$work/piped" || { echo "comments change velorin-mesh's mesh"; failed=1; }
  # A folder named as the profile: the reason, as velorin gives it.
  mkdir "$work/folder"
  echo "### ERROR!  Cannot read the profile from '$work/folder': Is a directory" > "$work/expected"
  "$program" "$work/folder" > /dev/null 2> "$work/err"
  status=$?
  check "velorin-mesh FOLDER" 2 "$work/expected" $status "$work/err"
  [ $failed = 0 ] && echo "velorin-mesh: velorin's reading messages, named or piped"
  exit $failed
fi

# velorin-render: help needs no POV-Ray.
for option in -? --help; do
  "$program" "$option" > "$work/out" 2> "$work/err"
  status=$?
  if [ $status -ne 0 ] || [ -s "$work/err" ] || ! grep -q '^### Usage: velorin-render' "$work/out" ||
    ! grep -q 'PROFILE|DRAWING OUT.png' "$work/out"; then
    echo "velorin-render $option: status $status, output $(head -c 80 "$work/out")"
    failed=1
  fi
done
if ! command -v povray > /dev/null; then
  [ $failed = 0 ] || exit 1
  echo "SKIPPED: povray is not installed"
  exit 77
fi
cd "$work" || exit 1
for case in bad_token_line split_crlf comments; do
  messages_of $case "; the scene holds the 2 points before it" > expected
  expected_status=$(status_of $case)
  "$program" -s 32x24 "$golden/$case.profile" named.png 2> err
  status=$?
  check "velorin-render $case.profile" "$expected_status" expected $status err
  "$program" -s 32x24 - piped.png < "$golden/$case.profile" 2> err
  status=$?
  check "velorin-render - < $case.profile" "$expected_status" expected $status err
done
[ -s piped.png ] || { echo "velorin-render -: no picture"; failed=1; }
[ $failed = 0 ] && echo "velorin-render: velorin's reading messages; - and --help"
exit $failed
