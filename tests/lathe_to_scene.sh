#!/usr/bin/env bash
# From a lathe file to a scene: kestrim writes vase.dat, velorin -p2 converts it.
# lathe_to_scene.sh KESTRIM VELORIN EXPECTED_DIR
set -eu
kestrim=$1 velorin=$2 expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# 14 unread bytes, division index 4 (8 segments), 33 unread bytes, 3 points: (0, 4) (6, 4) (9, 0).
{
  printf '%.0s\xa5' $(seq 14)
  printf '\x04'
  printf '%.0s\xa5' $(seq 33)
  printf '\x03\x00'
  printf '\x00\x00\x04\x00'
  printf '\x06\x00\x04\x00'
  printf '\x09\x00\x00\x00'
} > vase.lat
"$kestrim" vase > kestrim.out 2> /dev/null
cmp kestrim.out <(printf 'vase.lat contains 3 points\n')
cmp vase.dat "$expected/vase.dat"
"$velorin" -p2 < vase.dat > vase.inc 2> /dev/null
cmp vase.inc "$expected/vase.p2.out"
"$velorin" -r < vase.dat > vase.raw 2> /dev/null
cmp vase.raw "$expected/vase.r.out"
echo "lathe file to scene: identical"
