#!/usr/bin/env python3
"""The GI data files from outside.

gi_files_check.py <gi-data> <gi-files-probe> <system.json> <scratch folder>

gi-data writes the described system and probe set with every damaged
variant and a manifest. This script reads each file with struct alone (tag,
version, header, block words and lengths, the "vis", "ecm" and "pos" forms,
the RTEX/BODY chunks) and compares it with the manifest; `od` shows the tag
at offset 0 of each platform file. Then it works out by its own reading
what a loader must make of each file (an object with these block lengths or
sizes, or null with these messages) and compares that with what
gi-files-probe's loaders made of it. Last, gi-files-probe starts a worker
group for tier usage values, and the thread-count line of each must match
the count worked out here.
"""

import json
import os
import shutil
import struct
import subprocess
import sys

TAG = 0xAD105174
# kind: (version, header bytes, blocks, blocks the loader reads, reader name)
RECORDS = {
    "iws": (16, 16, 4, [True, True, True, True], "ReadInputWorkspace"),
    "rsc": (37, 48, 4, [True, False, True, False], "ReadRadSystemCore"),
    "rpc": (40, 192, 5, [True, True, True, True, True], "ReadRadProbeSetCore"),
    "caw": (12, 16, 2, [True, True], "ReadClusterAlbedoWorkspaceMaterialData"),
}

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


class Stream:
    """The loader's view of a file: reads of whole fields that fail past the
    end and leave the position; a cleared ok flag stays clear."""

    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.ok = True

    def left(self):
        return max(0, len(self.data) - self.pos)

    def read(self, count):
        if self.pos < 0 or self.pos + count > len(self.data):
            self.ok = False
            return None
        chunk = self.data[self.pos:self.pos + count]
        self.pos += count
        return chunk

    def unpack(self, form):
        chunk = self.read(struct.calcsize(form))
        return None if chunk is None else struct.unpack("<" + form, chunk)


