#!/usr/bin/env bash
# Checks the wiring census from outside: the probe's records after the
# player's start-up on the given data folder must equal the committed census.
# Regenerate the committed file after a deliberate change with
#   cmake --build <build folder> --target census-update
#   wiring_check.sh <probe> <data folder> <expected>
set -euo pipefail
probe=$1
data=$2
expected=$3
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! actual=$("$probe" "$data" "$log"); then
  cat "$log"
  echo "the wiring probe failed (its log is above)"; exit 1
fi
if [ -z "$actual" ]; then
  cat "$log"
  echo "the wiring probe printed nothing"; exit 1
fi
if ! diff <(printf '%s\n' "$actual") "$expected"; then
  echo "wiring census differs from $expected (regenerate: cmake --build <build> --target census-update)"; exit 1
fi
echo "wiring census check passed"
