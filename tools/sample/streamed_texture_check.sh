#!/bin/sh
# The sample variant whose player settings' default cursor is a texture with
# its pixels in a resource file ("globalgamemanagers.assets.resS"): written
# and read by the python reader, then played in batch mode, whose log must
# hold no "async texture load" failure and no failed upload.
#   streamed_texture_check.sh <sample-data> <player> <serialized_dump.py>
set -eu
tool="$1"
player="$2"
reader="$3"
work="${ORVEX_TEST_TMP:-/tmp}/streamed-texture.$$"
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

fail() {
    echo "streamed texture check failed: $1"
    exit 1
}

"$tool" --streamed-texture "$work/s" >/dev/null
[ -s "$work/s/Sample_Data/globalgamemanagers.assets.resS" ] || fail "no streamed texture data written"
python3 "$reader" dump "$work/s/Sample_Data/globalgamemanagers.assets" | grep -q ' path-id 4 Texture2D ' ||
    fail "no Texture2D at local id 4 of the global assets"
ln -f "$player" "$work/s/Sample" 2>/dev/null || cp -f "$player" "$work/s/Sample"
cp -f "$(dirname "$player")/libOrvexMonoExt.so" "$work/s/"
"$(dirname "$0")/play_sample.sh" "$work/s" 3 >"$work/s.log" 2>&1 || { cat "$work/s.log"; fail "the variant did not play"; }
if grep -q 'async texture load' "$work/s.log"; then
    cat "$work/s.log"
    fail "the streamed texture failed to load"
fi
if grep -q 'AsyncResourceUpload failed' "$work/s.log"; then
    cat "$work/s.log"
    fail "the streamed texture's upload failed"
fi
echo "the streamed-texture variant plays without an async texture load failure"
