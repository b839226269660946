"""The will-render-canvases check from outside: plays the sample with
CanvasWillRenderCheck.CanvasWillRenderScript on the cube and compares the
counts it prints: the event comes once a frame after the frame's Update
(five times by the sixth Update, counted from Start), and no more once the
script stopped listening.
"""

import sys

import game_script

EXPECTED = {
    "listening": "5",
    "stopped": "5",
}


def main():
    args = game_script.arguments("Canvas.willRenderCanvases of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Canvas will-render", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
