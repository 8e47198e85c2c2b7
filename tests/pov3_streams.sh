#!/usr/bin/env bash
# velorin-pov3 streams: a 100 MB scene passes in constant memory, line for line, and a full disk is
# reported with status 2.   pov3_streams.sh VELORIN_POV3 GOLDEN_DIR
set -u
pov3=$1 golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# One golden scene's body repeated: 100 MB of velorin's text in balanced blocks.
scene=$golden/goblet.p2.out
for _ in $(seq 8); do cat "$scene"; done > "$work/block"
size=$(stat -c %s "$work/block")
repeats=$((100000000 / size + 1))
yes "$work/block" | head -n "$repeats" | xargs cat > "$work/big"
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
"$pov3" < "$work/block" > "$work/block3"
yes "$work/block3" | head -n "$repeats" | xargs cat | cmp -s - "$work/big3" ||
  { echo "the large scene is not rewritten as its parts are"; failed=1; }

"$pov3" < "$scene" > /dev/full 2> "$work/err"
status=$?
if [ $status -ne 2 ] || ! grep -q "Cannot write the scene to standard output" "$work/err"; then
  echo "full disk: status $status, message: $(cat "$work/err")"
  failed=1
fi
exit $failed
