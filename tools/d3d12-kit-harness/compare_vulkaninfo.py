#!/usr/bin/python3
# Checks the Direct3D 12 kit harness against the Vulkan driver directly:
# `vulkaninfo --summary` (same VK_ICD_FILENAMES) must name the same first
# device, vendor id and device id as the harness's adapter, and every texel
# of the cleared target must be (0.25, 0.5, 1, 1) in bytes: 64 128 255 255.
#   compare_vulkaninfo.py <harness output> <folder> <width> <height>
import re
import subprocess
import sys

output_path, folder, width, height = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
with open(output_path) as handle:
    harness = handle.read()


def field(text, name):
    found = re.search(r"^\s*" + re.escape(name) + r"\s*[:=]\s*(.*?)\s*$", text, re.MULTILINE)
    if not found:
        sys.exit("no %s in:\n%s" % (name, text))
    return found.group(1)


summary = subprocess.run(["vulkaninfo", "--summary"], capture_output=True, text=True, check=True).stdout
first = summary[summary.index("GPU0:"):] if "GPU0:" in summary else sys.exit("vulkaninfo lists no device")
expected = {
    "adapter": field(first, "deviceName"),
    "vendor": int(field(first, "vendorID"), 16),
    "device": int(field(first, "deviceID"), 16),
}
seen = {
    "adapter": field(harness, "adapter"),
    "vendor": int(field(harness, "vendor"), 16),
    "device": int(field(harness, "device"), 16),
}
for key in expected:
    if expected[key] != seen[key]:
        sys.exit("%s: the harness says %r, vulkaninfo %r" % (key, seen[key], expected[key]))

with open(folder + "/texels.rgba", "rb") as handle:
    texels = handle.read()
if len(texels) != width * height * 4:
    sys.exit("texels.rgba holds %d bytes, not %d" % (len(texels), width * height * 4))
wrong = sum(1 for at in range(0, len(texels), 4) if tuple(texels[at:at + 4]) != (64, 128, 255, 255))
if wrong:
    sys.exit("%d texels are not 64 128 255 255" % wrong)
print("adapter %s matches vulkaninfo; %dx%d texels 64 128 255 255" % (seen["adapter"], width, height))
