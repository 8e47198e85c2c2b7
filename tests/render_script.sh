#!/usr/bin/env bash
# velorin-render end to end: a picture from a profile in a folder that holds a decoy piece.inc;
# velorin's message and status on a bad token; the missing package named when POV-Ray is absent.
# render_script.sh VELORIN_RENDER EXAMPLES_DIR
set -u
render=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
cd "$work" || exit 1

# Without POV-Ray on the PATH (bash and the core tools stay reachable through a folder of links).
mkdir bin
for tool in bash cat cp rm mktemp dirname tail; do ln -s "$(command -v $tool)" bin/$tool; done
PATH=$work/bin "$render" "$examples/goblet.dat" nopov.png > out 2> err
status=$?
if [ $status -ne 127 ] || ! grep -q "install the packages povray and povray-includes" err; then
  echo "without POV-Ray: status $status, message: $(cat err)"
  failed=1
fi

# A failure found so far is reported as one, with or without POV-Ray.
[ $failed = 0 ] || exit 1
if ! command -v povray > /dev/null; then
  echo "SKIPPED: povray is not installed"
  exit 77
fi

# A decoy in the caller's folder must not be taken for the piece.
echo 'sphere { <0, 0, 0>, 1000 texture { pigment { rgb <1, 0, 0> } } }' > piece.inc
"$render" -s 64x48 "$examples/goblet.dat" goblet.png 2> err
status=$?
[ $status -eq 0 ] && [ -s goblet.png ] || { echo "goblet: status $status: $(cat err)"; failed=1; }
"$render" -s 64x48 "$examples/goblet.dat" goblet2.png 2> /dev/null
mv piece.inc decoy
"$render" -s 64x48 "$examples/goblet.dat" goblet3.png 2> /dev/null
# POV-Ray stamps the render time into the PNG: compare the pixels alone.
pixels() { python3 -c '
import struct, sys, zlib
data, pos, idat = open(sys.argv[1], "rb").read(), 8, b""
while pos < len(data):
    size, kind = struct.unpack(">I4s", data[pos:pos + 8])
    idat += data[pos + 8:pos + 8 + size] if kind == b"IDAT" else b""
    pos += 12 + size
sys.stdout.buffer.write(zlib.decompress(idat))' "$1"; }
cmp -s <(pixels goblet2.png) <(pixels goblet3.png) || { echo "the picture depends on a piece.inc in the caller's folder"; failed=1; }
"$render" -p1 -s 64x48 -c 0.2,0.4,1 "$examples/vase.dat" vase.png 2> err && [ -s vase.png ] ||
  { echo "-p1 with a color failed: $(cat err)"; failed=1; }

printf '0 1 0\n1 2 -1\n2 x -1\n-1 -1 -1\n' > bad.dat
"$render" bad.dat bad.png 2> err
status=$?
if [ $status -ne 2 ] || ! grep -q "Not a number: 'x' on line 3, while reading point 3" err || [ -e bad.png ]; then
  echo "bad token: status $status, picture $(ls bad.png 2> /dev/null), message: $(cat err)"
  failed=1
fi

"$render" -c '1,1,1> } sphere { 0, 9' "$examples/goblet.dat" inject.png 2> err
status=$?
[ $status -eq 1 ] && [ ! -e inject.png ] || { echo "a color that is not three numbers was taken"; failed=1; }
[ $failed = 0 ] && echo "velorin-render: picture, private folder, statuses and messages"
exit $failed
