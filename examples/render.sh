#!/usr/bin/env bash
# Renders a profile to a PNG picture with POV-Ray 3.7: velorin -p2, the small rewrite into 3.7
# syntax (tests/render/pov37.py), and a wrapper scene with a light, a texture for LatheWorkTex and
# the suggested camera.
# examples/render.sh PROFILE.dat OUT.png [VELORIN]
set -eu
profile=$1 out=$2
here=$(cd "$(dirname "$0")" && pwd)
velorin=${3:-$here/../build/default/velorin}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$velorin" -p2 < "$profile" 2> /dev/null |
  python3 -c "import sys; sys.path.insert(0, '$here/../tests/render'); import pov37; sys.stdout.write(pov37.rewrite(sys.stdin.read()))" \
  > "$work/piece.inc"
cat > "$work/scene.pov" << 'POV'
#version 3.7;
#include "colors.inc"
#include "shapes.inc"
global_settings { assumed_gamma 1.0 }
#declare LatheWorkTex = texture {
  pigment { color rgb <0.80, 0.62, 0.42> }
  finish { ambient 0.15 diffuse 0.75 specular 0.4 roughness 0.02 }
}
#declare LatheWork = object {
#include "piece.inc"
}
background { color rgb <0.93, 0.94, 0.96> }
camera { location Location look_at Look_At angle 95 }
light_source { Location + <-20, 30, -10> color rgb 1 }
light_source { Location + <25, -5, 0> color rgb 0.35 }
// Stand the piece upright and tip it toward the camera, about its middle.
object { LatheWork translate -Look_At rotate <0, 0, 90> rotate <-35, 0, 0> translate Look_At }
POV
povray +I"$work/scene.pov" +O"$out" +FN +W480 +H360 +A0.2 -D +L"$work" > /dev/null 2>&1 ||
  { echo "POV-Ray failed on $profile"; exit 1; }
echo "$out"
