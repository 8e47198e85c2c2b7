#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from its seed corpus and fails on any finding.
# tests/fuzz/run.sh [BUILD_DIR [SECONDS]]   (defaults build/fuzz, from the fuzz preset, and 60)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$(cd "$here/../.." && pwd)/build/fuzz} seconds=${2:-60}
usage() {
  echo "usage: tests/fuzz/run.sh [BUILD_DIR [SECONDS]]   (defaults build/fuzz and 60)"
  echo "build the targets first (clang): cmake --preset fuzz && cmake --build --preset fuzz"
  exit 2
}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
[ -d "$build" ] && build=$(cd "$build" && pwd)  # the targets run in a folder of their own
for target in profile lathe pov3 mesh drawing; do
  [ -x "$build/tests/${target}_fuzz" ] || { echo "no $build/tests/${target}_fuzz"; usage; }
done
for target in profile lathe pov3 mesh drawing; do
  work=$(mktemp -d)
  cp "$here"/corpus/$target/* "$work"/
  echo "fuzzing $target for $seconds s"
  dict=()
  case $target in
    profile | mesh) dict=(-dict="$here/profile.dict") ;;
    drawing) dict=(-dict="$here/svg.dict") ;;
  esac
  (cd "$work" && "$build/tests/${target}_fuzz" -max_total_time="$seconds" -close_fd_mask=3 \
      -max_len=8192 -print_final_stats=1 "${dict[@]}" "$work" 2>&1 | grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY' ) ||
    { echo "fuzz target $target failed"; exit 1; }
  # libFuzzer leaves crash-* files in its working directory when it finds something.
  if ls "$work"/crash-* "$work"/leak-* "$work"/timeout-* > /dev/null 2>&1; then
    echo "fuzz target $target found a failing input"; exit 1
  fi
  rm -rf "$work"
done
