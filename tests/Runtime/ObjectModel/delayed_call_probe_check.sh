#!/usr/bin/env bash
# Checks the delayed calls from outside: the probe's five frames (which call
# ran, was dropped or cleaned up, in which phase and frame) must equal the
# committed listing.
set -euo pipefail
probe=$1
expected=$2
actual=$("$probe")
if ! diff <(printf '%s\n' "$actual") "$expected"; then
  echo "delayed calls differ from $expected"; exit 1
fi
echo "delayed-call probe check passed"
