#!/bin/sh
# Serialized files written by an independent script: the little- and
# big-endian twins of formats 9, 14 and 17 must dump alike and show their
# tables; truncated and garbled copies must be refused or read, never crash
# (exit 0 or 1 only, also under the address sanitizer); a missing file, a
# text, an executable and a folder are refused saying so. A file from the
# tools' writer, read and written again, must be byte-identical; files of
# every format 2 to 17, rewritten, must give the independent reader the same
# objects (serialized_rewrite_check.py).
set -eu
dump="$1"
fixtures="$2"
out="${ORVEX_TEST_TMP:-/tmp}/serialized-dump"
rm -rf "$out"
mkdir -p "$out"
python3 "$fixtures/make_typetree_fixtures.py" serialized "$out"
for version in 9 14 17; do
  "$dump" dump "$out/v$version-le.serialized" > "$out/v$version-le.txt"
  "$dump" dump "$out/v$version-be.serialized" > "$out/v$version-be.txt"
  diff -u "$out/v$version-le.txt" "$out/v$version-be.txt"
  grep -q "^format $version " "$out/v$version-le.txt"
  grep -q '^objects 3$' "$out/v$version-le.txt"
  grep -q '"sharedassets0.assets" type 3 guid=00000001000000020000000300000004' "$out/v$version-le.txt"
done
grep -q 'path-id 4886718345 start 1432 size 16 type 0 class 1' "$out/v14-le.txt"
grep -q '  file 1 path-id 11500' "$out/v17-le.txt"
for file in "$out"/*-cut*.serialized "$out"/*-garbled*.serialized; do
  status=0
  "$dump" dump "$file" > /dev/null 2> "$out/error.txt" || status=$?
  case "$status" in
    0) ;;
    1) grep -q '^error: ' "$out/error.txt" ;;
    *) echo "serialized-dump crashed (status $status) on $file"; cat "$out/error.txt"; exit 1 ;;
  esac
done
# The refusals say why: a missing file is missing; a text, an executable, a
# folder and a short file are no serialized files at all.
refused() {
  status=0
  "$dump" dump "$1" > /dev/null 2> "$out/error.txt" || status=$?
  [ "$status" -eq 1 ] || { echo "serialized-dump exits $status on $1, not 1"; exit 1; }
  grep -q "^error: $1: $2\$" "$out/error.txt" || { echo "on $1: $(cat "$out/error.txt"), not '$2'"; exit 1; }
}
refused "$out/absent" "no such file"
printf '#!/bin/sh\necho this is a script of more than twenty bytes\n' > "$out/script.sh"
chmod +x "$out/script.sh"
refused "$out/script.sh" "not a serialized file"
refused "$dump" "not a serialized file"
refused "$out" "a folder, not a serialized file"
printf 'short' > "$out/short"
refused "$out/short" "not a serialized file (5 bytes, shorter than the 20-byte header)"
"$dump" --help | grep -q '^usage: serialized-dump dump <file>'
"$dump" write-sample "$out/sample"
"$dump" rewrite "$out/sample" "$out/sample-again"
cmp "$out/sample" "$out/sample-again"
python3 "$fixtures/serialized_rewrite_check.py" "$dump" "$out"
# The independent reader itself: format 10 objects carry 2 skipped bytes, and
# a record named by a negative key takes its class from its first object.
reader="$fixtures/../../../../tools/serialized/serialized_dump.py"
python3 "$reader" dump "$out/mixed-v10-le.serialized" > "$out/mixed-v10.txt"
grep -q '^  path-id 7 2 start 16 size 4$' "$out/mixed-v10.txt"
python3 "$reader" dump "$out/mixed-v15-le.serialized" > "$out/mixed-v15.txt"
grep -q '^  type 2 class 114 (MonoBehaviour) script 0$' "$out/mixed-v15.txt"
"$dump" dump "$out/sample" | grep -q '^objects 2$'
# Its field walk by the stored type tree: offsets from the object's start.
python3 "$reader" fields "$out/sample" 2 > "$out/sample-fields.txt"
grep -q '^  8 m_Name string = "Crate"$' "$out/sample-fields.txt"
grep -q '^  20 m_Tag UInt16 = 0$' "$out/sample-fields.txt"
status=0
python3 "$reader" fields "$out/sample" 9 > "$out/error.txt" || status=$?
[ "$status" -eq 1 ] && grep -q 'no object with path id 9' "$out/error.txt"
echo "serialized dump: twins agree, damaged files are refused, the round trip is identical, fields walk by their tree"
