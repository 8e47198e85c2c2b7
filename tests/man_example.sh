#!/usr/bin/env bash
# The first example in a manual page is run and must print exactly what the page shows.
# man_example.sh PROGRAM MANUAL_PAGE: the example's "| NAME " runs PROGRAM, NAME being the page's.
set -eu
program=$1 page=$2
name=$(basename "$page" .1)
example=$(sed -n '/^\.SH EXAMPLE/,/^\.SH/p' "$page" | sed -n '/^\.nf/,/^\.fi/{p;/^\.fi/q;}' |
          sed '1d;$d' | sed 's/\\e/\\/g; s/\\-/-/g')
command=$(head -n 1 <<< "$example" | sed "s/^\\$ //; s/| $name /| \"\$PROGRAM\" /")
expected=$(tail -n +2 <<< "$example")
actual=$(PROGRAM=$program bash -c "$command")
if [ "$actual" != "$expected" ]; then
  echo "the manual page's example differs from what $name prints:"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "manual page example: identical"
