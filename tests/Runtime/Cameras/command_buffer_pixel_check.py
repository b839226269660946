#!/usr/bin/env python3
"""Outside check of a command buffer's pixels on the Vulkan device over
Mesa's software device (CommandBufferPixelProbe.cpp).

For each fixture below the probe renders a camera into an 8-bit render
target (not sRGB) in the gamma colour space, clearing it to the fixture's
background, with one command buffer at the camera's event after everything:
the stream check's script (command_buffer_stream_check.py) of a temporary,
bound, cleared to CLEAR_COLOUR, then blitted to the camera's target. The
temporary and the target are read back. In the gamma colour space colours
are written as they are, so:

- the temporary has the script's size, is ARGB32 without sRGB conversion
  (the gamma colour space ignores the script's sRGB request), and every
  texel is CLEAR_COLOUR times 255 (alpha included), each channel within
  1/255;
- the blit copies the temporary over the whole target, scaled to its size:
  every texel of the target is the temporary's colour (within 1/255), and
  none keeps the camera's background.

The fixtures' backgrounds differ from the clear colour by far more than the
tolerance, so a blit that does not happen cannot pass; one target has the
temporary's size, one another size and aspect, so a blit covering only part
of the target cannot pass either. Nothing may be logged but the forced
device's notice.

Usage: command_buffer_pixel_check.py <command-buffer-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import subprocess
import sys

from command_buffer_stream_check import CLEAR_COLOUR, TEMPORARY_SIZE

SKIPPED = 77
TOLERANCE = 1
EXPECTED_LOGS = {"0 Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available"}

FIXTURES = [
    {"name": "same-size", "size": TEMPORARY_SIZE, "background": (0.9, 0.1, 0.2)},
    {"name": "stretched", "size": (40, 56), "background": (0.05, 0.95, 0.1)},
]


def expected_texel(colour):
    return [int(c * 255.0 + 0.5) for c in colour]


def texel_failures(what, pixels, width, height, want):
    """Lines for every texel of `pixels` differing from `want` (first few)."""
    failures = []
    if len(pixels) != width * height * 4:
        return ["%s: %d bytes, expected %d" % (what, len(pixels), width * height * 4)]
    wrong = 0
    for index in range(width * height):
        got = pixels[index * 4:index * 4 + 4]
        if any(abs(got[c] - want[c]) > TOLERANCE for c in range(4)):
            wrong += 1
            if wrong <= 3:
                failures.append("%s: texel (%d, %d) is %s, expected %s" %
                                (what, index % width, index // width, tuple(got), tuple(want)))
    if wrong:
        failures.append("%s: %d of %d texels differ" % (what, wrong, width * height))
    return failures


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as handle:
        return handle.read()


def run_fixture(probe, folder, data, fixture):
    name = fixture["name"]
    width, height = fixture["size"]
    temporary_path = os.path.join(folder, "%s-temporary.rgba" % name)
    target_path = os.path.join(folder, "%s-target.rgba" % name)
    for path in (temporary_path, target_path):
        if os.path.exists(path):
            os.remove(path)
    command = [probe, temporary_path, target_path, os.path.join(folder, "cache"), data, str(width), str(height)]
    command += ["%.6f" % c for c in fixture["background"]]
    run = subprocess.run(command, capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    lines = run.stdout.splitlines()
    for line in lines:
        if line.startswith("skip "):
            return None, line[5:]
    if run.returncode != 0:
        return ["%s: probe failed (%d):\n%s" % (name, run.returncode, output)], None

    failures = []
    for line in lines:
        if line.startswith("error") or (line.startswith("log ") and line[4:] not in EXPECTED_LOGS):
            failures.append(line)
    clear = expected_texel(CLEAR_COLOUR)
    background = expected_texel(fixture["background"] + (1.0,))
    if max(abs(a - b) for a, b in zip(clear, background)) <= 16 * TOLERANCE:
        failures.append("fixture: the background is too near the clear colour")
    # The temporary: the script's size, format 0 (ARGB32, 8-bit UNORM), and
    # no sRGB conversion in the gamma colour space although it asks for one.
    temporary = [line.split() for line in lines if line.startswith("temporary ")]
    want_temporary = list(TEMPORARY_SIZE) + [0, 0]
    if not temporary or [int(w) for w in temporary[0][1:]] != want_temporary:
        failures.append("temporary: %s, expected %s" % (temporary, want_temporary))
    else:
        failures += texel_failures("temporary", read(temporary_path) or b"", TEMPORARY_SIZE[0], TEMPORARY_SIZE[1],
                                   clear)
    if "target %d %d" % (width, height) not in lines:
        failures.append("no target of %dx%d read" % (width, height))
    else:
        failures += texel_failures("target (the blit of the temporary)", read(target_path) or b"", width, height,
                                   clear)
    if failures:
        failures = ["%s: %s" % (name, failure) for failure in failures]
        failures.append("--- probe output (%s) ---\n%s" % (name, output))
    return failures, None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    probe, folder, data = sys.argv[1:]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for fixture in FIXTURES:
        found, skipped = run_fixture(probe, folder, data, fixture)
        if skipped is not None:
            print("skipped: %s" % skipped)
            return SKIPPED
        failures += found
    if failures:
        print("\n".join(failures))
        return 1
    print("%d fixtures: the temporary holds the clear colour %s and the target its blit" %
          (len(FIXTURES), expected_texel(CLEAR_COLOUR)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
