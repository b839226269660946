#!/usr/bin/python3
"""The pipeline cache file the Vulkan device writes, read from outside: runs
the suite's save-and-load test on the software device with ORVEX_VK_PSO_DUMP
set, so it leaves the file it saved (the driver data of that test: the
device's 32-byte Vulkan header and 100 patterned bytes). The file is read
here from its documented layout: a 32-byte engine header (version 1, the
five words of this player's version "5.6.0f3", the data size, the driver
version), then the data: the Vulkan header (size 32, version 1, vendor and
device IDs, 16-byte UUID) and the rest. The file is data size + 32 long.

  vk_pso_cache_check.py <suite binary> <work folder> <icd file>

Exit 77 (skipped) when the suite skips the test (no Vulkan device).
"""
import os
import re
import struct
import sys

import vk_suite_dump

TEST = "VulkanPipelineCacheTest.SavedDataLoadsBackAndAnUnchangedCacheIsNotWritten"
VERSION_TEXT = "5.6.0f3"
RELEASE_TYPES = "abfpx"
MESA_VENDOR_ID = 0x10005


def version_words(text):
    match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)([a-z])(\d+)", text)
    major, minor, revision, kind, number = match.groups()
    return [int(major), int(minor), int(revision), RELEASE_TYPES.index(kind), int(number)]


def check(data):
    failures = []
    if len(data) < 64:
        return ["file of %d bytes, shorter than both headers" % len(data)]
    words = struct.unpack_from("<8I", data, 0)
    if words[0] != 1:
        failures.append("engine header version %d" % words[0])
    if list(words[1:6]) != version_words(VERSION_TEXT):
        failures.append("engine version words %s" % (words[1:6],))
    if words[6] != len(data) - 32:
        failures.append("data size %d for a file of %d bytes" % (words[6], len(data)))
    if words[6] != 132:
        failures.append("data size %d, the test's driver data is 132" % words[6])
    size, version, vendor, device = struct.unpack_from("<4I", data, 32)
    if size != 32 or version != 1:
        failures.append("Vulkan header size %d version %d" % (size, version))
    if vendor != MESA_VENDOR_ID:
        failures.append("vendor %#x" % vendor)
    rest = data[64:]
    # The test's driver data: byte i (from the Vulkan header on) is i * 7.
    expected = bytes(((32 + i) * 7) & 0xFF for i in range(100))
    if rest != expected:
        failures.append("driver data after the header is not the test's pattern")
    return failures


def main():
    suite, folder, icd = sys.argv[1:4]
    code = vk_suite_dump.run(suite, folder, icd, TEST, "ORVEX_VK_PSO_DUMP")
    if code is not None:
        return code
    path = os.path.join(folder, "vulkan_pso_cache.bin")
    failures = check(open(path, "rb").read()) if os.path.exists(path) else ["no file was left"]
    for failure in failures:
        print("FAIL:", failure)
    # The reader itself must refuse what the layout forbids.
    good = open(path, "rb").read() if os.path.exists(path) else b""
    if good and not check(good[:-1]):
        print("FAIL: the reader accepts a truncated file")
        failures.append("reader")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
