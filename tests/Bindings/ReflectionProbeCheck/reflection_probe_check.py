"""The reflection probe check from outside: plays the sample with
ReflectionProbeCheck.ReflectionProbeScript on the cube and compares each
"name: value" line it prints with the value expected here. A probe starts
as a baked 128-pixel cube probe with importance 1 and a 10-unit box; its
bounds are centred on the position plus the box offset, with half the
absolute size and no rotation; a negative importance (also 40000 taken as
16 bits) is stored as 0 with a plain log message; the texture follows the
mode and an unknown mode gives none with an error; a rendering started from
the script keeps its id while under way and is not finished in its frame,
and one asked of an inactive probe is ignored with a warning.
"""

import sys

import game_script

EXPECTED = {
    "defaults": "Cube Baked OnAwake AllFacesAtOnce 128 1 True False Skybox -1",
    "default box": "10 10 10 / 0 0 0",
    "default planes": "0.3 1000 100 1 1",
    "default background": "49 77 121 0",
    "bounds": "1 5 0 / 2 1 1",
    "importance negative": "0",
    "importance 16 bit": "0",
    "importance": "3",
    "set": "IndividualFaces 8 False True 85 SolidColor 0.5 50 20 2 0.25 0.25 0.5 0.75 1",
    "baked none": "True",
    "baked set": "True",
    "texture baked": "True",
    "texture custom none": "True",
    "texture custom": "True",
    "baked cleared": "True",
    "texture unknown mode": "True",
    "modes": "Realtime ViaScripting",
    "type": "Card",
    "decode": "1 1 0 0",
    "finished": "False",
    "render again": "True",
    "render finished": "False",
    "limits": "16 2048",
    "default texture": "ok",
    "default decode": "ok",
    # The sample's data holds "Hidden/CubeBlend": the blend runs (a null
    # target draws nothing) and answers true.
    "blend nulls": "True",
    "calls": ",".join(["NullReference"] * 8),
}

LOGGED = [
    r"Reflection Probe importance should be positive\. The new value will be 0\.",
    r"Unknown probe mode: 7",
    r"Attempting to update a disabled Reflection Probe\. Action will be ignored\.",
]


def main():
    args = game_script.arguments("Reflection probe calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("ReflectionProbe", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
