#!/usr/bin/env python3
"""The realtime GI meta pass on the Vulkan device, seen from outside.

Plays the GI game (gi_game.py: two 32 x 32 systems, one quad each, the
first red, the second green with a realtime emission and laid into part of
its system) with the sample's spinner in batch mode without graphics: the
null device renders no albedo, so the log must hold "Error: Global
Illumination requires a graphics device to render albedo." exactly twice
(once per system). Then gi-meta-probe, beside the player in the game's
folder, starts the engine over the same data on Mesa's software device
(-force-vulkan), runs three synchronous GI frames and writes each system's
albedo and emission images, as the manager handed them to the kit, and its
atlas's irradiance texture.

The images are computed here from the description alone: each quad's
lightmap coordinates (its 0..1 square, two triangles) placed by the
system's scale-offset are rasterised at twice the system's size (texel
centres inside the rectangle are covered), filled with the meta pass's
colours (albedo: the material colour clamped to 0.97, stored as it is in
the game's gamma colour space;
emission: the emission colour made linear, stored as it is, drawn only for
a realtime-emissive material), dilated once (an uncovered texel takes the
alpha-weighted mean of its covered 3 x 3 neighbours, alpha the mean of
their alphas) and averaged 2 x 2 down. Texels within one texel of the
rectangle's edge (where the wireframe pass may add coverage) are not
compared; the others must equal within 1 / 255. The atlas texels of a
system's region must decode (RGB9e5 or RGBM of range 5) to the kit's
stated rule over the images it was handed: albedo mean x environment mean +
emission mean per channel, the environment the flat ambient made linear.

  gi_meta_check.py <game-script arguments> --gi-data <gi-data> --meta-probe <gi-meta-probe>
"""
import os
import re
import shutil
import subprocess
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gi_game  # noqa: E402

ALBEDO_MESSAGE = "Error: Global Illumination requires a graphics device to render albedo."
MAX_OUTPUT = 0.97
SKIPPED = 77
# The game's colour space: the player settings' default, gamma.
LINEAR_COLOR_SPACE = False


def to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def to_srgb(c):
    return c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055


def rendered(system, emission):
    """The meta pass's image of the system at twice its size: RGBA bytes,
    rows from the bottom, and the covered rectangle's edges in texels."""
    import numpy
    size = 2 * gi_game.SYSTEM_SIZE
    name, albedo, emissive, flags = gi_game.MATERIALS[system]
    sx, sy, ox, oy = gi_game.SYSTEM_ST[system]
    x0, x1, y0, y1 = ox * size, (ox + sx) * size, oy * size, (oy + sy) * size
    centres = (numpy.arange(size) + 0.5)
    columns = (centres >= x0) & (centres < x1)
    rows = (centres >= y0) & (centres < y1)
    covered = rows[:, None] & columns[None, :]
    image = numpy.zeros((size, size, 4))
    if emission:
        if flags & 4 or not flags & 1:
            return image, (x0, x1, y0, y1)
        colour = [round(255 * to_linear(c)) for c in emissive]
    else:
        # The albedo target is an sRGB one, which stores linear values in
        # gamma colour space (the game's).
        encode = to_srgb if LINEAR_COLOR_SPACE else (lambda c: c)
        colour = [round(255 * encode(min(max(c, 0.0), MAX_OUTPUT))) for c in albedo]
    image[covered] = colour + [255]
    return image, (x0, x1, y0, y1)


def dilate(image):
    import numpy
    height, width = image.shape[:2]
    out = image.copy()
    for y in range(height):
        for x in range(width):
            if image[y, x, 3] != 0:
                continue
            block = image[max(0, y - 1):y + 2, max(0, x - 1):x + 2].reshape(-1, 4)
            block = block[block[:, 3] != 0]
            if len(block) == 0:
                continue
            weights = block[:, 3] / 255.0
            total = weights.sum()
            for c in range(3):
                out[y, x, c] = numpy.floor(255 * (weights * block[:, c] / 255.0).sum() / total)
            out[y, x, 3] = numpy.floor(255 * total / len(block))
    return out


def downsample(image):
    import numpy
    sums = image[0::2, 0::2] + image[1::2, 0::2] + image[0::2, 1::2] + image[1::2, 1::2]
    return numpy.floor(sums / 4)


def expected_image(system, emission):
    image, edges = rendered(system, emission)
    return downsample(dilate(image)), [e / 2 for e in edges]


def compare_image(got, want, edges, label):
    import numpy
    x0, x1, y0, y1 = edges
    size = want.shape[0]
    centres = numpy.arange(size) + 0.5
    near_x = (numpy.abs(centres - x0) < 1.5) | (numpy.abs(centres - x1) < 1.5)
    near_y = (numpy.abs(centres - y0) < 1.5) | (numpy.abs(centres - y1) < 1.5)
    compared = ~(near_y[:, None] | near_x[None, :])
    diff = numpy.abs(got.astype(numpy.int32) - want.astype(numpy.int32)).max(axis=2)
    wrong = compared & (diff > 1)
    if wrong.any():
        ys, xs = numpy.nonzero(wrong)
        return ["%s: %d of %d compared texels differ, first (%d, %d): %s, expected %s" % (
            label, len(xs), int(compared.sum()), xs[0], ys[0], tuple(got[ys[0], xs[0]]),
            tuple(want[ys[0], xs[0]]))]
    return []


