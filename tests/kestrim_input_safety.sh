#!/usr/bin/env bash
# kestrim never harms its input: NAME.dat that is NAME.lat through a symbolic or a hard link is
# refused with status 3 and NAME.lat stays byte for byte; a NAME.lat that is a FIFO without a
# writer, a folder or a device is refused at once, and NAME.dat is not touched.
# kestrim_input_safety.sh KESTRIM LATHE_DIR
set -u
kestrim=$(realpath "$1") lathe_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
printf '%s\n' '0 4 0' '10 4 -1' '-1 -1 -1' > good.dat
python3 "$lathe_dir/make_lathe.py" good.dat good.lat > /dev/null || { echo "no lathe file"; exit 1; }

for link in symbolic hard; do
  cp good.lat s.lat
  if [ $link = symbolic ]; then ln -s s.lat s.dat; else ln s.lat s.dat; fi
  out=$(timeout 10 "$kestrim" s 2> /dev/null)
  status=$?
  expected="Error opening 's.dat': the same file as 's.lat'"
  [ $status -eq 3 ] && [ "$out" = "$expected" ] ||
    { echo "$link link: status $status, output: $out"; failed=1; }
  cmp -s good.lat s.lat || { echo "$link link: s.lat was changed"; failed=1; }
  rm -f s.lat s.dat
done

mkfifo fifo.lat
mkdir folder.lat
ln -s /dev/null device.lat
for name in fifo folder device; do
  echo 'keep me' > $name.dat
  start=$(date +%s%N)
  out=$(timeout 10 "$kestrim" $name 2> /dev/null)
  status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  expected="Error opening '$name.lat': not a regular file"
  [ $status -eq 3 ] && [ "$out" = "$expected" ] ||
    { echo "$name: status $status after $ms ms, output: $out"; failed=1; }
  [ "$(cat $name.dat)" = 'keep me' ] || { echo "$name: $name.dat was changed"; failed=1; }
done
[ $failed = 0 ] && echo "links refused, input intact; FIFO, folder and device refused at once"
exit $failed
