#!/bin/sh
# Steps each checked-in step scene through physics2d-scene and has the
# oracle check it against references computed from the scene's values.
# Usage: physics2d_step_check.sh <physics2d-scene>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for scene in "$here"/step_*.scene; do
  "$1" --scene "$scene" > "$out"
  python3 "$here/step_oracle.py" "$scene" "$out"
done
