#!/usr/bin/env bash
# The README's first command, run as written in a copy of the tree, with GoogleTest and Google
# Benchmark hidden from CMake: the main job needs only CMake and a C++ compiler.
# readme_first_command.sh SOURCE_DIR [VELORIN]
# It builds velorin alone, which is all it runs. Given VELORIN (built from the same sources by
# another preset), the build step only checks that the configured tree has a velorin target, and VELORIN stands in for what it would build: a
# dependency on a test library fails at configure time, so this proves as much without building
# the tree again. .ci/run runs it without VELORIN, building as written.
set -u
source=$1 velorin=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
command=$(grep -m 1 '^    cmake --preset default' "$source/README.md" | sed 's/^    //')
[ -n "$command" ] || { echo "README.md shows no first command"; exit 1; }
echo "$command"
hidden="cmake --preset default -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
hidden+=" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
command=${command/cmake --preset default/$hidden}
if [ -n "$velorin" ]; then
  build="cmake --build --preset default --target velorin"
  [[ $command == *"$build"* ]] || { echo "the command has no build step"; exit 1; }
  stand_in="{ cmake --build --preset default --target help | grep -qx '\.\.\. velorin'; }"
  stand_in+=" && cp '$velorin' build/default/velorin"
  command=${command%%"$build"*}$stand_in${command#*"$build"}
fi
(cd "$work" && bash -euc "$command") > "$work/log" 2>&1 ||
  { cat "$work/log"; echo "the README's first command failed"; exit 1; }
grep -q '} // union' "$work/goblet.inc" || { echo "no scene in goblet.inc"; exit 1; }
echo "the README's first command works without the test libraries"
