#!/usr/bin/env bash
# Prints the compiler's peak memory (maximum resident set, /usr/bin/time) and wall time for each
# unit of a build, heaviest first, one unit compiled at a time. Without arguments: every unit of
# the dev build (g++), then the drawing reader's units and its fuzz target in the fuzz preset's
# (clang, sanitizers). Each preset is configured in its own build folder with compile commands
# exported; the objects go to a scratch folder, so the build itself is left as it was.
# bench/compile_memory.sh [PRESET [PATTERN]]   PATTERN: an extended regex on the source's path
set -eu
source=$(cd "$(dirname "$0")/.." && pwd)

measure() {
  local preset=$1 pattern=$2 build="$source/build/$1" scratch
  cmake --preset "$preset" -S "$source" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > /dev/null
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  # One line a unit: its folder, then its command with the object sent to the scratch folder.
  /usr/bin/python3 - "$build/compile_commands.json" "$pattern" "$scratch" > "$scratch/units" <<'PY'
import json, re, shlex, sys
commands, pattern, scratch = json.load(open(sys.argv[1])), re.compile(sys.argv[2]), sys.argv[3]
for n, c in enumerate(commands):
    if not pattern.search(c["file"]):
        continue
    words = shlex.split(c["command"]) if "command" in c else c["arguments"]
    words[words.index("-o") + 1] = f"{scratch}/{n}.o"
    print(c["directory"], c["file"], shlex.join(words), sep="\t")
PY
  echo "preset $preset: $(head -n 1 "$scratch/units" | cut -f 3 | cut -d ' ' -f 1 | xargs -I{} sh -c '{} --version | head -n 1')"
  printf '%8s %8s  %s\n' "peak_MB" "time_s" "unit"
  while IFS=$'\t' read -r folder file command; do
    (cd "$folder" && eval "/usr/bin/time -f '%M %e' -o '$scratch/time' $command") ||
      { echo "the compile of $file failed"; return 1; }
    read -r kb seconds < "$scratch/time"
    printf '%8.0f %8.2f  %s\n' "$((kb * 1024 / 1000000))" "$seconds" "${file#"$source"/}"
  done < "$scratch/units" | sort -rn
}

echo "machine: $(nproc) cores, $(free -g | awk '/^Mem:/ { print $2 }') GB, load $(cut -d' ' -f1 /proc/loadavg)"
if [ $# -gt 0 ]; then
  measure "$1" "${2:-.}"
else
  measure dev .
  measure fuzz 'section/svg_|drawing_fuzz'
fi
