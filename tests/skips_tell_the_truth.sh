#!/usr/bin/env bash
# A test that found a fault reports the failure, never a skip: readme_scenes.sh with an edited
# README and render_script.sh with a render script that does not name the missing package, both
# where POV-Ray is not installed; with nothing wrong, they still report themselves skipped (77).
# A test whose own helper module is missing fails: only an outside client's absence is a skip.
# skips_tell_the_truth.sh SOURCE_DIR VELORIN VELORIN_POV3
set -u
source=$1 velorin=$2 pov3=$3
tests=$source/tests
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# A PATH without POV-Ray: the tools the scripts use, through a folder of links.
mkdir "$work/bin"
for tool in bash sed mktemp rm cp cat ln dirname tail grep; do
  ln -s "$(command -v $tool)" "$work/bin/$tool"
done
# The interpreter itself: a version manager's shim would look for tools that are not there.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$work/bin/python3"
without_povray() { PATH=$work/bin "$@" > "$work/out" 2>&1; }

mkdir -p "$work/source/examples"
cp "$source"/examples/scene-p?.pov "$work/source/examples/"
cp "$source/README.md" "$work/source/README.md"
without_povray bash "$tests/readme_scenes.sh" "$work/source" "$velorin" "$pov3"
status=$?
[ $status -eq 77 ] || { echo "README as it is, without POV-Ray: status $status"; failed=1; }
sed -i 's/object { LatheWork }/object { LatheWork scale 2 }/' "$work/source/README.md"
without_povray bash "$tests/readme_scenes.sh" "$work/source" "$velorin" "$pov3"
status=$?
if [ $status -ne 1 ] || ! grep -q "README.md does not show examples/scene-p1.pov as it is" "$work/out"; then
  echo "edited README, without POV-Ray: status $status: $(cat "$work/out")"
  failed=1
fi

# A render script that ends well without POV-Ray: the check of its message fails.
printf '#!/bin/sh\nexit 0\n' > "$work/render"
chmod +x "$work/render"
without_povray bash "$tests/render_script.sh" "$work/render" "$source/examples"
status=$?
if [ $status -ne 1 ] || ! grep -q "without POV-Ray: status 0" "$work/out"; then
  echo "a render script that does not fail, without POV-Ray: status $status: $(cat "$work/out")"
  failed=1
fi
# The drawing test where its own helper modules are not beside it (moved): a failure, not a skip.
# Debian's python3, as CMake picks for the drawing tests, where svgelements and shapely are.
python=/usr/bin/python3
if $python -c 'import svgelements, shapely' > /dev/null 2>&1; then
  mkdir -p "$work/moved/section"
  cp "$tests/section/drawing_test.py" "$work/moved/section/"
  $python "$work/moved/section/drawing_test.py" velorin-mesh "$source/examples" > "$work/out" 2>&1
  status=$?
  if [ $status -eq 0 ] || [ $status -eq 77 ] || ! grep -q "mesh_check" "$work/out"; then
    echo "drawing_test.py without its helper modules: status $status: $(cat "$work/out")"
    failed=1
  fi
fi
[ $failed = 0 ] && echo "failures found without POV-Ray or a helper module are reported as failures"
exit $failed
