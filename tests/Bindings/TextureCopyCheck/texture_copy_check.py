"""The texture copy check from outside: plays the sample with
TextureCopyCheck.TextureCopyScript on the cube, compares each "name: value"
line it prints with the texels (and conversion answers) expected here, and
looks for the errors the refused copies and conversions log.
"""

import sys

import game_script

RED, BLACK, BLUE = "1 0 0 1", "0 0 0 1", "0 0 1 1"
EXPECTED = {
    "full": RED + " / " + BLACK,
    "element": RED,
    "cube face": RED,
    "region": RED + " / " + BLUE,
    "after refusals": BLUE,
    "convert cube into plane": "False",
    "convert slice into null": "False",
}

LOGGED = [
    r"Graphics\.CopyTexture\(Texture, Texture\) called with identical source and destination texture\.",
    r"Graphics\.CopyTexture called with null destination texture",
    r"Graphics\.CopyTexture called with region not fitting in source element \(srcX 4, srcY 0, srcWidth 1, "
    r"srcHeight 1, srcMip 0\)",
    r"Graphics\.CopyTexture called with invalid destination element index \(got 6, have 6 elements/layers\)",
    r"Graphics\.ConvertTexture called with mismatched texture types \(src=4 dst=2\)",
]


def main():
    args = game_script.arguments("Texture copies of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Texture copy", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
