"""The procedural scenes drawn in a window, against a pinhole projection of
the descriptions' own values (window_check.py's):

  procedural_check.py <orvex-build-data> <procedural folder> <icd file> <work folder>

procedural/baked.json: a camera and two quads drawn by an unlit shader of
the game's own that shows the main texture. The first quad's
ProceduralMaterial bakes and discards (no archive) and its ProceduralTexture
holds baked RGBA32 pixels, a 4 x 4 pattern of colour cells: the centre of
each cell, projected, shows the cell's colour (its row 0 at the bottom of
the quad). The second material renders at load but cannot be linked (there
is no archive), so its texture keeps the 1 x 1 opaque red placeholder. The
player's log holds no error.

procedural/checker.json: three quads whose materials render at load from
their archives. The first renders a 256 x 256 checker whose cell count and
two colours are inputs of its archive's package, with the values the
material stores (RGBA32, nearest filtering: 2 per channel); the second, of
another graph of the same archive, a left-to-right gradient compressed as
DXT5 (12 per channel, what block compression of a smooth ramp may move a
texel); the third's archive holds bytes that are not a package, so it keeps
the red placeholder, and the log holds exactly one push failure, naming the
material, its archive and the data file the archive was read from, and no
other error. The references come from the package's own text inside the
description and the kit header's generator formulas, never from the engine.
The same game in batch mode without graphics logs the same errors.

Exits 77 (skipped) without the driver or the X tools.
"""

import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_check  # noqa: E402
from window_check import HEIGHT, WIDTH, background, fields_of, project, world_position  # noqa: E402

# Texels drawn with nearest filtering: 8-bit rounding either way.
TOLERANCE = 2


def cell_checks(description, objects):
    materials = {o["name"]: o for o in description["objects"]}
    checks = [("the background", (4, 4), background(objects, "Main Camera"))]
    for quad in ("Cells Quad", "Red Quad"):
        material = materials[fields_of(objects, quad, "MeshRenderer")["m_Materials"][0]]
        texture = materials[material["fields"]["m_Textures"][0]]
        centre = world_position(objects, quad)
        side = fields_of(objects, quad, "Transform")["m_LocalScale"][0]
        baked = texture["fields"].get("m_BakedData")
        if material["fields"]["m_LoadingBehavior"] != 3 or not baked:
            checks.append(("%s's placeholder" % quad, project(objects, "Main Camera", centre), (255, 0, 0)))
            continue
        parameters = texture["fields"]["m_BakedParameters"]
        width, height = parameters["width"], parameters["height"]
        for j in range(height):
            for i in range(width):
                # The quad's u runs along +x, v along +y, from its corner.
                point = [centre[0] + side * ((i + 0.5) / width - 0.5), centre[1] + side * ((j + 0.5) / height - 0.5),
                         centre[2]]
                texel = baked[4 * (j * width + i):4 * (j * width + i) + 3]
                checks.append(("%s's cell (%d, %d)" % (quad, i, j), project(objects, "Main Camera", point),
                               tuple(texel)))
    return checks


# What block compression may move a texel of a smooth ramp.
DXT_TOLERANCE = 12
PUSH_FAILURE = "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"


def to_byte(value):
    """A channel value as the kit writes it."""
    return int(min(1.0, max(0.0, value)) * 255.0 + 0.5)


def package_graphs(archive):
    """The graphs of an archive's package (16-byte header, then JSON)."""
    data = bytes(archive["fields"]["m_PackageData"])
    magic, version, total, _ = struct.unpack("<4I", data[:16])
    assert magic == 0x4B50534F and version == 1
    return json.loads(data[16:total].decode())["graphs"]


def input_value(material, uid, graph):
    """The value the material stores for the input of `uid`, else the package's default."""
    for entry in material["fields"]["m_Inputs"]:
        if entry["internalIdentifier"] == uid:
            return [entry["value"].get("scalar[%d]" % i, 0.0) for i in range(4)]
    default = next(i for i in graph["inputs"] if i["uid"] == uid).get("default", 0)
    return default if isinstance(default, list) else [default]


