#!/bin/sh
# The 20-row pyramid stepped 600 times must settle, stand and hash to the
# constant committed beside the determinism test.
# Usage: physics2d_pyramid_check.sh <physics2d-scene> <PyramidTests.cpp>
set -e
out=$("$1" --pyramid 20 --steps 600)
echo "$out"
expected=$(sed -n 's/.*kPyramidHash = \(0x[0-9a-f]*\)ull;.*/\1/p' "$2")
hash=$(echo "$out" | sed -n 's/^hash //p')
asleep=$(echo "$out" | sed -n 's/^asleep at step //p')
if [ -z "$expected" ] || [ "$hash" != "$expected" ]; then
  echo "pyramid hash $hash, committed $expected" >&2
  exit 1
fi
if [ "$asleep" -le 0 ]; then
  echo "the pyramid never sleeps" >&2
  exit 1
fi
