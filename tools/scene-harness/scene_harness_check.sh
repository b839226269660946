#!/bin/sh
# Runs the scene harness over a fresh data folder and checks its log: the
# unload step's time, the awake lines in class order (the shared assets'
# texture, shader and material whatever their file order, then the first
# scene; the second scene's texture before its own object), the unused-asset
# lines, and the loading thread seen while the second scene loaded.
set -eu
harness="$1"
folder="${ORVEX_TEST_TMP:-/tmp}/scene-harness.$$"
rm -rf "$folder"
log="$("$harness" "$folder")"
rm -rf "$folder"
printf '%s\n' "$log"

printf '%s\n' "$log" | grep -Eq '^UnloadTime: [0-9]+\.[0-9]+ ms$'
awakes="$(printf '%s\n' "$log" | grep '^awake ' | tr '\n' '|')"
expected="awake Texture 30|awake Shader 20|awake Material 10|awake HarnessObject 100|awake Texture 130|awake HarnessObject 101|"
if [ "$awakes" != "$expected" ]; then
    echo "awake order: $awakes"
    echo "expected:    $expected"
    exit 1
fi
# Nothing references the harness's assets once both scenes are in: the
# collection takes them.
printf '%s\n' "$log" | grep -Eq '^Unloading [1-9][0-9]* unused Assets to reduce memory usage\. Loaded Objects now: [0-9]+\.$'
printf '%s\n' "$log" | grep -Eq '^Total: [0-9.]+ ms \(FindLiveObjects: [0-9.]+ ms CreateObjectMapping: [0-9.]+ ms MarkObjects: [0-9.]+ ms  DeleteObjects: [0-9.]+ ms\)$'
printf '%s\n' "$log" | grep -qx 'loading thread: OrvexPreload'
printf '%s\n' "$log" | grep -qx 'loaded scenes: 2'
echo "scene harness: loads, awake order and loading thread as expected"
