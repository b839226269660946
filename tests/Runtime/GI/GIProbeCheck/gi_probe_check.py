#!/usr/bin/env python3
"""Realtime GI reaching the light probes, seen from outside.

Plays the GI game (gi_game.py: two systems, a probe set of four probes, a
flat ambient of (0.5, 0.5, 0.5)) on Mesa's software device in batch mode
with a graphics device (-force-vulkan) with GIProbeCheck.GIProbeScript on
the cube: it makes the solve synchronous, prints the DC coefficient of each
channel of the interpolated probe at the first probe's position in frame 3,
turns the ambient red in frame 4 and sends the environment again, prints
the probe in frames 6 and 7, then the synchronous mode, and quits.

The values are computed here from the description: the environment is the
flat ambient made linear by the sRGB curve, and the kit's stated rule gives
a probe the DC coefficient environment mean / 0.2820948 per channel, times
the indirect output scale 1 (the probes' baked coefficients are zero, and
the point is the probe's own, weight 1). Each printed value must lie within
1e-4, the mode must read True, and no line may hold "Error".

  gi_probe_check.py <game-script arguments> --gi-data <gi-data>
"""
import os
import re
import sys

import game_script

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import gi_game  # noqa: E402

ICD = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json"
DC_BASIS = 0.2820948
INDIRECT_SCALE = 1.0
TOLERANCE = 1e-4
BEFORE = (0.5, 0.5, 0.5)
AFTER = (1.0, 0.0, 0.0)


def to_linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def expected_dc(ambient):
    return [to_linear(c) / DC_BASIS * INDIRECT_SCALE for c in ambient]


def main():
    args = game_script.arguments(__doc__, extra=("gi-data",))
    if not os.path.isfile(ICD):
        print("skipped: no Vulkan software device (package mesa-vulkan-drivers)")
        return 77
    gi_data = os.path.abspath(getattr(args, "gi_data"))
    folder = game_script.scratch_folder("gi-probe-")
    env = dict(os.environ, VK_ICD_FILENAMES=ICD)
    env.pop("VK_INSTANCE_LAYERS", None)
    scene = gi_game.write_description(folder)
    status, log = game_script.play(
        args, extra=["-force-vulkan", "-force-gfx-without-build"], env=env, scene=scene, device=True,
        prepare=lambda game: gi_game.write_gi_files(gi_data, os.path.join(game, "Sample_Data")))
    failures = []
    printed = {int(f): [float(v) for v in values.split()]
               for f, values in re.findall(r"^check: frame (\d+) dc (\S+ \S+ \S+)$", log, re.M)}
    for frame, ambient in ((3, BEFORE), (6, AFTER), (7, AFTER)):
        want = expected_dc(ambient)
        got = printed.get(frame)
        if got is None:
            failures.append("frame %d printed no probe" % frame)
        elif any(abs(g - w) > TOLERANCE for g, w in zip(got, want)):
            failures.append("frame %d: DC %s, expected %s" % (frame, got, [round(w, 6) for w in want]))
    if "check: synchronous True" not in log.splitlines():
        failures.append("the synchronous mode did not read True")
    errors = [line for line in log.splitlines() if "Error" in line]
    if errors:
        failures.append("error lines: %s" % errors[:5])
    if status != 0:
        failures.append("the game did not quit cleanly (status %d)" % status)
    if failures:
        print(log[-4000:])
        print("\n".join("FAILED: " + f for f in failures))
        return 1
    print("GI probe check passed: %s" % printed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
