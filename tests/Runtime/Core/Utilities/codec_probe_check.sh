#!/usr/bin/env bash
# Checks the engine's checksums and codecs from outside: CRC-32 against
# Python's zlib, MD5 against md5sum, the LZ4 round trip with cmp, and an LZMA
# block made by Python's lzma decoded by the engine.
set -euo pipefail
probe=$1
base=${ORVEX_TEST_TMP:-/tmp}
mkdir -p "$base"
dir=$(mktemp -d "$base/codec-probe.XXXXXX")
trap 'rm -rf "$dir"' EXIT
# Compressible and random parts, so both codecs see literals and matches.
head -c 200000 /dev/urandom > "$dir/data"
python3 -c 'import sys; sys.stdout.write("orvex codec probe line\n" * 13000)' >> "$dir/data"

sums=$("$probe" sums "$dir/data")
crc=$(python3 -c 'import sys,zlib; print("%08x" % (zlib.crc32(open(sys.argv[1],"rb").read()) & 0xffffffff))' "$dir/data")
md5=$(md5sum "$dir/data" | cut -d' ' -f1)
[ "$sums" = "crc32 $crc
md5 $md5" ] || { echo "checksums differ: $sums vs crc32 $crc md5 $md5"; exit 1; }

"$probe" lz4 "$dir/data" "$dir/lz4.out" >/dev/null
cmp "$dir/data" "$dir/lz4.out"

python3 - "$dir/data" "$dir/data.lzma" <<'PY'
import lzma, struct, sys
data = open(sys.argv[1], "rb").read()
dict_size = 1 << 20
raw = lzma.compress(data, format=lzma.FORMAT_RAW,
                    filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": 3, "lp": 0, "pb": 2}])
props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", dict_size)
open(sys.argv[2], "wb").write(props + raw)
PY
"$probe" unlzma "$dir/data.lzma" "$dir/lzma.out" "$(stat -c %s "$dir/data")"
cmp "$dir/data" "$dir/lzma.out"
echo "codec probe check passed"
