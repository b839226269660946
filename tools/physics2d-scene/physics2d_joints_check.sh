#!/bin/sh
# Runs each checked-in joint scene through physics2d-scene --joints and has
# the oracle check it against references computed from the scene's values.
# Usage: physics2d_joints_check.sh <physics2d-scene>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for scene in "$here"/joints_*.scene; do
  echo "== $(basename "$scene")"
  "$1" --joints "$scene" > "$out"
  python3 "$here/joints_oracle.py" "$scene" "$out"
done