def decode_atlas(raw, form, width, height, row):
    """The atlas's texels as floats (rows from the bottom): RGB9e5 (format
    22) or RGBM of range 5 (bytes r, g, b, m)."""
    import numpy
    if form == 22:
        words = numpy.frombuffer(raw, dtype="<u4")[:row // 4 * height].reshape(height, row // 4)[:, :width]
        scale = numpy.exp2(((words >> 27) & 31).astype(numpy.float64) - 15 - 9)
        return numpy.stack([(words & 511) * scale, ((words >> 9) & 511) * scale, ((words >> 18) & 511) * scale],
                           axis=2)
    data = numpy.frombuffer(raw, dtype=numpy.uint8)[:row * height].reshape(height, row)[:, :width * 4]
    texels = data.reshape(height, width, 4).astype(numpy.float64) / 255.0
    return texels[:, :, :3] * texels[:, :, 3:4] * 5.0


def check_probe(out, output):
    import numpy
    failures = []
    systems = dict((m.group(1), (int(m.group(2)), int(m.group(3))))
                   for m in re.finditer(r"^system ([0-9a-f]{32}) (\d+) (\d+)$", output, re.M))
    atlases = dict((m.group(1), tuple(int(v) for v in m.groups()[1:]))
                   for m in re.finditer(r"^atlas ([0-9a-f]{32}) (\d+) (\d+) (\d+) (\d+)$", output, re.M))
    if sorted(systems) != sorted(gi_game.SYSTEMS):
        return ["the probe wrote systems %s, expected %s" % (sorted(systems), sorted(gi_game.SYSTEMS))]
    environment = to_linear(0.5)
    for n, guid in enumerate(gi_game.SYSTEMS):
        size = gi_game.SYSTEM_SIZE
        if systems[guid] != (size, size):
            failures.append("system %d is %s" % (n, systems[guid]))
            continue
        means = {}
        for emission, kind in ((False, "albedo"), (True, "emission")):
            with open(os.path.join(out, guid + "." + kind), "rb") as f:
                got = numpy.frombuffer(f.read(), dtype=numpy.uint8).reshape(size, size, 4)
            want, edges = expected_image(n, emission)
            failures += compare_image(got, want, edges, "system %d %s" % (n, kind))
            # The kit's rule over the images it was handed (checked above
            # away from the edges, where the wireframe pass adds coverage).
            means[kind] = got[:, :, :3].reshape(-1, 3).mean(axis=0) / 255.0
        if guid not in atlases:
            failures.append("system %d has no atlas" % n)
            continue
        form, width, height, row = atlases[guid]
        with open(os.path.join(out, guid + ".atlas"), "rb") as f:
            texels = decode_atlas(f.read(), form, width, height, row)
        x, y = gi_game.OFFSETS[n]
        region = texels[y:y + size, x:x + size].reshape(-1, 3)
        irradiance = means["albedo"] * environment + means["emission"]
        tolerance = 2.0 ** -8 * max(1.0, irradiance.max()) + 2 / 255.0 * environment
        off = numpy.abs(region - irradiance).max()
        if off > tolerance:
            failures.append("system %d atlas texels %s, expected %s (off by %.5f)" % (
                n, tuple(numpy.round(region[0], 5)), tuple(numpy.round(irradiance, 5)), off))
    return failures


def run_probe(program, game, results):
    local = os.path.join(game, "gi-meta-probe")
    shutil.copy(program, local)
    out = os.path.join(game, "meta-images")
    os.makedirs(out, exist_ok=True)
    run = subprocess.run([local, os.path.join(game, "Sample_Data"), out, os.path.join(game, "cache")], cwd=game,
                         capture_output=True, text=True, timeout=300)
    output = run.stdout + run.stderr
    if run.returncode == SKIPPED:
        results["skipped"] = output
        return
    failures = [] if run.returncode == 0 else ["the probe exited %d" % run.returncode]
    if run.returncode == 0:
        failures += check_probe(out, run.stdout)
    errors = [line for line in run.stdout.splitlines() if line.startswith("log ") and "rror" in line]
    if errors:
        failures.append("the probe logged errors: %s" % errors)
    results["failures"] = failures
    results["output"] = output


def main():
    args = game_script.arguments(__doc__, extra=("gi-data", "meta-probe"))
    gi_data = os.path.abspath(getattr(args, "gi_data"))
    probe = os.path.abspath(getattr(args, "meta_probe"))
    folder = game_script.scratch_folder("gi-meta-")
    results = {}
    try:
        scene = gi_game.write_description(folder)
        status, log = game_script.play(
            args, until=r"Spinner: Update 2", scene=scene, inspect=lambda game: run_probe(probe, game, results),
            prepare=lambda game: gi_game.write_gi_files(gi_data, os.path.join(game, "Sample_Data")))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    failures = []
    messages = [line for line in log.splitlines() if line.strip() == ALBEDO_MESSAGE]
    if len(messages) != len(gi_game.SYSTEMS):
        failures.append("the albedo message came %d times without graphics, expected %d" % (
            len(messages), len(gi_game.SYSTEMS)))
    if status != 0:
        failures.append("the game did not quit cleanly (status %d)" % status)
    if "skipped" in results:
        print(results["skipped"])
        print("skipped: no Vulkan software device")
        return SKIPPED if not failures else 1
    if "failures" not in results:
        failures.append("the probe did not run")
    else:
        failures += results["failures"]
    if failures:
        print(log[-3000:])
        print(results.get("output", ""))
        print("\n".join("FAILED: " + f for f in failures))
        return 1
    print("GI meta pass check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
