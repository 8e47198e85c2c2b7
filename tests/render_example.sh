#!/usr/bin/env bash
# examples/render.sh turns an example profile into a picture.
# render_example.sh EXAMPLES_DIR VELORIN
set -u
examples=$1 velorin=$2
if ! command -v povray > /dev/null; then
  echo "SKIPPED: povray is not installed"
  exit 77
fi
out=$(mktemp --suffix=.png)
trap 'rm -f "$out"' EXIT
"$examples/render.sh" "$examples/goblet.dat" "$out" "$velorin" > /dev/null && test -s "$out" &&
  echo "goblet.dat rendered"
