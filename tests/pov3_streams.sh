#!/usr/bin/env bash
# velorin-pov3 streams: a 100 MB scene passes in constant memory, line for line, and a full disk is
# reported with status 2.   pov3_streams.sh VELORIN_POV3 GOLDEN_DIR
set -u
pov3=$1 golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# One golden scene with its pieces repeated: 100 MB of velorin's text, one whole scene. The
# pieces stand between the block's opening (line 6) and the bounds of the whole.
scene=$golden/goblet.p2.out
last=$(grep -n '^        bounded_by$' "$scene" | tail -n 1 | cut -d: -f1)
split_scene() {  # FILE PREFIX: PREFIX.head, PREFIX.body (the pieces 8 times), PREFIX.tail
  head -n 6 "$1" > "$2.head"
  for _ in $(seq 8); do sed -n "7,$((last - 1))p" "$1"; done > "$2.body"
  tail -n +"$last" "$1" > "$2.tail"
}
split_scene "$scene" "$work/in"
repeats=$((100000000 / $(stat -c %s "$work/in.body") + 1))
repeated() { cat "$1.head"; yes "$1.body" | head -n "$repeats" | xargs cat; cat "$1.tail"; }
repeated "$work/in" > "$work/big"
/usr/bin/time -f '%M' -o "$work/kb" "$pov3" < "$work/big" > "$work/big3" 2> "$work/err"
status=$?
[ $status -eq 0 ] || { echo "status $status: $(cat "$work/err")"; failed=1; }
kb=$(tail -n 1 "$work/kb")
# Constant memory: the 100 MB scene takes no more than one scene of a few KB (within 1 MB, so that
# the check holds under the sanitizers' own overhead too).
/usr/bin/time -f '%M' -o "$work/kb_small" "$pov3" < "$scene" > /dev/null
small_kb=$(tail -n 1 "$work/kb_small")
echo "$(stat -c %s "$work/big") bytes in: peak resident size $kb KB, for one small scene $small_kb KB"
if [ "$kb" -gt $((small_kb + 1024)) ]; then
  echo "peak resident size grows with the input: not constant memory"
  failed=1
fi
[ "$(wc -l < "$work/big")" -eq "$(wc -l < "$work/big3")" ] || { echo "lines lost"; failed=1; }
"$pov3" < "$scene" > "$work/scene3"
split_scene "$work/scene3" "$work/out"
repeated "$work/out" | cmp -s - "$work/big3" ||
  { echo "the large scene is not rewritten as its parts are"; failed=1; }

"$pov3" < "$scene" > /dev/full 2> "$work/err"
status=$?
if [ $status -ne 2 ] || ! grep -qx "### ERROR!  Cannot write the scene: No space left on device" "$work/err"; then
  echo "full disk: status $status, message: $(cat "$work/err")"
  failed=1
fi
exit $failed
