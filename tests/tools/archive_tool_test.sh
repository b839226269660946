#!/usr/bin/env bash
# Drives archive-tool from outside: packed nodes come back byte for byte, the
# CRC the staged writer reports equals zlib's CRC-32 of the node data, and an
# old web archive (written by python3 around an `xz --format=lzma` stream)
# converts into an archive that lists and extracts the same nodes, as old
# raw and indexed archives do (an uncompressed raw one that states its size
# is copied for codec 0). --help
# lists the codecs; a codec the tool cannot write is refused, naming those it can.
#   archive_tool_test.sh <archive-tool>
set -euo pipefail
tool=$1
base=${ORVEX_TEST_TMP:-/tmp}
mkdir -p "$base"
dir=$(mktemp -d "$base/archive-tool.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Inputs: compressible text over several chunks, random bytes, an empty file.
python3 - <<'PY'
import os, random
random.seed(5)
with open("text.txt", "wb") as f:
    f.write(b"".join(b"line %06d of the packed text\n" % i for i in range(12000)))
with open("noise.bin", "wb") as f:
    f.write(bytes(random.getrandbits(8) for _ in range(70000)))
open("empty", "wb").close()
PY

for codec in 0 2; do
  out=packed$codec.orvex3d
  crc=$("$tool" pack "$out" --codec "$codec" --chunk 65536 text.txt noise.bin empty) || fail "pack codec $codec"
  listing=$("$tool" list "$out") || fail "list codec $codec"
  [ "$(echo "$listing" | awk '{print $4}' | tr '\n' ' ')" = "text.txt noise.bin empty " ] ||
    fail "codec $codec lists: $listing"
  for node in text.txt noise.bin empty; do
    "$tool" cat "$out" "$node" > got || fail "cat $node (codec $codec)"
    cmp -s got "$node" || fail "$node differs after codec $codec"
  done
  want=$(python3 -c 'import zlib,sys; d=b"".join(open(p,"rb").read() for p in sys.argv[1:]); print("crc32 %08x" % zlib.crc32(d))' \
    text.txt noise.bin empty)
  [ "$crc" = "$want" ] || fail "codec $codec reports '$crc', zlib gives '$want'"
done

# A missing node and a file that is no archive fail with a message.
if "$tool" cat packed2.orvex3d absent > /dev/null 2> err; then fail "cat of a missing node succeeded"; fi
grep -q "no node 'absent'" err || fail "missing node message: $(cat err)"
if "$tool" list text.txt > /dev/null 2> err; then fail "list of a text file succeeded"; fi
grep -q "not a readable archive" err || fail "not-an-archive message: $(cat err)"

# --help lists the codec numbers with their names; a codec the tool cannot
# write is refused (usage status 2) with the ones it can.
"$tool" --help > help || fail "--help exits non-zero"
for line in '0  none' '1  LZMA' '2  LZ4 ' '3  LZ4HC'; do
  grep -q "^  $line" help || fail "--help does not list codec '$line': $(cat help)"
done
for codec in 1 3 9; do
  status=0
  "$tool" pack refused.orvex3d --codec "$codec" text.txt > /dev/null 2> err || status=$?
  [ "$status" -eq 2 ] || fail "pack with codec $codec exits $status, not 2"
  grep -q "writes codec 0 (none) or 2 (LZ4)" err || fail "codec $codec message: $(cat err)"
  [ ! -e refused.orvex3d ] || fail "pack with codec $codec left an archive"
  cp err "err$codec"
done
grep -q "codec 3 (LZ4HC) is read but not written" err3 || fail "codec 3 message: $(cat err3)"
grep -q "there is no codec 9" err9 || fail "codec 9 message: $(cat err9)"
if "$tool" convert packed2.orvex3d refused.orvex3d --codec 1 > /dev/null 2> err; then fail "convert to codec 1 succeeded"; fi
grep -q "codec 1 (LZMA) is read but not written" err || fail "convert codec 1 message: $(cat err)"

# The old web layout: header, then one LZMA-alone stream holding the old
# directory followed by the node data.
python3 - <<'PY'
import struct
nodes = [("CAB-one/level0", open("text.txt", "rb").read()), ("CAB-one/noise.resS", open("noise.bin", "rb").read())]
def cstr(s): return s.encode() + b"\0"
directory = struct.pack(">I", len(nodes))
entry_size = sum(len(cstr(n)) + 8 for n, _ in nodes)
offset = 4 + entry_size
for name, data in nodes:
    directory += cstr(name) + struct.pack(">II", offset, len(data))
    offset += len(data)
payload = directory + b"".join(d for _, d in nodes)
open("payload.bin", "wb").write(payload)
PY
xz --format=lzma --keep --stdout payload.bin > payload.lzma
python3 - <<'PY'
import struct, os
stream = open("payload.lzma", "rb").read()
uncompressed = os.path.getsize("payload.bin")
head = b"OrvexWeb\0" + struct.pack(">I", 3) + b"5.x.x\0" + b"5.6.0f3\0"
# minimum streamed bytes, header size, pair counts, one (compressed, uncompressed) pair,
# total size, then the size of the first file.
fixed = 4 + 4 + 4 + 4 + 8 + 4 + 4
header_size = len(head) + fixed
body = struct.pack(">IIII", len(stream), header_size, 1, 1) + struct.pack(">II", len(stream), uncompressed)
body += struct.pack(">II", header_size + len(stream), 0)
with open("old.orvexweb", "wb") as f:
    f.write(head + body + stream)
PY
"$tool" list old.orvexweb > /dev/null || fail "the web fixture does not open"
"$tool" convert old.orvexweb converted.orvex3d || fail "convert"
head -c 8 converted.orvex3d | grep -q "OrvexFS" || fail "converted archive is not OrvexFS"
"$tool" cat converted.orvex3d CAB-one/level0 > got && cmp -s got text.txt || fail "converted level0 differs"
"$tool" cat converted.orvex3d CAB-one/noise.resS > got && cmp -s got noise.bin || fail "converted resS differs"
# Two old kinds written here from the container layout, not by the engine:
# a version-1 raw archive with the shortest header its fields allow (empty
# version texts, no hash, checksum or total size: it is always written
# again), raw archives of versions 3 and 4, and version-5 indexed
# archives whose blocks mix codecs (two LZ4 blocks, a stored block, a streamed
# LZMA block: 5 property bytes and the raw stream), once with the index after
# the data and once before it.
/usr/bin/python3 - <<'PY'
import lzma, struct
import lz4.block
text, noise = open("text.txt", "rb").read(), open("noise.bin", "rb").read()
def cstr(s): return s.encode() + b"\0"

# Raw, version 1: signature, version, two empty texts, unused word, header
# size, pair counts, one (compressed end, uncompressed end) pair.
nodes = [("CAB-raw/level0", text[:30000]), ("CAB-raw/noise.resS", noise[:5000])]
directory_size = 4 + sum(len(cstr(n)) + 8 for n, _ in nodes)
directory, offset = struct.pack(">I", len(nodes)), directory_size
for name, data in nodes:
    directory += cstr(name) + struct.pack(">II", offset, len(data))
    offset += len(data)
payload = directory + b"".join(d for _, d in nodes)
head = b"OrvexRaw\0" + struct.pack(">I", 1) + b"\0\0"
header_size = len(head) + 4 + 4 + 8 + 8
assert header_size == 39
head += struct.pack(">IIII", 0, header_size, 1, 1) + struct.pack(">II", len(payload), len(payload))
open("raw1.orvexraw", "wb").write(head + payload)
for name, data in nodes:
    open("want-" + name.replace("/", "_"), "wb").write(data)

# Raw, versions 3 and 4: version texts, from 4 a hash and a checksum, then
# after the pair the total size and the size of the first file. Bytes past
# the total size follow, which are not the archive's.
for version in (3, 4):
    head = b"OrvexRaw\0" + struct.pack(">I", version) + cstr("5.x.x") + cstr("5.6.0f3")
    if version >= 4:
        head += bytes(range(16)) + struct.pack(">I", 0x1234)
    header_size = len(head) + 4 + 4 + 8 + 8 + 4 + 4
    head += struct.pack(">IIII", 0, header_size, 1, 1) + struct.pack(">II", len(payload), len(payload))
    head += struct.pack(">II", header_size + len(payload), len(nodes[0][1]))
    assert len(head) == header_size
    open("raw%d.orvexraw" % version, "wb").write(head + payload + b"\xee" * 200)
    open("raw%d.size" % version, "w").write(str(header_size + len(payload)))

# Indexed, version 5. The node bytes run across block boundaries.
data = text + noise
nodes = [("CAB-idx/level0", 0, len(text), 4), ("CAB-idx/noise.resS", len(text), len(noise), 0)]
for name, offset, size, _ in nodes:
    open("want-" + name.replace("/", "_"), "wb").write(data[offset:offset + size])
cuts = [0, 131072, 262144, 262144 + 40000, len(data)]
alone = lzma.compress(data[cuts[3]:], format=lzma.FORMAT_ALONE)
blocks = [(lz4.block.compress(data[cuts[0]:cuts[1]], store_size=False), 2, 0),
          (lz4.block.compress(data[cuts[1]:cuts[2]], store_size=False), 2, 0),
          (data[cuts[2]:cuts[3]], 0, 0),
          (alone[:5] + alone[13:], 1, 1)]
stored = b"".join(b for b, _, _ in blocks)

def index(index_position, data_offset):
    top = struct.pack(">I", 5) + cstr("5.x.x") + cstr("4.7.2f1") + bytes(16) + struct.pack(">II", 0, 0)
    directory_position = len(top) + 4
    out = top + struct.pack(">I", directory_position)
    out += struct.pack(">II", data_offset, len(nodes))
    for name, offset, size, flags in nodes:
        out += struct.pack(">QQI", offset, size, flags) + cstr(name)
    out += struct.pack(">I", len(blocks))
    out += b"".join(struct.pack(">Q", c) for c in cuts)
    position = data_offset
    for block, codec, streamed in blocks:
        out += struct.pack(">QII", position, codec, streamed)
        position += len(block)
    return out + struct.pack(">QII", position, 0, 0)

signature = cstr("OrvexArchive")
data_offset = len(signature) + 8
after = signature + struct.pack(">Q", data_offset + len(stored)) + stored
open("indexed-after.orvexarchive", "wb").write(after + index(data_offset + len(stored), data_offset))
size = len(index(0, 0))
before = signature + struct.pack(">Q", data_offset) + index(data_offset, data_offset + size) + stored
open("indexed-before.orvexarchive", "wb").write(before)
PY
for input in raw1.orvexraw:CAB-raw indexed-after.orvexarchive:CAB-idx indexed-before.orvexarchive:CAB-idx; do
  file=${input%%:*} cab=${input##*:}
  "$tool" list "$file" > /dev/null || fail "$file does not list"
  for node in "$cab/level0" "$cab/noise.resS"; do
    "$tool" cat "$file" "$node" > got && cmp -s got "want-${node//\//_}" || fail "$node of $file differs"
  done
  for codec in 0 2; do
    out=$file.to$codec.orvex3d
    "$tool" convert "$file" "$out" --codec "$codec" 2> err || fail "$file to codec $codec: $(cat err)"
    head -c 8 "$out" | grep -q "OrvexFS" || fail "$file converted to codec $codec is not OrvexFS"
    for node in "$cab/level0" "$cab/noise.resS"; do
      "$tool" cat "$out" "$node" > got && cmp -s got "want-${node//\//_}" ||
        fail "$node of $file converted to codec $codec differs"
    done
  done
done

# An uncompressed raw archive that states its total size converts to codec
# 0 by copy: its first total-size bytes, unchanged (not what follows them).
# To codec 2 it is written again as a file-system archive.
for version in 3 4; do
  file=raw$version.orvexraw
  "$tool" list "$file" > /dev/null || fail "$file does not list"
  "$tool" convert "$file" "$file.to0" --codec 0 2> err || fail "$file to codec 0: $(cat err)"
  head -c "$(cat raw$version.size)" "$file" > prefix
  cmp -s prefix "$file.to0" || fail "$file converted to codec 0 is not its first $(cat raw$version.size) bytes"
  "$tool" convert "$file" "$file.to2" --codec 2 2> err || fail "$file to codec 2: $(cat err)"
  head -c 8 "$file.to2" | grep -q "OrvexFS" || fail "$file converted to codec 2 is not OrvexFS"
  for out in "$file.to0" "$file.to2"; do
    for node in CAB-raw/level0 CAB-raw/noise.resS; do
      "$tool" cat "$out" "$node" > got && cmp -s got "want-${node//\//_}" || fail "$node of $out differs"
    done
  done
done

# A failed conversion says why.
head -c 60000 indexed-before.orvexarchive > cut.orvexarchive
if "$tool" convert cut.orvexarchive cut.orvex3d 2> err; then fail "converting a cut archive succeeded"; fi
grep -q "converting 'cut.orvexarchive' failed: .*ends before" err || fail "cut archive message: $(cat err)"
if "$tool" convert text.txt text.orvex3d 2> err; then fail "converting a text file succeeded"; fi
grep -q "converting 'text.txt' failed: .*not an archive" err || fail "not-an-archive message: $(cat err)"

echo "archive-tool: all checks passed"
