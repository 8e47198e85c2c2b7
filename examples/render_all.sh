#!/usr/bin/env bash
# Renders every example profile with velorin-render, importing the lathe file on the way, and
# the goblet cut away.
# examples/render_all.sh [BUILD_DIR] [--refresh]
# Pictures go to BUILD_DIR/images; --refresh writes the tracked ones in docs/images instead.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$here/../build/default refresh=no
for argument in "$@"; do
  case $argument in
    --refresh) refresh=yes ;;
    *) build=$(cd "$argument" && pwd) ;;
  esac
done
images=$build/images
[ $refresh = yes ] && images=$here/../docs/images
mkdir -p "$images"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# kestrim writes NAME.dat beside NAME.lat: import a copy, then check it is the shipped profile.
cp "$here/bell.lat" "$work/" && (cd "$work" && "$build/kestrim" bell > /dev/null 2>&1)
cmp -s "$work/bell.dat" "$here/bell.dat" || { echo "bell.lat does not import as bell.dat"; exit 1; }
for profile in "$here"/*.dat; do
  name=$(basename "$profile" .dat)
  "$build/velorin-render" "$profile" "$images/$name.png"
  echo "$images/$name.png"
done
# The goblet cut open along its axis: its bowl, stem and foot in section.
"$build/velorin-render" --cut "$here/goblet.dat" "$images/goblet-cut.png"
echo "$images/goblet-cut.png"
