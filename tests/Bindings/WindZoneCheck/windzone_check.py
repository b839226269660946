"""The wind zone calls from outside:

  windzone_check.py <orvex-build-data> <this folder> <scratch folder>

windzone.json places one spherical WindZone with non-default values; the
game, played in batch mode, must log them as the description gives them
(read here from the JSON), a new zone's defaults, the values it wrote read
back, the radius unchanged by writing an equal value, and a
NullReferenceException without a message from a destroyed zone, and the
exposed-property resolver's call without a table raising one with
"(null)".
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "Runtime", "Physics2D"))
from data_folder_check import build_and_play, number  # noqa: E402

tool, folder, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
MODES = {0: "Directional", 1: "Spherical"}


def values(mode, radius, main, turbulence, magnitude, frequency):
    return "mode %s radius %s main %s turbulence %s pulseMagnitude %s pulseFrequency %s" % (
        MODES[mode], number(radius), number(main), number(turbulence), number(magnitude), number(frequency))


def main():
    description, log, failures = build_and_play(tool, folder, "windzone.json", scratch)
    if log is None:
        print("FAIL: " + failures[0])
        return 1
    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    f = next(c["fields"] for c in objects["Wind"]["components"] if c["class"] == "WindZone")
    expected = [
        "WindZoneCheck: loaded " + values(f["m_Mode"], f["m_Radius"], f["m_WindMain"], f["m_WindTurbulence"],
                                          f["m_WindPulseMagnitude"], f["m_WindPulseFrequency"]),
        "WindZoneCheck: added " + values(0, 20, 1, 1, 0.5, 0.01),
        "WindZoneCheck: written " + values(1, 7.5, 3.5, 0.5, 0.25, 0.0625),
        "WindZoneCheck: equal radius 7.5",
        "WindZoneCheck: destroyed zone raised NullReferenceException []",
        "WindZoneCheck: resolver raised NullReferenceException [(null)]",
    ]
    lines = [line for line in log.splitlines() if line.startswith("WindZoneCheck: ")]
    if lines != expected:
        failures.append("the game logged %r, expected %r" % (lines, expected))
    if failures:
        print(log)
        print("\n".join("FAIL: " + failure for failure in failures))
        return 1
    print("windzone.json builds and plays: " + "; ".join(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
