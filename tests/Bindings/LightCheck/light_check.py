"""The light check from outside: plays the sample with LightCheck.LightScript
on the cube and compares each "name: value" line it prints with the value
expected here, and looks for the warning of the clamped shadow strength and
the error of the refused (not square) spot cookie.
"""

import sys

import game_script

EXPECTED = {
    "defaults": "Point 1 10 30 10 None Auto -1 1 6570 False",
    "shadow defaults": "1 -1 -1 0.05 0.4 0.2",
    "spot angle": "179",
    "negative range": "0",
    "range": "12",
    "negative cookie size": "0",
    "cookie size": "7.5",
    "negative intensity": "0",
    "intensity": "2",
    "color": "1,0.5,0,1",
    "temperature": "3000",
    "bounce": "0.5",
    "shadows": "Soft",
    "bad shadows": "Argument: Invalid value for shadows / Argument: Invalid value for shadows",
    "clamped strength": "1",
    "strength": "0.5",
    "resolution from quality": "-1",
    "resolution": "3",
    "bad resolution": "Argument: Invalid value for shadowResolution",
    "shadow values": "512 0.125 0.75 0.25",
    "softness": "4 1",
    "render mode": "ForcePixel",
    "bad render mode": "Argument: Invalid value for renderMode",
    "lightmapped": "True True",
    "not lightmapped": "False False",
    "square cookie": "True",
    "wide cookie": "True",
    "flare": "True",
    "culling mask": "8",
    "spots on layer 3": "1",
    "spots on layer 35": "1",
    "spots on layer 4": "0",
    "found light": "True",
    "pixel lights": "3 3",
    "vertex lights": "ok / ok / NullReference",
    # sqrt(2 / 0.005 - 1) x max(1, 1) x 0.5, whatever the stored range.
    "area range": "9.987",
    "calls": ",".join(["NullReference"] * 41),
    "softness without light": "4 1",
    "bad value before null": "Argument: Invalid value for shadows",
    "hostile": "1 0 Argument: Invalid value for shadowResolution Argument: Invalid value for renderMode 1",
}

LOGGED = [
    r"Shadow strength 1\.500000 was clamped to 0\.\.1 range\.",
    r"Shadow strength -?nan was clamped to 0\.\.1 range\.",
    r"Spotlight cookies must be square \(width and height must be equal\)",
]


def main():
    args = game_script.arguments("Light calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Light", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
