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
/usr/bin/python3 "$HERE/compare_vulkaninfo.py" "$HARNESS" "$WORK" 64 64
