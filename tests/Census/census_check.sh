#!/usr/bin/env bash
# Checks the start-up census from outside: the probe's classes and start-up
# entries must equal the committed census, and every entry must have a name.
# Regenerate the committed file after a deliberate change with
#   cmake --build <build folder> --target census-update
set -euo pipefail
probe=$1
expected=$2
actual=$("$probe")
if ! diff <(printf '%s\n' "$actual") "$expected"; then
  echo "start-up census differs from $expected (regenerate: cmake --build <build> --target census-update)"; exit 1
fi
if printf '%s\n' "$actual" | grep -q '| ""'; then
  echo "an entry has no name"; exit 1
fi
echo "census check passed"
