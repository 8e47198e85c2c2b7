#!/usr/bin/env bash
# Lists the tracked C++ files that clang-format (with the tree's .clang-format) would change, and
# fails if there is any. Run from anywhere in the tree: tests/format_check.sh
set -u
cd "$(dirname "$0")/.."
command -v clang-format > /dev/null || { echo "clang-format is not installed"; exit 2; }
failed=0
while IFS= read -r file; do
  if ! clang-format --dry-run -Werror "$file" > /dev/null 2>&1; then
    echo "$file"
    failed=1
  fi
done < <(git ls-files '*.cc' '*.h')
[ $failed = 0 ] || echo "clang-format -i on the files above formats them"
exit $failed
