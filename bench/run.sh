#!/usr/bin/env bash
# Prints velorin's throughput and memory against the printf baselines and the pipe.
# bench/run.sh [BUILD_DIR] [RUNS]   (build first: cmake --workflow --preset ci)
set -eu
build=${1:-build/ci}
runs=${2:-5}
velorin=$build/velorin
printf_velorin=$build/bench/velorin_printf
printf_raw=$build/bench/raw_printf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall seconds and largest peak resident size (KB) of $runs runs of a command line.
measure() {
  local input=$1; shift
  local times=() peak=0
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" < "$input" > /dev/null 2> /dev/null || true
    read -r seconds kb < "$work/time"
    times+=("$seconds")
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $peak"
}

pipe_seconds() {  # median time of cat | cat for a file of the given size
  head -c "$1" /dev/zero > "$work/bytes"
  local times=()
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e' -o "$work/time" sh -c "cat '$work/bytes' | cat > /dev/null"
    times+=("$(cat "$work/time")")
  done
  rm -f "$work/bytes"
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: bench/run.sh $build $runs   (medians of $runs runs, output to /dev/null)"
echo

"$build/bench/gen_profile" 20000 255 > "$work/raw.dat"
"$build/bench/gen_profile" 2000000 8 > "$work/big.dat"
"$build/bench/gen_profile" 1000 8 > "$work/small.dat"

printf '%-7s %9s %14s %9s %9s %12s %9s %10s %9s %9s\n' dialect points bytes seconds MB/s triangles/s peak_KB printf_s x_printf x_pipe
row() {  # dialect option, profile, points, baseline command...
  local name=$1 option=$2 profile=$3 points=$4; shift 4
  local bytes lines
  bytes=$("$velorin" "$option" < "$profile" 2> /dev/null | wc -c)
  lines=$("$velorin" "$option" < "$profile" 2> /dev/null | wc -l)
  read -r seconds peak <<< "$(measure "$profile" "$velorin" "$option")"
  read -r baseline _ <<< "$(measure "$profile" "$@")"
  local pipe
  pipe=$(pipe_seconds "$bytes")
  awk -v n="$name" -v p="$points" -v b="$bytes" -v s="$seconds" -v l="$lines" -v k="$peak" \
      -v f="$baseline" -v c="$pipe" -v raw="$([ "$option" = -r ] && echo 1 || echo 0)" 'BEGIN {
    tps = raw ? sprintf("%.3g", l / s) : "-";
    printf "%-7s %9d %14d %9.2f %9.0f %12s %9d %10.2f %9.1f %9.2f\n",
           n, p, b, s, b / s / 1e6, tps, k, f, f / s, c / s }'
}
row raw -r "$work/raw.dat" 20000 "$printf_raw"
row pov1 -p1 "$work/big.dat" 2000000 "$printf_velorin" -p1
row pov2 -p2 "$work/big.dat" 2000000 "$printf_velorin" -p2
row vivid -v "$work/big.dat" 2000000 "$printf_velorin" -v
echo
echo "x_printf: the printf baseline's time over velorin's (raw: bench/raw_printf, one printf per"
echo "triangle line; others: velorin linked with snprintf per number and stdio). x_pipe: the time of"
echo "'cat file | cat > /dev/null' for the same number of bytes over velorin's (1 = pipe speed)."
echo
echo "peak resident KB, 1,000 points against 2,000,000 points:"
for option in -p1 -p2 -v -r; do
  read -r _ small <<< "$(measure "$work/small.dat" "$velorin" "$option")"
  read -r _ big <<< "$(measure "$work/big.dat" "$velorin" "$option")"
  printf '  %-4s %6d KB %6d KB\n' "$option" "$small" "$big"
done
