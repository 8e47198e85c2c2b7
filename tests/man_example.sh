#!/usr/bin/env bash
# The example in velorin's manual page is run and must print exactly what the page shows.
# man_example.sh VELORIN MANUAL_PAGE
set -eu
velorin=$1 page=$2
example=$(sed -n '/^\.SH EXAMPLE/,/^\.SH/p' "$page" | sed -n '/^\.nf/,/^\.fi/p' | sed '1d;$d' |
          sed 's/\\e/\\/g; s/\\-/-/g')
command=$(head -n 1 <<< "$example" | sed 's/^\$ //; s/| velorin /| "$VELORIN" /')
expected=$(tail -n +2 <<< "$example")
actual=$(VELORIN=$velorin bash -c "$command")
if [ "$actual" != "$expected" ]; then
  echo "the manual page's example differs from what velorin prints:"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "manual page example: identical"
