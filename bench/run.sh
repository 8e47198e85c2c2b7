#!/usr/bin/env bash
# Prints velorin's throughput and memory against the pipe, a file copy and the printf baselines.
# bench/run.sh [BUILD_DIR] [RUNS]   (build first: cmake --workflow --preset ci)
set -eu
build=${1:-build/ci}
runs=${2:-5}
velorin=$build/velorin
printf_velorin=$build/bench/velorin_printf
printf_raw=$build/bench/raw_printf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

seconds_of() {  # wall seconds of one shell command line
  /usr/bin/time -f '%e' -o "$work/time" sh -c "$1" 2> /dev/null || true
  cat "$work/time"
}

peak_kb() {  # peak resident KB of velorin with its output into a pipe
  /usr/bin/time -f '%M' -o "$work/peak" "$velorin" "$1" < "$2" 2> /dev/null | cat > /dev/null
  tail -n 1 "$work/peak"
}

echo "machine: $(nproc) cores, $(awk '/model name/ {$1=$2=$3=""; print; exit}' /proc/cpuinfo | sed 's/^ *//'), $(uname -sr)"
echo "command: bench/run.sh $build $runs   (medians of $runs runs, each kind of run in turn)"
echo

"$build/bench/gen_profile" 20000 255 > "$work/raw.dat"
"$build/bench/gen_profile" 20000 255 long > "$work/raw_long.dat"
"$build/bench/gen_profile" 2000000 8 > "$work/big.dat"
"$build/bench/gen_profile" 1000 8 > "$work/small.dat"

printf '%-9s %11s %7s %7s %7s %7s %7s %7s %7s %7s %9s %7s\n' dialect bytes null_s pipe_s \
  cat2_s x_pipe file_s copy_s x_file MB/s printf_s x_printf
row() {  # name, option, profile, baseline command...
  local name=$1 option=$2 profile=$3; shift 3
  local out=$work/out copy=$work/copy
  "$velorin" "$option" < "$profile" > "$out" 2> /dev/null
  local bytes null=() pipe=() cat2=() file=() plain_copy=()
  bytes=$(stat -c %s "$out")
  for _ in $(seq "$runs"); do
    cat2+=("$(seconds_of "cat '$out' | cat > /dev/null")")
    pipe+=("$(seconds_of "'$velorin' $option < '$profile' | cat > /dev/null")")
    plain_copy+=("$(seconds_of "cat '$out' > '$copy'")")
    sync  # untimed: the page cache's writeback of a gigabyte would run into the next timing
    file+=("$(seconds_of "'$velorin' $option < '$profile' > '$copy'")")
    sync
    null+=("$(seconds_of "'$velorin' $option < '$profile' > /dev/null")")
  done
  rm -f "$copy"
  local baseline
  baseline=$(seconds_of "$* < '$profile' > /dev/null")
  awk -v n="$name" -v b="$bytes" -v s0="$(printf '%s\n' "${null[@]}" | median)" \
      -v p="$(printf '%s\n' "${pipe[@]}" | median)" -v c="$(printf '%s\n' "${cat2[@]}" | median)" \
      -v f="$(printf '%s\n' "${file[@]}" | median)" \
      -v k="$(printf '%s\n' "${plain_copy[@]}" | median)" -v base="$baseline" 'BEGIN {
    printf "%-9s %11d %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7.0f %7.2f %7.1f\n",
           n, b, s0, p, c, c / p, f, k, k / f, b / p / 1e6, base, base / s0 }'
  rm -f "$out"
}
row raw -r "$work/raw.dat" "$printf_raw"
row raw_long -r "$work/raw_long.dat" "$printf_raw"
row pov1 -p1 "$work/big.dat" "$printf_velorin" -p1
row pov2 -p2 "$work/big.dat" "$printf_velorin" -p2
row vivid -v "$work/big.dat" "$printf_velorin" -v

# velorin-pov3 on velorin's scenes of the same profile, whole scene check included, against cat
# moving its output through the same pipe.
pov3_row() {  # name, velorin option
  local scene=$work/scene.pov out=$work/scene3.pov pov3=() cat2=()
  "$velorin" "$2" < "$work/big.dat" > "$scene" 2> /dev/null
  "$build/velorin-pov3" < "$scene" > "$out"
  for _ in $(seq "$runs"); do
    cat2+=("$(seconds_of "cat '$out' | cat > /dev/null")")
    pov3+=("$(seconds_of "'$build/velorin-pov3' < '$scene' | cat > /dev/null")")
  done
  awk -v n="$1" -v b="$(stat -c %s "$out")" -v p="$(printf '%s\n' "${pov3[@]}" | median)" \
      -v c="$(printf '%s\n' "${cat2[@]}" | median)" 'BEGIN {
    printf "%-9s %11d %7s %7.2f %7.2f %7.2f %7s %7s %7s %7.0f\n", n, b, "", p, c, c / p, "", "", "", b / p / 1e6 }'
  rm -f "$scene" "$out"
}
pov3_row pov3_p1 -p1
pov3_row pov3_p2 -p2
echo
echo "raw: gen_profile 20000 255 (raw_long: the same with 17-digit numbers); the others:"
echo "gen_profile 2000000 8. null_s: velorin > /dev/null; pipe_s: velorin | cat > /dev/null;"
echo "cat2_s: cat of velorin's output | cat > /dev/null; x_pipe = cat2_s / pipe_s (1 = pipe speed);"
echo "file_s: velorin > file; copy_s: cat of the output > file; x_file = copy_s / file_s;"
echo "MB/s through the pipe; x_printf: the printf baseline's time over velorin's to /dev/null"
echo "(raw: bench/raw_printf, one printf per triangle line; others: velorin linked with snprintf per"
echo "number and stdio; one run). pov3_p1, pov3_p2: velorin-pov3 < velorin's -p1 or -p2 scene | cat,"
echo "against cat of velorin-pov3's output | cat (target x_pipe >= 0.1)."
echo
echo "peak resident KB (threads included, output into a pipe), 1,000 against 2,000,000 points:"
for option in -p1 -p2 -v -r; do
  printf '  %-4s %6d KB %6d KB\n' "$option" "$(peak_kb "$option" "$work/small.dat")" \
    "$(peak_kb "$option" "$work/big.dat")"
done
