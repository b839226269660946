#!/usr/bin/env python3
"""Outside check of a realtime reflection probe's cube faces rendered on the
Vulkan device over Mesa's software device (ReflectionProbeFacesProbe.cpp).

For each fixture below the probe starts one update of a realtime cube probe
whose camera clears to a solid background colour, all faces at once, runs
one player frame and writes the six faces of the probe's cube as it reads
them back. This script computes every texel itself from the fixture alone:

- the probe camera's background is the colour quantised to 8 bits per
  channel (each channel clamped to [0, 1], times 255, plus 0.5, truncated,
  divided by 255), alpha 1;
- in gamma colour space the camera clears with that colour and the cube
  (HDR off: the default 8-bit format, no sRGB) stores it as it is;
- in linear colour space the camera clears with the colour made linear by
  the sRGB formula, and the cube (HDR off: sRGB reads and writes) stores it
  encoded again by the sRGB formula;

each texel encoded to 8 bits, within 1/255. The cube's face size is the
probe's resolution clamped to 16 .. 2048. Nothing may be logged from the
start on but the forced device's notice. When the Khronos validation layer
is installed the probe runs under it, and the layer may report nothing.

Usage: reflection_probe_faces_check.py <reflection-probe-faces> <work folder>
         <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import os
import subprocess
import sys

SKIPPED = 77
LAYER_JSON = "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json"
# (name, colour space 0 gamma / 1 linear, background colour, resolution)
FIXTURES = [
    ("gamma", 0, (0.2, 0.6, 0.85), 16),
    ("linear", 1, (0.5, 0.25, 0.75), 32),
    # Out of range and near black: clamping and the sRGB formula's linear
    # segment.
    ("linear clamped", 1, (1.3, 0.01, -0.2), 16),
]
MIN_RESOLUTION, MAX_RESOLUTION = 16, 2048
# The one message of the start: the probe forces Vulkan without a game's
# build list of graphics APIs.
EXPECTED_LOGS = {"0 Forced GfxDevice 'Vulkan' was not built from editor, shaders will not be available"}


def quantised(value):
    return int(min(max(value, 0.0), 1.0) * 255.0 + 0.5) / 255.0


def srgb_to_linear(value):
    if value <= 0.04045:
        return value / 12.92
    return ((value + 0.055) / 1.055) ** 2.4


def linear_to_srgb(value):
    if value <= 0.0031308:
        return value * 12.92
    return 1.055 * value ** (1.0 / 2.4) - 0.055


def expected_texel(color_space, background):
    """The stored bytes (r, g, b, a) of every texel, as floats on the 0..255
    scale before rounding."""
    channels = []
    for value in background:
        gamma = quantised(value)
        if color_space == 1:
            stored = linear_to_srgb(srgb_to_linear(gamma))
        else:
            stored = gamma
        channels.append(stored * 255.0)
    return channels + [255.0]


def run_fixture(probe, folder, data, fixture):
    name, color_space, background, resolution = fixture
    faces_path = os.path.join(folder, "faces-%s.rgba" % name.replace(" ", "-"))
    if os.path.exists(faces_path):
        os.remove(faces_path)
    command = [probe, faces_path, os.path.join(folder, "cache"), data, str(color_space)]
    command += ["%.6f" % value for value in background] + [str(resolution)]
    env = dict(os.environ)
    layer_log = os.path.join(folder, "validation-%s.log" % name.replace(" ", "-"))
    if os.path.exists(layer_log):
        os.remove(layer_log)
    if os.path.isfile(LAYER_JSON):
        with open(os.path.join(folder, "vk_layer_settings.txt"), "w") as settings:
            settings.write("khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n")
            settings.write("khronos_validation.log_filename = %s\n" % layer_log)
            settings.write("khronos_validation.report_flags = error,warn\n")
        env.update(VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation", VK_LAYER_SETTINGS_PATH=folder)
    run = subprocess.run(command, capture_output=True, text=True, timeout=120, env=env)
    output = run.stdout + run.stderr
    for line in run.stdout.splitlines():
        if line.startswith("skip "):
            return None, line[5:]
    failures = []
    if run.returncode != 0:
        return ["%s: probe failed (%d):\n%s" % (name, run.returncode, output)], None

    side = min(max(resolution, MIN_RESOLUTION), MAX_RESOLUTION)
    srgb = 1 if color_space == 1 else 0
    lines = run.stdout.splitlines()
    texture = [line for line in lines if line.startswith("texture ")]
    if texture != ["texture %d %d 0 %d 1" % (side, side, srgb)]:
        failures.append("%s: work texture %s, expected %dx%d, format 0, sRGB %d, created"
                        % (name, texture, side, side, srgb))
    if [line for line in lines if line.startswith("step ")] != ["step 0 63"]:
        failures.append("%s: the frame's step is not one render of all six faces" % name)
    read = [line for line in lines if line.startswith("face ")]
    if read != ["face %d read" % face for face in range(6)]:
        failures.append("%s: faces read: %s" % (name, read))
    for line in lines:
        if line.startswith("error") or (line.startswith("log ") and line[4:] not in EXPECTED_LOGS):
            failures.append("%s: %s" % (name, line))

    if os.path.exists(layer_log):
        with open(layer_log, errors="replace") as log:
            messages = log.read().strip()
        if messages:
            failures.append("%s: the validation layer reported:\n%s" % (name, messages[:4000]))
    if not os.path.exists(faces_path):
        return failures + ["%s: no faces file" % name], None
    with open(faces_path, "rb") as file:
        pixels = file.read()
    face_bytes = side * side * 4
    if len(pixels) != 6 * face_bytes:
        return failures + ["%s: %d bytes of faces, expected %d" % (name, len(pixels), 6 * face_bytes)], None
    want = expected_texel(color_space, background)
    for face in range(6):
        wrong = 0
        first = None
        for texel in range(side * side):
            offset = face * face_bytes + texel * 4
            got = pixels[offset:offset + 4]
            if any(abs(got[c] - want[c]) > 1.0 for c in range(4)):
                wrong += 1
                if first is None:
                    first = (texel % side, texel // side, tuple(got))
        if wrong:
            failures.append("%s: face %d: %d of %d texels differ from %s, first at (%d, %d): %s"
                            % (name, face, wrong, side * side, [round(c, 2) for c in want], first[0], first[1],
                               first[2]))
    if failures:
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
    print("%d fixtures: every texel of the six faces agrees" % len(FIXTURES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
