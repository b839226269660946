#!/bin/sh
# Runs navmesh-probe --crowd-plaza with 40 agents for 600 frames at 0, 1
# and 7 workers and has crowd_plaza_check.py check every run and that the
# three end in the same state.
# Usage: crowd_plaza_check.sh <navmesh-probe>
set -e
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for workers in 0 1 7; do
  "$1" --crowd-plaza 40 "$workers" 600 > "$dir/run$workers"
done
python3 "$here/crowd_plaza_check.py" "$dir/run0" "$dir/run1" "$dir/run7"
