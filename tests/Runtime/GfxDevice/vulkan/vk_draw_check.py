#!/usr/bin/python3
"""Triangles the Vulkan device drew, seen from outside: runs the suite's
triangle test on the software device with ORVEX_VK_DRAW_DUMP set, so it
leaves the two 256 x 256 RGBA8 images it read back (memory rows, row 0 at
clip y -1): a vertex-coloured triangle (red, green, blue corners) and the
same triangle from positions alone (white: the colour the stream lacks reads
1, 1, 1, 1). The triangle is rasterised again here with numpy: edge
functions at pixel centres with the top-left rule, colours interpolated
barycentrically. Pixels whose centre lies more than 1 pixel from every edge
must match exactly (flat) or within 2/255 per channel (interpolated); the
covered counts may differ by at most the perimeter in pixels.

  vk_draw_check.py <suite binary> <work folder> <icd file>

Exit 77 (skipped) when the suite skips the test (no Vulkan device).
"""
import os
import sys

import numpy

import vk_suite_dump

TEST = "VulkanDrawTest.TrianglesCoverTheirPixelsWithTheirColours"
SIZE = 256
# Clip-space positions and colours of the test's triangle.
POSITIONS = [(-0.71, -0.83), (0.77, -0.37), (-0.29, 0.91)]
COLORS = numpy.array([[1, 0, 0, 1], [0, 1, 0, 1], [0, 0, 1, 1]], numpy.float64)


def rasterise():
    """Coverage, colours and the distance of each pixel centre to the nearest edge."""
    corners = [((x + 1) * SIZE / 2, (y + 1) * SIZE / 2) for x, y in POSITIONS]
    px, py = numpy.meshgrid(numpy.arange(SIZE) + 0.5, numpy.arange(SIZE) + 0.5)
    area = (corners[1][0] - corners[0][0]) * (corners[2][1] - corners[0][1]) - \
        (corners[1][1] - corners[0][1]) * (corners[2][0] - corners[0][0])
    sign = 1.0 if area > 0 else -1.0
    weights = []
    covered = numpy.ones((SIZE, SIZE), bool)
    distance = numpy.full((SIZE, SIZE), numpy.inf)
    for i in range(3):
        (ax, ay), (bx, by) = corners[(i + 1) % 3], corners[(i + 2) % 3]
        edge = sign * ((bx - ax) * (py - ay) - (by - ay) * (px - ax))
        # Top-left rule in this orientation: an edge owns its centres when it
        # is a top edge (horizontal, the inside below it) or a left edge.
        dx, dy = sign * (bx - ax), sign * (by - ay)
        owns = (dy == 0 and dx > 0) or dy < 0
        covered &= (edge > 0) | ((edge == 0) & owns)
        length = numpy.hypot(bx - ax, by - ay)
        distance = numpy.minimum(distance, numpy.abs(edge) / length)
        weights.append(edge / abs(area))
    colors = numpy.tensordot(numpy.stack(weights, -1), COLORS, axes=([2], [0]))
    perimeter = sum(numpy.hypot(corners[i][0] - corners[(i + 1) % 3][0], corners[i][1] - corners[(i + 1) % 3][1])
                    for i in range(3))
    return covered, colors, distance, perimeter


def main():
    suite, folder, icd = sys.argv[1:4]
    code = vk_suite_dump.run(suite, folder, icd, TEST, "ORVEX_VK_DRAW_DUMP")
    if code is not None:
        return code
    covered, colors, distance, perimeter = rasterise()
    inner = distance > 1.0
    failures = []
    for name in ("flat.rgba", "interpolated.rgba"):
        path = os.path.join(folder, name)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if len(data) != SIZE * SIZE * 4:
            failures.append("%s: %d bytes" % (name, len(data)))
            continue
        image = numpy.frombuffer(data, numpy.uint8).reshape(SIZE, SIZE, 4).astype(numpy.float64)
        lit = image[..., :3].sum(-1) > 0
        if abs(int(lit.sum()) - int(covered.sum())) > perimeter:
            failures.append("%s: %d pixels covered, %d expected" % (name, lit.sum(), covered.sum()))
        if (lit[inner] != covered[inner]).any():
            failures.append("%s: %d inner pixels differ in coverage" % (name, (lit[inner] != covered[inner]).sum()))
        inside = inner & covered
        if name == "flat.rgba":
            if (image[inside][:, :3] != 255).any():
                failures.append("flat: inner pixels are not white")
        else:
            expected = numpy.floor(colors * 255 + 0.5)
            worst = numpy.abs(image[inside][:, :3] - expected[inside][:, :3]).max()
            if worst > 2:
                failures.append("interpolated: %d/255 from the barycentric colour" % worst)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("both triangles match the rasteriser (%d pixels)" % covered.sum())
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