def generated_texel(material, graph, x, y):
    """Texel (x, y) of the graph's first output, from the header's formulas."""
    size = next((input_value(material, i["uid"], graph) for i in graph["inputs"] if i["identifier"] == "$outputsize"),
                [8, 8])
    width, height = 1 << int(size[0]), 1 << int(size[1])
    generator = graph["outputs"][0]["generator"]
    if generator["kind"] == "checker":
        cells = min(4096, max(1, int(input_value(material, generator["cellsInput"], graph)[0])))
        colours = [input_value(material, uid, graph) for uid in generator["colorInputs"]]
        cell = (x * cells // width) + (y * cells // height)
        return tuple(to_byte(c) for c in colours[cell % 2][:3])
    if generator["kind"] == "gradient":
        t = x / (width - 1)
        return tuple(to_byte(a + (b - a) * t) for a, b in zip(generator["from"][:3], generator["to"][:3]))
    raise ValueError("no reference for %s" % generator["kind"])


def checker_checks(description, objects):
    named = {o["name"]: o for o in description["objects"]}
    checks = [("the background", (4, 4), background(objects, "Main Camera"), TOLERANCE)]
    for quad in ("Checker Quad", "Gradient Quad", "Broken Quad"):
        material = named[fields_of(objects, quad, "MeshRenderer")["m_Materials"][0]]
        archive = named[material["fields"]["m_SubstancePackage"]]
        centre = world_position(objects, quad)
        side = fields_of(objects, quad, "Transform")["m_LocalScale"][0]
        try:
            graph = package_graphs(archive)[material["fields"]["m_PrototypeName"]]
        except (AssertionError, ValueError, struct.error):
            checks.append(("%s's placeholder" % quad, project(objects, "Main Camera", centre), (255, 0, 0), TOLERANCE))
            continue
        texture = named[material["fields"]["m_Textures"][0]]
        tolerance = DXT_TOLERANCE if texture["fields"]["Format"] == 0 else TOLERANCE
        # Texel centres of an 8 x 8 grid over the 256 x 256 output: the
        # quad's u runs along +x, v along +y, row 0 at the bottom.
        for j in range(8):
            for i in range(8):
                x, y = 32 * i + 16, 32 * j + 16
                point = [centre[0] + side * ((x + 0.5) / 256 - 0.5), centre[1] + side * ((y + 0.5) / 256 - 0.5),
                         centre[2]]
                checks.append(("%s's texel (%d, %d)" % (quad, x, y), project(objects, "Main Camera", point),
                               generated_texel(material, graph, x, y), tolerance))
    return checks


def error_lines(log):
    return [line for line in log.splitlines() if line.startswith("Failed") or "rror" in line]


def batch_log(game_folder, product):
    """The log of the built game run in batch mode without graphics, ended
    a second after its scene loaded (it has no script that quits)."""
    game = os.path.join(game_folder, "game")
    log_path = os.path.join(game_folder, "batch.log")
    with open(log_path, "w") as log:
        player = subprocess.Popen([os.path.join(game, product), "-batchmode", "-nographics", "-logfile", "-"],
                                  cwd=game, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.time() + 60
    while time.time() < deadline and player.poll() is None:
        time.sleep(0.25)
        if "UnloadTime" in open(log_path, errors="replace").read():
            time.sleep(1.0)
            break
    if player.poll() is None:
        player.send_signal(signal.SIGTERM)
        player.wait(timeout=60)
    return open(log_path, errors="replace").read()


def check_checker(failures):
    description, objects, image, log = window_check.play("checker.json")
    for what, (x, y), want, tolerance in checker_checks(description, objects):
        got = image.getpixel((x, y))
        if any(abs(got[i] - want[i]) > tolerance for i in range(3)):
            failures.append("%s at (%d, %d) is %s, not %s" % (what, x, y, got[:3], want))
        else:
            print("procedural check: %s at (%d, %d) is %s" % (what, x, y, got[:3]))
    errors = error_lines(log)
    # The one error names the material and the file its archive was read from.
    prefix = "%s: ProceduralMaterial 'Broken Material' of SubstanceArchive 'Broken Archive' in '" % PUSH_FAILURE
    named = errors[0][len(prefix):-1] if len(errors) == 1 and errors[0].startswith(prefix) else ""
    if not named or not errors[0].endswith("'") or not os.path.isfile(named) or \
            os.path.dirname(os.path.dirname(named)) != os.path.join(window_check.work, "checker", "game"):
        failures.append("the checker log's errors are %s, not one push failure naming the broken material and "
                        "its archive's file" % errors)
    batch = error_lines(batch_log(os.path.join(window_check.work, "checker"), description["name"]))
    if batch != errors:
        failures.append("in batch mode the errors are %s, not %s" % (batch, errors))
    if failures:
        image.save(os.path.join(window_check.work, "checker-failed.png"))
        print(log[-4000:])


def main():
    window_check.configure(sys.argv[1:5], "procedural check")
    shutil.rmtree(window_check.work, ignore_errors=True)
    os.makedirs(window_check.work)
    description, objects, image, log = window_check.play("baked.json")
    failures = []
    for what, (x, y), want in cell_checks(description, objects):
        got = image.getpixel((x, y))
        if any(abs(got[i] - want[i]) > TOLERANCE for i in range(3)):
            failures.append("%s at (%d, %d) is %s, not %s" % (what, x, y, got[:3], want))
        else:
            print("procedural check: %s at (%d, %d) is %s" % (what, x, y, got[:3]))
    if "InitializeOrResetSwapChain %dx%d" % (WIDTH, HEIGHT) not in log:
        failures.append("no %d x %d swap chain was made for the window" % (WIDTH, HEIGHT))
    errors = [line for line in log.splitlines() if "rror" in line and "ProceduralMaterial" not in line]
    failures += ["the log holds an error: %s" % line for line in errors]
    if failures:
        image.save(os.path.join(window_check.work, "baked-failed.png"))
        print(log[-4000:])
    check_checker(failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        shutil.rmtree(window_check.work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
