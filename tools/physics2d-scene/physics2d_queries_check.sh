#!/bin/sh
# Runs the checked-in scene through physics2d-scene and has the oracle
# answer every query from closed forms in double.
# Usage: physics2d_queries_check.sh <physics2d-scene>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --queries "$here/queries.scene" > "$out"
python3 "$here/queries_oracle.py" "$here/queries.scene" "$out"
