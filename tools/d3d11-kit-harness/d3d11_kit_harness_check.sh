#!/usr/bin/env bash
# Runs the Direct3D 11 kit harness into a fresh folder and checks its
# read-back with Debian's python3 and Pillow. Exits 77 (skipped) without
# Pillow.
#   d3d11_kit_harness_check.sh <harness>
set -eu
HARNESS=$1
HERE=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c "import PIL" 2>/dev/null || { echo "python3-pil missing"; exit 77; }
mkdir -p "${ORVEX_TEST_TMP:-/tmp}"
WORK=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/d3d11kit-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$HARNESS" "$WORK"
/usr/bin/python3 "$HERE/compare_readback.py" "$WORK" 24 10
