#!/usr/bin/env bash
# velorin-render when stopped, misused or short of room: a signal in mid-render leaves no process
# and no folder behind; the size bounds; the output checked before POV-Ray runs; a temporary
# folder with a blank; one message per failure and a distinct status for each kind.
# render_robustness.sh VELORIN_RENDER EXAMPLES_DIR
set -u
render=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") examples=$(cd "$2" && pwd)
if ! command -v povray > /dev/null; then
  echo "SKIPPED: povray is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
cd "$work" || exit 1
mkdir tmp
export TMPDIR=$work/tmp
goblet=$examples/goblet.dat

expect() {  # what expected_status actual_status
  [ "$2" = "$3" ] || { echo "$1: status $3, expected $2: $(cat err 2> /dev/null)"; failed=1; }
}

# The processes whose parent is $1, as "pid name".
children_of() {
  local pid name
  for pid in $(cat /proc/"$1"/task/*/children 2> /dev/null); do
    read -r name 2> /dev/null < /proc/"$pid"/comm && echo "$pid $name"
  done
}

# A signal while POV-Ray renders: POV-Ray ends, the folder goes, the status is 128 + the signal.
for signal in TERM INT HUP; do
  env --default-signal=INT "$render" -s 3000x3000 "$goblet" killed.png 2> /dev/null &
  script=$!
  povray_pid=
  for _ in $(seq 200); do
    povray_pid=$(children_of "$script" | awk '$2 == "povray" { print $1 }')
    [ -n "$povray_pid" ] && break
    sleep 0.05
  done
  if [ -z "$povray_pid" ]; then
    echo "$signal: POV-Ray never started"
    failed=1
    wait "$script"
    continue
  fi
  sleep 0.3
  kill -s "$signal" "$script"
  wait "$script"
  status=$?
  expect "killed by $signal" $((128 + $(kill -l "$signal"))) $status
  for _ in $(seq 20); do kill -0 "$povray_pid" 2> /dev/null || break; sleep 0.05; done
  kill -0 "$povray_pid" 2> /dev/null && { echo "$signal: POV-Ray still runs"; failed=1; kill -KILL "$povray_pid"; }
  [ -z "$(ls -A tmp)" ] || { echo "$signal: left behind: $(ls tmp)"; failed=1; rm -rf tmp/*; }
  [ -e killed.png ] && { echo "$signal: a picture was written"; failed=1; }
done

# Sizes: each side 16 to 16384 pixels, at most 64 megapixels. An accepted size is shown by the
# output check that follows it (status 3), so that no large picture is rendered.
for size in 15x100 100x15 16385x16 16384x4097 8193x8192 99999x99999 0x0 16x 640X480 1e3x16; do
  "$render" -s "$size" "$goblet" nowhere/a.png 2> err
  expect "-s $size" 1 $?
  grep -q "^### ERROR!  Bad size '$size': WIDTHxHEIGHT, each side from 16 to 16384 pixels" err ||
    { echo "-s $size: $(cat err)"; failed=1; }
done
for size in 16x16384 16384x4096 8192x8192 0016x016; do
  "$render" -s "$size" "$goblet" nowhere/a.png 2> err
  expect "-s $size" 3 $?
done
"$render" -s 16x16 "$goblet" small.png 2> err
expect "-s 16x16" 0 $?

# Every output check comes before any work: a POV-Ray that would leave a mark is never started.
mkdir fake folder
printf '#!/bin/sh\ntouch "%s/povray-ran"\nexit 0\n' "$work" > fake/povray
chmod +x fake/povray
cp "$goblet" profile.dat
for out in folder profile.dat nowhere/x.png ""; do
  PATH=$work/fake:$PATH "$render" profile.dat "$out" 2> err
  expect "OUT '$out'" 3 $?
  [ -e povray-ran ] && { echo "OUT '$out': POV-Ray ran before the check"; failed=1; rm povray-ran; }
  [ "$(wc -l < err)" = 1 ] || { echo "OUT '$out': not one message: $(cat err)"; failed=1; }
done
cmp -s "$goblet" profile.dat || { echo "the profile was overwritten"; failed=1; }
[ -e folder/picture.png ] && { echo "a picture went into the folder"; failed=1; }
# A POV-Ray that fails, or that ends well without a picture: status 4.
PATH=$work/fake:$PATH "$render" "$goblet" fake.png 2> err
expect "POV-Ray without a picture" 4 $?
printf '#!/bin/sh\nexit 1\n' > fake/povray
PATH=$work/fake:$PATH "$render" "$goblet" fake.png 2> err
expect "POV-Ray failing" 4 $?
[ -e fake.png ] && { echo "a failed render left a picture"; failed=1; }

# A temporary folder whose path holds a blank.
mkdir "tmp with blank"
TMPDIR="$work/tmp with blank" "$render" -s 32x32 "$goblet" blank.png 2> err
expect "temporary folder with a blank" 0 $?
[ -s blank.png ] || { echo "no picture from a temporary folder with a blank"; failed=1; }
[ -z "$(ls -A "tmp with blank")" ] || { echo "the temporary folder was left behind"; failed=1; }

# One message for a profile velorin refuses; "nothing to draw" when every wall is 0; no message
# at all for a good profile, whose POV-Ray warnings show only with --verbose.
: > empty.dat
"$render" empty.dat empty.png 2> err
expect "empty profile" 2 $?
[ "$(cat err)" = "### ERROR!  The profile holds no point" ] || { echo "empty profile: $(cat err)"; failed=1; }
printf '1 2 0\n5 2 0\n9 3 0\n-1 -1 -1\n' > walls0.dat
"$render" walls0.dat walls0.png 2> err
expect "every wall 0" 2 $?
[ "$(cat err)" = "### ERROR!  Nothing to draw in 'walls0.dat': every stretch has a wall of 0 or a radius of 0" ] ||
  { echo "every wall 0: $(cat err)"; failed=1; }
[ -e walls0.png ] && { echo "every wall 0: a picture was written"; failed=1; }
"$render" -s 32x32 "$goblet" quiet.png 2> err
expect "a good profile" 0 $?
[ -s err ] && { echo "a good profile gives messages: $(cat err)"; failed=1; }
"$render" --verbose -s 32x32 "$goblet" verbose.png 2> err
grep -q "Parse Warning" err || { echo "--verbose does not show POV-Ray's warnings"; failed=1; }

# An input that cannot be read: 2, with the reason.
mkdir folder.svg
for input in nosuch.svg folder.svg; do
  "$render" "$input" out.png 2> err
  expect "unreadable '$input'" 2 $?
done
[ "$(cat err)" = "### ERROR!  Cannot read the drawing 'folder.svg': Is a directory" ] ||
  { echo "a folder as the drawing: $(cat err)"; failed=1; }
"$render" nosuch.dat out.png 2> err
[ "$(cat err)" = "### ERROR!  Cannot read the profile 'nosuch.dat': No such file or directory" ] ||
  { echo "a missing profile: $(cat err)"; failed=1; }

# A bad command line: 1. velorin missing beside the script and on the PATH: 5.
for arguments in "--elevation 91" "--elevation x" "--elevation" "--bogus" "a b"; do
  # shellcheck disable=SC2086
  "$render" $arguments out.png 2> err
  expect "arguments '$arguments'" 1 $?
done
mkdir alone
cp "$render" alone/
PATH=$work/fake:/usr/bin:/bin alone/velorin-render "$goblet" alone.png 2> err
expect "without velorin" 5 $?

# A velorin that dies names itself: status 5 and a message, not status 5 alone.
mkdir dying
cp "$render" dying/
ln -s "$(dirname "$render")/velorin-pov3" dying/
printf '#!/bin/sh\nkill -SEGV $$\n' > dying/velorin
chmod +x dying/velorin
dying/velorin-render "$goblet" dying.png 2> err
expect "velorin killed" 5 $?
grep -q "^### ERROR!  velorin failed on '.*' (stopped by signal SEGV)$" err || { echo "velorin killed: $(cat err)"; failed=1; }

# A temporary folder that cannot be used, and a file-size limit that the work files exceed: status
# 6 and one message that says which, never status 5 (velorin missing) or no message at all.
: > not-a-folder
for tmp in "$work/missing" "$work/not-a-folder"; do
  TMPDIR=$tmp "$render" -s 32x32 "$goblet" tmp.png 2> err
  expect "TMPDIR $tmp" 6 $?
  if ! grep -q "^### ERROR!  Cannot make a temporary folder in '$tmp' (TMPDIR): " err ||
    [ "$(wc -l < err)" != 1 ]; then
    echo "TMPDIR $tmp: $(cat err)"
    failed=1
  fi
done
for blocks in 1 6; do
  (ulimit -f "$blocks" && "$render" -s 32x32 "$goblet" limited.png 2> err)
  expect "ulimit -f $blocks" 6 $?
  grep -q "file-size limit (ulimit -f $blocks)" err || { echo "ulimit -f $blocks: $(cat err)"; failed=1; }
  [ -z "$(ls -A tmp)" ] || { echo "ulimit -f $blocks: left behind: $(ls tmp)"; failed=1; rm -rf tmp/*; }
  [ -e limited.png ] && { echo "ulimit -f $blocks: a picture was written"; failed=1; }
done

# A temporary folder too small for velorin's scene, the camera or the picture: a small file
# system of the test's own, in a private mount namespace (root only; said where skipped).
mkdir small
if [ "$(id -u)" = 0 ] && unshare -m true 2> /dev/null; then
  for size in 4k 20k 28k; do
    # shellcheck disable=SC2016
    unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size="$1" none "$2/small" &&
      TMPDIR=$2/small "$3" -s 32x32 "$4" "$2/full.png"' sh "$size" "$work" "$render" "$goblet" 2> err
    expect "TMPDIR of $size" 6 $?
    grep -q "^### ERROR!  Cannot write .* in the temporary folder '$work/small' (TMPDIR): no space left$" err ||
      { echo "TMPDIR of $size: $(cat err)"; failed=1; }
  done
else
  echo "SKIPPED: a full temporary folder needs root and a private mount namespace (unshare -m)"
fi

# Outputs that are there are written in place, whatever their folder: a writable file in a folder
# that is not (made as another user where root may write anywhere), /dev/null, /dev/stdout.
mkdir locked
printf 'old' > locked/open.png
chmod 666 locked/open.png
as_user=()
mkdir reachable
cp "$render" "$(dirname "$render")/velorin" "$(dirname "$render")/velorin-pov3" "$goblet" reachable/
if [ "$(id -u)" = 0 ]; then
  # Copies the other user can reach, wherever the build folder lies.
  chmod 755 "$work" reachable
  chmod 777 tmp
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 555 locked
fi
"${as_user[@]}" reachable/velorin-render -s 16x16 reachable/goblet.dat locked/open.png 2> err
expect "a writable file in a locked folder" 0 $?
[ "$(head -c 4 locked/open.png | tail -c 3)" = PNG ] || { echo "locked folder: no picture: $(cat err)"; failed=1; }
chmod 755 locked
"$render" -s 16x16 "$goblet" /dev/null 2> err
expect "/dev/null" 0 $?
"$render" -s 16x16 "$goblet" /dev/stdout 2> err > piped.png
expect "/dev/stdout" 0 $?
[ "$(head -c 4 piped.png | tail -c 3)" = PNG ] || { echo "/dev/stdout: no picture: $(cat err)"; failed=1; }

[ $failed = 0 ] && echo "velorin-render: signals, sizes, output checks, blanks, statuses and messages"
exit $failed
