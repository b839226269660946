"""Webcams from outside: plays the sample with WebCamCheck.WebCamScript on the
cube twice. With the capture kit's test switch (ORVEX_DIRECTSHOW_TEST_CAMERA=1)
the device "Check Cam" is listed, an empty request opens it at its only
capability (160 x 120), and the first frame read is the kit's frame 0 of
pattern seed 7, whose digest is computed here from the kit's documented
formula: pixel x of row y (bottom row first) has B = (x + n) mod 256,
G = (y + 16 d) mod 256, R = (n + d) mod 256, opaque. Without the switch no
device is listed and Play logs that it cannot find "no camera available.".
"""

import os
import sys

import game_script


def pattern_digest(width, height, frame, seed):
    digest = 2166136261
    for y in range(height):
        g = (y + 16 * seed) % 256
        r = (frame + seed) % 256
        for x in range(width):
            b = (x + frame) % 256
            for value in (r, g, b, 255):
                digest = ((digest ^ value) * 16777619) % (1 << 32)
    return "%08x" % digest


def main():
    args = game_script.arguments("webcams of a game script")
    failures = []

    status, log = game_script.play(args, until=r"^Done$", env=dict(os.environ, ORVEX_DIRECTSHOW_TEST_CAMERA="1"))
    expected = {
        "devices": "[Check Cam]",
        "device name": "Check Cam",
        "playing": "True",
        "size": "160 120",
        "digest": pattern_digest(160, 120, 0, 7),
        "end": "read",
    }
    failures += ["with the camera: " + f for f in game_script.printed_and_logged(log, expected, [])]
    first = game_script.report("WebCam (camera)", status, log, failures)

    status, log = game_script.play(args, until=r"^Done$")
    expected = {
        "devices": "",
        "device name": "no camera available.",
        "playing": "False",
        "end": "no camera",
    }
    logged = [r"Cannot find webcam device no camera available\."]
    failures = ["without a camera: " + f for f in game_script.printed_and_logged(log, expected, logged)]
    second = game_script.report("WebCam (no camera)", status, log, failures)
    return first or second


if __name__ == "__main__":
    sys.exit(main())
