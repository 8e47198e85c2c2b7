#!/usr/bin/env bash
# The README's POV-Ray scenes are the files examples/scene-p1.pov and scene-p2.pov, shown there
# word for word, and each renders in POV-Ray 3.7 as its first line says.
# readme_scenes.sh SOURCE_DIR VELORIN VELORIN_POV3
set -u
source=$1 velorin=$2 pov3=$3
failed=0
for scene in scene-p1 scene-p2; do
  indented=$(sed 's/^/    /' "$source/examples/$scene.pov")
  python3 -c 'import sys; sys.exit(open(sys.argv[1]).read().find(sys.argv[2]) < 0)' \
    "$source/README.md" "$indented" ||
    { echo "README.md does not show examples/$scene.pov as it is"; failed=1; }
done
# A failure found so far is reported as one, with or without POV-Ray.
[ $failed = 0 ] || exit 1
if ! command -v povray > /dev/null; then
  echo "SKIPPED: povray is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source"/examples/scene-p?.pov "$work"/
cd "$work" || exit 1
"$velorin" -p1 < "$source/examples/goblet.dat" > goblet.inc 2> /dev/null
povray +Iscene-p1.pov +Op1.png +W64 +H48 -D > p1.log 2>&1 && [ -s p1.png ] ||
  { echo "scene-p1.pov does not render:"; grep -i -A2 error p1.log; failed=1; }
"$velorin" -p2 < "$source/examples/goblet.dat" 2> /dev/null | "$pov3" > goblet.inc
povray +Iscene-p2.pov +Op2.png +W64 +H48 -D > p2.log 2>&1 && [ -s p2.png ] ||
  { echo "scene-p2.pov does not render:"; grep -i -A2 error p2.log; failed=1; }
[ $failed = 0 ] && echo "both README scenes render"
exit $failed
