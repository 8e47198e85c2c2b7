#!/usr/bin/env bash
# A scene that cannot be written is a failure: velorin on a full disk (/dev/full).
# full_disk.sh VELORIN GOLDEN_DIR
set -u
velorin=$1 golden=$2
expected=$'Velorin v2.10 (c) 2026 the lathe tools authors\n   Generating Export (RAW) object\n### ERROR!  Cannot write the scene: No space left on device'
failed=0
for profile in example typical; do
  err=$("$velorin" -r < "$golden/$profile.profile" 2>&1 > /dev/full)
  status=$?
  if [ "$status" != 2 ] || [ "$err" != "$expected" ]; then
    echo "$profile: status $status, standard error:"; echo "$err"
    failed=1
  fi
done
exit $failed
