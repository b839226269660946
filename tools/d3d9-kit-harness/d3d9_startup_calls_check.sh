#!/usr/bin/env bash
# Compares the Direct3D 9 kit harness's start-up calls (its lines after
# "call: ") with the reviewed list; a difference is printed as a unified diff.
#   d3d9_startup_calls_check.sh <harness> <reviewed list>
set -eu
HARNESS=$1
GOLDEN=$2
mkdir -p "${ORVEX_TEST_TMP:-/tmp}"
OUT=$(mktemp "${ORVEX_TEST_TMP:-/tmp}/d3d9calls-XXXXXX")
trap 'rm -f "$OUT"' EXIT
"$HARNESS" --startup | sed -n 's/^call: //p' > "$OUT"
diff -u "$GOLDEN" "$OUT"
echo "start-up calls match"
