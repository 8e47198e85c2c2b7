#!/usr/bin/env bash
# The README's first command, run as written in a copy of the tree, with GoogleTest and Google
# Benchmark hidden from CMake: the main job needs only CMake and a C++ compiler.
# readme_first_command.sh SOURCE_DIR
set -u
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
command=$(grep -m 1 '^    cmake --preset default' "$source/README.md" | sed 's/^    //')
[ -n "$command" ] || { echo "README.md shows no first command"; exit 1; }
hidden="cmake --preset default -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
hidden+=" -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
echo "$command"
(cd "$work" && bash -euc "${command/cmake --preset default/$hidden}") > "$work/log" 2>&1 ||
  { cat "$work/log"; echo "the README's first command failed"; exit 1; }
grep -q '} // union' "$work/goblet.inc" || { echo "no scene in goblet.inc"; exit 1; }
echo "the README's first command works without the test libraries"
