#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from its seed corpus and fails on any finding.
# tests/fuzz/run.sh BUILD_DIR SECONDS   (BUILD_DIR from the fuzz preset)
set -eu
build=$1 seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
for target in profile lathe pov3 mesh; do
  work=$(mktemp -d)
  cp "$here"/corpus/$target/* "$work"/
  echo "fuzzing $target for $seconds s"
  (cd "$work" && "$build/tests/${target}_fuzz" -max_total_time="$seconds" -close_fd_mask=3 \
      -max_len=8192 -print_final_stats=1 "$work" 2>&1 | grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY' ) ||
    { echo "fuzz target $target failed"; exit 1; }
  # libFuzzer leaves crash-* files in its working directory when it finds something.
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* > /dev/null 2>&1; then
    echo "fuzz target $target found a failing input"; exit 1
  fi
  rm -rf "$work"
done
