#!/usr/bin/env bash
# The first example in velorin-mesh's manual page is run and must print exactly what it shows.
# man_example.sh VELORIN_MESH MANUAL_PAGE
set -eu
mesh=$1 page=$2
example=$(sed -n '/^\.SH EXAMPLE/,/^\.fi/p' "$page" | sed -n '/^\.nf/,/^\.fi/p' | sed '1d;$d' |
          sed 's/\\-/-/g')
command=$(head -n 1 <<< "$example" | sed 's/^\$ //; s/| velorin-mesh /| "$MESH" /')
expected=$(tail -n +2 <<< "$example")
actual=$(MESH=$mesh bash -c "$command")
if [ "$actual" != "$expected" ]; then
  echo "the manual page's example differs from what velorin-mesh prints:"
  diff <(echo "$expected") <(echo "$actual")
  exit 1
fi
echo "manual page example: identical"
