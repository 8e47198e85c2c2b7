#!/usr/bin/env bash
# run.sh fails on every kind of finding and keeps its input: a stand-in for a libFuzzer target
# leaves the file and exits as libFuzzer does for each kind (a slow unit with status 0, an
# out-of-memory unit with 1 and "out-of-memory" on its output, as it did while run.sh passed).
# run_test.sh SOURCE_DIR
set -u
run=$1/tests/fuzz/run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The stand-in: FINDING (a kind, or none) and STATUS; it writes its arguments to args.
mkdir -p "$work/build/tests"
cat > "$work/build/tests/drawing_fuzz" << 'EOF'
#!/usr/bin/env bash
echo "$@" > "$ARGS"
prefix=$(printf '%s\n' "$@" | sed -n 's/^-artifact_prefix=//p')
if [ "$FINDING" != none ]; then
  echo "==1== ERROR: libFuzzer: $FINDING"
  echo "a unit" > "$prefix$FINDING-0123abcd"
fi
echo "Done 10 runs in 1 second(s)"
exit "$STATUS"
EOF
chmod +x "$work/build/tests/drawing_fuzz"
for target in profile lathe pov3 mesh; do
  ln -s drawing_fuzz "$work/build/tests/${target}_fuzz"
done

# kind status, then run.sh's expected status
while read -r finding status expected; do
  rm -rf "$work/build/fuzz-findings"
  FINDING=$finding STATUS=$status ARGS=$work/args bash "$run" "$work/build" 1 > "$work/out" 2>&1
  got=$?
  kept=$work/build/fuzz-findings/drawing/$finding-0123abcd
  if [ $got -ne "$expected" ]; then
    echo "$finding, target status $status: run.sh status $got, not $expected:"
    cat "$work/out"
    failed=1
  elif [ "$finding" != none ] && ! { [ -f "$kept" ] && grep -q "kept: $kept" "$work/out"; }; then
    echo "$finding, target status $status: the input is not kept and named:"
    cat "$work/out"
    failed=1
  fi
done << 'EOF'
none 0 0
none 1 1
crash 1 1
leak 1 1
oom 1 1
timeout 1 1
slow-unit 0 1
EOF

# Time-outs and memory are bounded per unit, and slow units reported.
for flag in -timeout= -rss_limit_mb= -report_slow_units= -artifact_prefix=; do
  grep -q -- " $flag[^ ]" "$work/args" || { echo "run.sh passes no $flag: $(cat "$work/args")"; failed=1; }
done
[ $failed = 0 ] && echo "run.sh fails on each kind of finding and keeps its input"
exit $failed
