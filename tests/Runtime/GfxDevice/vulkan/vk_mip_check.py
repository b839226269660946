#!/usr/bin/python3
"""The mip chain the Vulkan device blits, seen from outside: runs the suite's
render-texture mip test on the software device with ORVEX_VK_MIP_DUMP set, so
it dumps the seven mips of a 64 x 64 RGBA32 gradient that was copied into a
mipmapped render texture and whose chain the device then generated. The
gradient and its chain are built here again with numpy: mip 0 must equal the
gradient byte for byte (and its SHA-256 the one recorded below), every further
mip the 2 x 2 box filter of the one above it, rounded to 8 bits, within 1/255
per channel.

  vk_mip_check.py <suite binary> <work folder> <icd file>

Exit 77 (skipped) when the suite skips the test (no Vulkan device).
"""
import hashlib
import os
import sys

import numpy

import vk_suite_dump

TEST = "VulkanTextureTest.ARenderTextureBuildsItsMipChainFromACopiedGradient"
SIZE = 64
MIPS = 7
MIP0_SHA256 = "0934699cb30f842d6d9f95d8aa019f455c2b31aa434871400298ea560d09e19e"


def gradient():
    x = numpy.arange(SIZE)[None, :].repeat(SIZE, 0)
    y = numpy.arange(SIZE)[:, None].repeat(SIZE, 1)
    return numpy.stack([x * 4, y * 4, (x + y) * 2, 255 - x - y], -1).astype(numpy.uint8)


def main():
    suite, folder, icd = sys.argv[1:4]
    code = vk_suite_dump.run(suite, folder, icd, TEST, "ORVEX_VK_MIP_DUMP")
    if code is not None:
        return code
    failures = []
    expected = gradient().astype(numpy.float64)
    for mip in range(MIPS):
        size = SIZE >> mip
        path = os.path.join(folder, "mip%d.rgba" % mip)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if len(data) != size * size * 4:
            failures.append("mip %d: %d bytes, expected %d" % (mip, len(data), size * size * 4))
            break
        got = numpy.frombuffer(data, numpy.uint8).reshape(size, size, 4).astype(numpy.float64)
        if mip == 0:
            if not (got == expected).all():
                failures.append("mip 0 is not the gradient")
            if hashlib.sha256(data).hexdigest() != MIP0_SHA256:
                failures.append("mip 0 hash %s, recorded %s" % (hashlib.sha256(data).hexdigest(), MIP0_SHA256))
            continue
        expected = numpy.floor(expected.reshape(size, 2, size, 2, 4).mean((1, 3)) + 0.5)
        worst = numpy.abs(got - expected).max()
        if worst > 1:
            failures.append("mip %d differs from the box filter by %d/255" % (mip, worst))
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("all %d mips match" % MIPS)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
