#!/bin/sh
# The GameObject layout stored in both type-tree forms (written by an
# independent script) and the layout the player builds must print alike, and
# a write -> read -> write of a GameObject must give identical bytes.
set -eu
probe="$1"
data="$2"
out="${ORVEX_TEST_TMP:-/tmp}/serialization-probe"
mkdir -p "$out"
"$probe" dump-blob "$data/gameobject-typetree.blob" > "$out/blob.txt"
"$probe" dump-recursive "$data/gameobject-typetree.recursive" > "$out/recursive.txt"
"$probe" dump-gameobject > "$out/built.txt"
diff -u "$out/blob.txt" "$out/recursive.txt"
diff -u "$out/blob.txt" "$out/built.txt"
"$probe" roundtrip "$out/first.bin" "$out/second.bin"
test -s "$out/first.bin"
cmp "$out/first.bin" "$out/second.bin"
echo "serialization probe: type trees and round trip agree"
