#!/usr/bin/python3
# Reads the harness's read-back PPM with Pillow and compares every pixel with
# the uploaded RGBA bytes (alpha aside).
#   compare_readback.py <folder> <width> <height>
import sys

from PIL import Image

folder, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(folder + "/source.rgba", "rb") as handle:
    source = handle.read()
image = Image.open(folder + "/readback.ppm").convert("RGB")
if image.size != (width, height):
    sys.exit("readback is %dx%d, not %dx%d" % (image.size + (width, height)))
if len(source) != width * height * 4:
    sys.exit("source holds %d bytes" % len(source))
wrong = 0
for y in range(height):
    for x in range(width):
        at = (y * width + x) * 4
        if image.getpixel((x, y)) != tuple(source[at:at + 3]):
            wrong += 1
if wrong:
    sys.exit("%d pixels differ" % wrong)
print("readback matches %dx%d" % (width, height))
