#!/usr/bin/env bash
# Checks the built-in messages from outside: the probe's rows (name,
# parameter type, script parameter class, options, index in construction
# order) must equal the committed table, and the indices must be 0..63 once
# each with the interest-mask messages (option bit 8) holding 0..11.
set -euo pipefail
probe=$1
expected=$2
actual=$("$probe")
if ! diff <(printf '%s\n' "$actual") "$expected"; then
  echo "built-in messages differ from $expected"; exit 1
fi
indices=$(printf '%s\n' "$actual" | awk -F'|' '{gsub(/ /, "", $6); print $6}' | sort -n | tr '\n' ' ')
if [ "$indices" != "$(seq -s ' ' 0 63) " ]; then
  echo "indices are not 0..63 once each: $indices"; exit 1
fi
mask=$(printf '%s\n' "$actual" | awk -F'|' '{gsub(/ /, "", $5); gsub(/ /, "", $6); if (int($5 / 8) % 2 == 1) print $6}' | sort -n | tr '\n' ' ')
if [ "$mask" != "$(seq -s ' ' 0 11) " ]; then
  echo "interest-mask messages do not hold 0..11: $mask"; exit 1
fi
echo "message probe check passed"
