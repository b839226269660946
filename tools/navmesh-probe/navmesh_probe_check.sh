#!/bin/sh
# Runs navmesh-probe on its two-tile fixture and has navmesh_funnel.py
# recompute the collection and the corners from the printed polygons.
# Usage: navmesh_probe_check.sh <navmesh-probe>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" > "$out"
python3 "$here/navmesh_funnel.py" "$out"
