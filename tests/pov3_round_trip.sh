#!/usr/bin/env bash
# Every golden POV-Ray 1.0/2.0 scene, rewritten by velorin-pov3, must parse and render in
# POV-Ray 3.7 without an error.   pov3_round_trip.sh VELORIN_POV3 GOLDEN_DIR
set -u
pov3=$1 golden=$2
if ! command -v povray > /dev/null; then
  echo "SKIPPED: povray is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/scene.pov" << 'POV'
#version 3.7;
#include "shapes.inc"
#declare LatheWorkTex = texture { pigment { rgb 1 } }
#declare LatheWork = object {
#include "piece.inc"
}
camera { location <0, 0, -100> look_at <0, 0, 0> }
object { LatheWork }
POV
render() { (cd "$work" && povray +Iscene.pov +Oout.png +W16 +H12 -D +L"$work" > log 2>&1); }
failed=0 count=0
for scene in "$golden"/*.out; do
  head -n 1 "$scene" | grep -q '^// POVRAY' || continue
  if ! "$pov3" < "$scene" > "$work/piece.inc" 2> "$work/err"; then
    # A coordinate that overflowed to inf is refused by name: no POV-Ray reads it.
    grep -q "POV-Ray reads no number" "$work/err" && continue
    echo "velorin-pov3 refused $(basename "$scene"): $(cat "$work/err")"
    failed=1
    continue
  fi
  # POV-Ray itself once ended with a failure status and no message under a heavily loaded CI run;
  # a scene it cannot parse fails the second try too.
  render
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "POV-Ray 3.7 ended with status $status on $(basename "$scene"); trying again:"
    tail -n 8 "$work/log"
    if ! render; then
      echo "POV-Ray 3.7 failed on $(basename "$scene") again:"
      grep -iE -A2 'error' "$work/log" | head -n 6
      tail -n 8 "$work/log"
      failed=1
    fi
  fi
  count=$((count + 1))
done
echo "$count golden scenes rewritten and rendered"
[ "$count" -gt 20 ] || { echo "too few POV-Ray scenes found"; failed=1; }
exit $failed