def layout_of(kind, data):
    """The struct reading of an undamaged-or-not file: what the manifest says."""
    stream = Stream(data)
    if kind in RECORDS:
        version, header, blocks = RECORDS[kind][:3]
        tag, version = stream.unpack("Ii")
        stream.read(header)
        lengths = []
        for _ in range(blocks):
            fields = stream.unpack("HHi")
            if fields is None:
                break
            lengths.append(fields[2])
            stream.pos += max(0, fields[2])
        return tag, version, lengths
    if kind == "vis":
        return 0, 0, [stream.unpack("I")[0]]
    if kind == "ecm":
        width, height = stream.unpack("ii")
        return 0, 0, [(len(data) - 8) // 4 * 4]
    if kind == "pos":
        stream.unpack("i")
        return 0, 0, [len(data) - 4]
    if kind == "rgb":
        form, length, chunk, body = struct.unpack("<4sI4sI", data[:16])
        return 0, 0, [body]
    return 0, 0, []


def expected_outcome(kind, data):
    """(loaded, sizes, report or None, logged) by this script's own reading."""
    stream = Stream(data)
    if kind in RECORDS:
        version, header, blocks, reads, reader = RECORDS[kind]
        fields = stream.unpack("Ii")
        if fields is None or fields[0] != TAG:
            return False, [], reader + " failed : invalid data format", True
        if fields[1] != version:
            return False, [], None, True
        stream.read(header)
        lengths = [0] * blocks
        for index in range(blocks):
            if not stream.ok:
                break
            words = stream.unpack("HHi")
            if words is None:
                break
            length = words[2]
            if not reads[index]:
                stream.pos += length
                continue
            if length < 0 or length > stream.left():
                stream.ok = False
                break
            if stream.read(length) is None:
                break
            lengths[index] = length
        if kind == "caw":
            return True, lengths, None, False
        if not stream.ok:
            return False, [], reader + " failed : corrupt data", True
        return True, lengths, None, False
    if kind == "vis":
        fields = stream.unpack("I")
        if fields is None or fields[0] > stream.left() or stream.read(fields[0]) is None:
            return False, [], None, True
        return True, [], None, False
    if kind == "ecm":
        fields = stream.unpack("ii")
        if fields is None:
            return False, [], None, True
        width, height = fields
        if width <= 0 or height <= 0:
            return True, [width, height, 0], None, False
        if width * height * 4 > stream.left():
            return False, [], None, True
        return True, [width, height, 1], None, False
    if kind == "pos":
        fields = stream.unpack("i")
        if fields is None or fields[0] < 0 or fields[0] * 16 > stream.left():
            return False, [], None, True
        return True, [fields[0]], None, False
    if kind == "rgb":
        head = stream.unpack("4sI")
        if head is None or head[0] != b"RTEX" or head[1] > len(data) - 8:
            return False, [], None, True
        left = head[1]
        while left >= 8:
            chunk = stream.unpack("4sI")
            if chunk is None:
                break
            left -= 8
            if chunk[1] > left:
                return False, [], None, True
            if chunk[0] != b"BODY":
                stream.pos += chunk[1]
                left -= chunk[1]
                continue
            size = stream.unpack("ii") if chunk[1] >= 8 else None
            if size is None:
                return False, [], None, True
            width, height = size
            if width < 1 or height < 1 or width * height * 4 > chunk[1] - 8 or width > 16384 or height > 16384:
                return False, [], None, True
            if stream.read(width * height * 4) is None:
                return False, [], None, True
            return True, [width, height], None, False
        return False, [], None, True
    raise ValueError(kind)


def main():
    writer, probe, description, scratch = sys.argv[1:5]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    subprocess.run([writer, description, scratch], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(scratch, "manifest.json")) as handle:
        manifest = json.load(handle)["files"]
    with open(description) as handle:
        described = json.load(handle)

    # The platform files begin with the tag, as od shows it.
    for entry in manifest:
        if entry["folder"] == "." and entry["name"].endswith(".sse"):
            path = os.path.join(scratch, entry["name"])
            dump = subprocess.run(["od", "-A", "d", "-t", "x1", "-N", "4", path], check=True,
                                  capture_output=True, text=True).stdout.split()
            if dump[:5] != ["0000000", "74", "51", "10", "ad"]:
                fail("%s: od shows %s" % (entry["name"], dump[:5]))

    expected = {}
    for entry in manifest:
        path = os.path.join(scratch, entry["folder"], entry["name"])
        with open(path, "rb") as handle:
            data = handle.read()
        where = entry["folder"] + " " + entry["kind"]
        if len(data) != entry["size"]:
            fail("%s: %d bytes, the manifest says %d" % (where, len(data), entry["size"]))
        # Each file is named by the GUID of its system or probe set.
        guid = described["probeSet" if entry["kind"] in ("rpc", "pos") else "system"]["guid"]
        if entry["name"] != "%s/%s.%s" % (guid[:2], guid, entry["kind"]) + (
                ".sse" if entry["kind"] in ("iws", "rsc", "rpc") else ""):
            fail("%s: named %s" % (where, entry["name"]))
        tag, version, lengths = layout_of(entry["kind"], data)
        if entry["kind"] in RECORDS:
            if tag != entry["tag"] or version != entry["version"]:
                fail("%s: tag %x version %d, the manifest says %x %d" % (where, tag, version, entry["tag"],
                                                                        entry["version"]))
            if lengths != entry["blocks"][:len(lengths)]:
                fail("%s: block lengths %s, the manifest says %s" % (where, lengths, entry["blocks"]))
            if entry["damage"] == "none":
                header_guid = data[8:24].hex()
                if entry["kind"] != "caw" and header_guid != guid:
                    fail("%s: header GUID %s" % (where, header_guid))
        elif entry["kind"] in ("vis", "rgb") and lengths != entry["blocks"]:
            fail("%s: length %s, the manifest says %s" % (where, lengths, entry["blocks"]))
        expected[entry["folder"] + "/" + entry["kind"]] = (entry, expected_outcome(entry["kind"], data))

    run = subprocess.run([probe, scratch], check=True, capture_output=True, text=True)
    seen = 0
    for line in run.stdout.splitlines():
        if not line.startswith("{"):
            continue
        got = json.loads(line)
        key = got["folder"] + "/" + got["kind"]
        if key not in expected:
            fail("probe loaded %s, not in the manifest" % key)
            continue
        seen += 1
        entry, (loaded, sizes, report, logged) = expected.pop(key)
        where = key + " (" + entry["damage"] + ")"
        if got["loaded"] != loaded or got["result"] != loaded:
            fail("%s: loaded %s result %s, expected %s" % (where, got["loaded"], got["result"], loaded))
            continue
        if loaded:
            if entry["kind"] in RECORDS and got["version"] != RECORDS[entry["kind"]][0]:
                fail("%s: version %d" % (where, got["version"]))
            if got["sizes"] != sizes and sizes:
                fail("%s: sizes %s, expected %s" % (where, got["sizes"], sizes))
            if got["logs"] or (got["reports"] and entry["kind"] != "rgb"):
                fail("%s: loaded with messages %s %s" % (where, got["logs"], got["reports"]))
            continue
        reading = "Failed reading from: '%s'." % entry["name"]
        if logged and (len(got["logs"]) != 1 or not got["logs"][0].startswith(reading)):
            fail("%s: logged %s, expected %s" % (where, got["logs"], reading))
        if entry["kind"] != "rgb":
            want = [] if report is None else ["16 " + report]
            if got["reports"] != want:
                fail("%s: reported %s, expected %s" % (where, got["reports"], want))
    for key in expected:
        fail("probe did not load " + key)
    # The worker groups of tier usages on 8 processors: the fraction clamped
    # to [0, 1], truncated, at least one thread.
    usages = [0, 25, 33, 50, 100, 150, -10]
    run = subprocess.run([probe, "threads"] + [str(u) for u in usages], check=True, capture_output=True, text=True)
    lines = run.stdout.splitlines()
    for usage in usages:
        want = min(8, max(1, int(8 * min(1.0, max(0.0, usage / 100.0)))))
        at = lines.index("usage %d" % usage)
        rest = lines[at + 1:]
        end = next((i for i, line in enumerate(rest) if line.startswith("usage ")), len(rest))
        block = rest[:end]
        setup = [line for line in block if line.startswith("Setting up ")]
        if setup != ["Setting up %d worker threads for Enlighten." % want]:
            fail("usage %d: %s, expected %d threads" % (usage, setup, want))
        threads = [line for line in block if line.startswith("  Thread -> id: ")]
        if len(threads) != want or any(not line.endswith(" -> priority: 1 ") for line in threads):
            fail("usage %d: thread lines %s" % (usage, threads))

    kinds = sorted(set(entry["kind"] for entry in manifest))
    if kinds != ["caw", "ecm", "iws", "pos", "rgb", "rpc", "rsc", "vis"]:
        fail("the manifest holds the kinds %s" % kinds)
    damaged = sum(1 for entry in manifest if entry["damage"] != "none")
    print("%d files (%d damaged) checked against their own reading, %d loaded by the probe" % (
        len(manifest), damaged, seen))
    print("%d passed, %d failed" % (len(manifest) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
