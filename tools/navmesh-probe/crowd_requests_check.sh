#!/bin/sh
# Runs navmesh-probe --crowd-requests and has crowd_requests_check.py check
# the frames against the budget rule and the corners against its funnel.
# Usage: crowd_requests_check.sh <navmesh-probe>
set -e
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" --crowd-requests > "$out"
python3 "$here/crowd_requests_check.py" "$out"
