"""The canvas renderer check from outside: plays the sample with
CanvasRendererCheck.CanvasRendererScript on the cube and compares each
"name: value" line it prints with the value expected here: the colour with
its alpha replaced, clipping on and off, a negative material count leaving
the list, indices outside the list read as null and logged (twice, once
for 2 and once for -1), depths -1 without a canvas, and Clear giving no
materials, a white colour and a moved renderer; calls on a wrapper without
a native renderer raise NullReferenceException.
"""

import sys

import game_script

EXPECTED = {
    "added": "True",
    "color": "0.25 0.5 0.75 0.5",
    "alpha": "0.5",
    "clipping": "True",
    "clipping off": "False",
    "material count": "2",
    "material": "True",
    "material at count": "True",
    "material below": "True",
    "pop material": "True",
    "switches": "True,True",
    "depths": "-1,-1",
    "cleared": "0,1,True",
    "calls": ",".join(["NullReference"] * 4),
}

OUT_OF_BOUNDS = "Failed setting material. Index is out of bounds."


def main():
    args = game_script.arguments("CanvasRenderer calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    if log.count(OUT_OF_BOUNDS) != 2:
        failures.append("%r logged %d times, expected 2" % (OUT_OF_BOUNDS, log.count(OUT_OF_BOUNDS)))
    return game_script.report("Canvas renderer", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
