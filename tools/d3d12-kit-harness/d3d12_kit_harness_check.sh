#!/usr/bin/env bash
# Runs the Direct3D 12 kit harness on Mesa's software Vulkan device into a
# fresh folder and compares it with vulkaninfo. Exits 77 (skipped) without
# vulkaninfo or the software device's driver file.
#   d3d12_kit_harness_check.sh <harness> <driver file>
set -eu
HARNESS=$1
ICD=$2
HERE=$(cd "$(dirname "$0")" && pwd)
command -v vulkaninfo >/dev/null || { echo "vulkaninfo missing"; exit 77; }
[ -f "$ICD" ] || { echo "no software Vulkan driver"; exit 77; }
export VK_ICD_FILENAMES=$ICD
mkdir -p "${ORVEX_TEST_TMP:-/tmp}"
WORK=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/d3d12kit-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
"$HARNESS" "$WORK" >"$WORK/output.txt"
cat "$WORK/output.txt"
grep -qx "live objects: none" "$WORK/output.txt" || { echo "the harness left objects alive"; exit 1; }
/usr/bin/python3 "$HERE/compare_vulkaninfo.py" "$WORK/output.txt" "$WORK" 64 64
