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
player's log holds no error. Exits 77 (skipped) without the driver or the X
tools.
"""

import os
import shutil
import sys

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
    for failure in failures:
        print("FAIL: " + failure)
    if failures:
        image.save(os.path.join(window_check.work, "baked-failed.png"))
        print(log[-4000:])
    else:
        shutil.rmtree(window_check.work, ignore_errors=True)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
