"""The texture class check from outside: plays the sample with
TextureClassCheck.TextureClassScript on the cube and compares each
"name: value" line it prints with the value expected here, and looks for
the errors the refused calls log.
"""

import re
import sys

import game_script

NULL = ",".join(["NullReference"] * 7)
EXPECTED = {
    "cube mipmap count": "3",
    "cube format": "4",
    "cube pixel": "1 0 0 1",
    "cube pixels": "16 0 1 1 1",
    "cube mip pixels": "4",
    "cube apply": "ok",
    "cube mip after apply": "0 1 1 1",
    "cube smooth": "ok",
    "cube invalid": "Orvex: Failed to create texture because of invalid parameters.",
    # A level past the last still makes a one-pixel array (the texture
    # reports the level).
    "cube past last mip": "1",
    "cube unreadable pixels": "Orvex",
    "volume depth": "2",
    "volume format": "4",
    "volume pixels32": "32 10 20 30 40",
    "volume apply": "ok",
    "volume mip after apply": "10 20 30 40",
    "volume mip pixels": "4 1 0 1 0",
    "volume bad mip": "1",
    "volume invalid": "Orvex: Failed to create texture because of invalid parameters.",
    "volume level 2": "8",
    "volume unreadable": "Orvex Orvex",
    "array create": "Orvex: Failed to create 2D array texture because of invalid parameters.",
    "cube array create": "Orvex: Failed to create cubemap array texture because of invalid parameters.",
    "array calls": NULL,
    "cube array calls": NULL,
}

LOGGED = [
    r"Texture3D does not support compressed formats \(format 10\)",
    r"Invalid mip level",
    r"Texture2DArray is not supported on this platform/GPU",
    r"TextureCubeArray is not supported on this platform/GPU",
    r"Invalid texture format \(200\)|TextureFormat is invalid!",
]


def main():
    args = game_script.arguments("Cube map, volume and array texture calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = []
    printed = dict(re.findall(r"^([a-z0-9 ]+): (.*?)\s*$", log, re.M))
    for name, expected in EXPECTED.items():
        got = printed.get(name)
        if got != expected:
            failures.append("%s: got %r, expected %r" % (name, got, expected))
    for pattern in LOGGED:
        if not re.search(pattern, log):
            failures.append("not logged: %s" % pattern)
    return game_script.report("Texture class", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
