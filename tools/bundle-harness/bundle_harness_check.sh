#!/bin/sh
# Packs the harness's fixture file with the archive tool and loads it from a
# file, from memory and through the download cache; checks the cache entry
# from outside and that the CRC python's zlib computes over the uncompressed
# data is the one that loads, while a wrong one is refused.
set -eu
harness=$1
tool=$2
work=$(mktemp -d "${ORVEX_TEST_TMP:-/tmp}/bundle-harness.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

"$harness" write CAB-0123 || fail "write"
"$tool" pack bundle.orvex --serialized CAB-0123 > pack.txt || fail "pack"
crc=$(python3 -c 'import zlib,sys; print("%x" % zlib.crc32(open(sys.argv[1],"rb").read()))' CAB-0123)
grep -q "crc32 0*$crc" pack.txt || fail "the tool's CRC differs from zlib's: $(cat pack.txt) vs $crc"

"$harness" load bundle.orvex file "$crc" "$work/low" > file.txt 2>&1 || { cat file.txt; fail "file load"; }
grep -q "^loaded thing 41$" file.txt || fail "file: $(cat file.txt)"

"$harness" load bundle.orvex memory 0 "$work/low" > memory.txt 2>&1 || { cat memory.txt; fail "memory load"; }
grep -q "^folder mem:/CAB-0123[0-9a-f]\{32\}$" memory.txt || fail "memory folder: $(cat memory.txt)"
grep -q "^loaded thing 41$" memory.txt || fail "memory: $(cat memory.txt)"

if "$harness" load bundle.orvex file 1234 "$work/low" > wrong.txt 2>&1; then fail "a wrong CRC loaded"; fi
grep -q "CRC Mismatch. Provided 1234, calculated $crc from data. Will not load AssetBundle 'bundle.orvex'" wrong.txt ||
    fail "mismatch line: $(cat wrong.txt)"

"$harness" load bundle.orvex cache "$crc" "$work/low" > cache.txt 2>&1 || { cat cache.txt; fail "cache load"; }
grep -q "^loaded thing 41$" cache.txt || fail "cache: $(cat cache.txt)"
entry=$(sed -n 's/^folder //p' cache.txt)
case "$entry" in "$work/low/Orvex/DownloadCache/Cache/"*) ;; *) fail "entry outside the cache: $entry" ;; esac
[ "$(ls "$entry" | tr '\n' ' ')" = "__data __info " ] || fail "entry holds: $(ls "$entry")"
[ "$(head -1 "$entry/__info")" = "-1" ] || fail "__info: $(cat "$entry/__info")"

"$harness" load bundle.orvex cache "$crc" "$work/low" > cached.txt 2>&1 || { cat cached.txt; fail "cached load"; }
grep -q "^cached$" cached.txt || fail "second load not from the cache: $(cat cached.txt)"
grep -q "^loaded thing 41$" cached.txt || fail "cached: $(cat cached.txt)"
# A cached download of the file:// URL: the first run downloads and stores,
# the second finds the bundle in the cache and prints neither line.
"$harness" load bundle.orvex www "$crc" "$work/web" > www.txt 2>&1 || { cat www.txt; fail "www load"; }
url="file://$work/bundle.orvex"
grep -q "^starting www download: $url$" www.txt || fail "www download line: $(cat www.txt)"
grep -q "^loading from cache: $url$" www.txt || fail "www cache line: $(cat www.txt)"
grep -q "^loaded thing 41$" www.txt || fail "www: $(cat www.txt)"
app="$work/web/Orvex/DownloadCache/Cache/Harness/Bundles"
[ -f "$app/__info" ] || fail "no application cache index: $(find "$work/web")"
[ "$(wc -l < "$app/__info")" -eq 3 ] || fail "cache index is not three lines: $(cat "$app/__info")"
case "$(sed -n 's/^folder //p' www.txt)" in "$app/"*) ;; *) fail "www entry outside the application cache" ;; esac
"$harness" load bundle.orvex www "$crc" "$work/web" > www2.txt 2>&1 || { cat www2.txt; fail "cached www load"; }
if grep -q "www download\|loading from cache" www2.txt; then fail "second www load downloaded: $(cat www2.txt)"; fi
grep -q "^loaded thing 41$" www2.txt || fail "cached www: $(cat www2.txt)"
echo "bundle harness: ok"
