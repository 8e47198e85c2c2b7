#!/usr/bin/env bash
# Runs each libFuzzer target for a bounded time from its seed corpus and fails on any finding: a
# crash, a leak, a unit over the memory limit, a unit over the time limit or a slow unit.
# tests/fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]   (defaults build/fuzz, 60 and all five)
# Each finding is kept in BUILD_DIR/fuzz-findings/TARGET/, named by its kind (crash-, leak-,
# oom-, timeout-, slow-unit-) and hash, to be renamed for what it shows and added to the corpus.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$(cd "$here/../.." && pwd)/build/fuzz} seconds=${2:-60}
targets=("${@:3}")
[ ${#targets[@]} -gt 0 ] || targets=(profile lathe pov3 mesh drawing)
# Each reader answers a unit of a few kilobytes in milliseconds; a unit slower than slow_unit
# seconds is a finding, one slower than unit_seconds ends the run, and so does one that needs
# more than rss_mb (the sanitizers' shadow memory included).
slow_unit=2 unit_seconds=5 rss_mb=2048
usage() {
  echo "usage: tests/fuzz/run.sh [BUILD_DIR [SECONDS [TARGET...]]]   (defaults build/fuzz, 60 and"
  echo "       profile lathe pov3 mesh drawing)"
  echo "build the targets first (clang): cmake --preset fuzz && cmake --build --preset fuzz"
  exit 2
}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || usage
[ -d "$build" ] && build=$(cd "$build" && pwd)  # the targets run in a folder of their own
for target in "${targets[@]}"; do
  [ -x "$build/tests/${target}_fuzz" ] || { echo "no $build/tests/${target}_fuzz"; usage; }
done

fuzz() {  # target work: libFuzzer's status; its output in work/log, its findings in work/found
  local dict=()
  case $1 in
    profile | mesh) dict=(-dict="$here/profile.dict") ;;
    drawing) dict=(-dict="$here/svg.dict") ;;
  esac
  (cd "$2" && "$build/tests/${1}_fuzz" -max_total_time="$seconds" -close_fd_mask=3 \
    -max_len=8192 -timeout="$unit_seconds" -report_slow_units="$slow_unit" \
    -rss_limit_mb="$rss_mb" -artifact_prefix=found/ -print_final_stats=1 "${dict[@]}" corpus \
    2>&1 | tee log | { grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY|Slowest' || :; })
}

failed=0
for target in "${targets[@]}"; do
  work=$(mktemp -d)
  mkdir "$work/corpus" "$work/found"
  cp "$here"/corpus/$target/* "$work/corpus/"
  echo "fuzzing $target for $seconds s"
  status=0
  fuzz "$target" "$work" || status=$?
  # A slow unit leaves a file and status 0; a crash, leak, time-out or lack of memory, status 1.
  if [ $status -ne 0 ] || [ -n "$(ls -A "$work/found")" ]; then
    echo "fuzz target $target failed (status $status)"
    sed -n '/ERROR/,$p' "$work/log" | head -n 40  # the report and its stack, without the stats
    mkdir -p "$build/fuzz-findings/$target"
    for finding in "$work"/found/*; do
      [ -e "$finding" ] || continue
      mv "$finding" "$build/fuzz-findings/$target/"
      echo "kept: $build/fuzz-findings/$target/${finding##*/}"
    done
    failed=1
  fi
  rm -rf "$work"
done
[ $failed = 0 ] || echo "name each kept input for what it shows and add it to tests/fuzz/corpus/TARGET/"
exit $failed
