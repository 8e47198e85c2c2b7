#!/usr/bin/env bash
# Makes a picture of a profile from its mesh: velorin-mesh writes a smooth OBJ, Blender 3.4
# imports it with its default settings and renders it (Workbench engine, no GPU needed).
# examples/render_mesh.sh VELORIN_MESH PROFILE OUT.png [WIDTHxHEIGHT]
#   e.g. examples/render_mesh.sh build/default/velorin-mesh examples/goblet.dat docs/images/goblet-mesh.png
set -eu
mesh=$1 profile=$2 out=$3 size=${4:-480x600}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mesh" --smooth -o "$work/piece.obj" "$profile"
blender -b --factory-startup --python "$here/render_mesh.py" -- "$work/piece.obj" "$work/piece.png" \
  "$size" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
[ -f "$work/piece.png" ] || { cat "$work/log"; echo "Blender wrote no picture"; exit 1; }
mv "$work/piece.png" "$out"
