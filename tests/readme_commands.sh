#!/usr/bin/env bash
# Every command the README marks as an example (an indented block after "<!-- example -->"), run
# in order as a new user would: in a copy of the tree, HOME a folder of its own, the programs the
# README installs into ~/.local on the PATH. A block that runs a program this machine lacks
# (velorin-render runs POV-Ray) is passed over, and said so; under CI every one must run.
# readme_commands.sh SOURCE_DIR
set -u
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$work" -xf -
mkdir "$work/home"
export HOME=$work/home PATH=$work/home/.local/bin:$PATH

# The marked blocks, one a line, blank lines between blocks.
blocks=$(awk '/^<!-- example -->$/ { take = 1; next }
  take && /^    / { sub(/^    /, ""); print; taken = 1; next }
  take && taken { print ""; take = 0; taken = 0 }' "$source/README.md")
[ -n "$blocks" ] || { echo "README.md marks no example"; exit 1; }

failed=0 passed_over=0
while IFS= read -r -d '' block; do
  [ -n "$block" ] || continue
  if [[ $block == *velorin-render* ]] && ! command -v povray > /dev/null; then
    echo "passed over (no POV-Ray): $block"
    passed_over=1
    continue
  fi
  echo "$block"
  (cd "$work" && timeout 600 bash -euc "$block") > "$work/log" 2>&1 ||
    { cat "$work/log"; echo "the README's example failed: $block"; failed=1; break; }
done < <(awk 'BEGIN { RS = ""; ORS = "\0" } { print }' <<< "$blocks")
[ $failed = 0 ] || exit 1
[ $passed_over = 0 ] || [ "${CI:-}" != true ] || { echo "CI runs every example"; exit 1; }
echo "every example of the README runs as written, in order"
