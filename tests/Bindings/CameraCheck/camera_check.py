"""The camera check from outside: plays the sample with
CameraCheck.CameraScript on the cube, compares each "name: value" line it
prints with the value expected here, and looks for the warning that motion
vectors without depth log. The sample's camera stands at (0, 1, -10) looking
along +z with far 100 and depth -1; its view matrix turns z around. A
perspective projection of fov 90 and aspect 2 scales x by 0.5; an
orthographic one of size 2 by 1 / (2 * 2) and 1 / 2.
"""

import sys

import game_script

EXPECTED = {
    "stored": "60 0.3 100 -1",
    # The sample tags its camera "MainCamera".
    "main": "True",
    "current": "False",
    "count": "1",
    "listed": "True",
    "view": "0 -1 -10 -1",
    "projection": "0.5 1",
    "orthographic": "0.25 0.5",
    "depth texture": "5",
    "rect": "0.25 0 0.5 1",
    "distances": "32 5",
    "in plane": "0 0 0",
    # The half-wide viewport of a 64 x 32 texture; the camera stays listed
    # (now among the off-screen ones).
    "target": "True True 32x32 1",
    "unbound target": "NullReference True",
    "screen target": "True True",
    "pre cull": "True",
    "pre and post render": "True True",
    "other calls": ",".join(["ok"] * 6),
    "null calls": ",".join(["NullReference"] * 8),
    # Render, RenderWithShader and RenderDontRestore cull once each; the first
    # gives the current camera back, the last leaves it current.
    "script renders": "3 True True",
    # SetupCurrent(null) leaves no camera current; SetupCurrent(cam) makes it current.
    "setup current": "True True",
    # The batch-mode device renders no cubemaps; a flat texture and null
    # targets are refused with their errors.
    "cubemaps": "False False False False 3",
}

LOGGED = [
    r"Motion vectors require depth texture\. Adding this flag to depthTexureMode",
    r"Render texture must be a cubemap",
    r"Cubemap must not be null",
]


def main():
    args = game_script.arguments("Camera calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Camera", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
