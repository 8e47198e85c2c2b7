#!/usr/bin/env bash
# Renders every example profile to docs/images/NAME.png (build velorin first), importing the lathe
# file on the way.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/default}
mkdir -p "$here/../docs/images"
(cd "$here" && "$build/kestrim" bell > /dev/null 2>&1)
for profile in "$here"/*.dat; do
  name=$(basename "$profile" .dat)
  "$here/render.sh" "$profile" "$here/../docs/images/$name.png" "$build/velorin"
done
