"""The camera check from outside: plays the sample with
CameraCheck.CameraScript on the cube, compares each "name: value" line it
prints with the value expected here, and looks for the warning that motion
vectors without depth log. The sample's camera stands at (0, 1, -10) looking
along +z with far 100 and depth -1; its view matrix turns z around. A
perspective projection of fov 90 and aspect 2 scales x by 0.5; an
orthographic one of size 2 by 1 / (2 * 2) and 1 / 2.

The frustum corners are recomputed from the printed field of view and
aspect, the camera-to-world matrix from the printed view matrix, and the
oblique projection from the printed projection by the near-plane formula
(numpy, 1e-5).
"""

import math
import re
import sys

import numpy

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
    "sort axis": "0 1 0",
    "velocity": "0 0 0",
    # The left eye's view as set (translation x 1), in both reads.
    "stereo views": "2 1 1",
    "stereo projections": "2",
    "short corners": "Argument: outCorners minimum size is 4",
    # The distances keep the 5 of layer 3 set before.
    "31 distances": "Orvex:  Array needs to contain exactly 32 floats for layerCullDistances. 5",
    "short cameras": "Argument: Passed in array to fill with cameras is to small to hold the number of cameras. "
                     "Use Camera.allCamerasCount to get the needed size.",
    # No physics module in the player: no cast.
    "raycast": "null",
}

TOLERANCE = 1e-5


def values(log, name, count):
    """The printed floats of the line `name` (row by row for a matrix)."""
    match = re.search(r"^%s: (.*)$" % re.escape(name), log, re.M)
    if not match:
        return None
    numbers = numpy.array([float(v) for v in match.group(1).split()], dtype=numpy.float64)
    return numbers if numbers.size == count else None


def oblique(projection, plane):
    """The projection with its near plane on `plane` (camera space)."""
    q = numpy.linalg.inv(projection) @ numpy.array([numpy.sign(plane[0]), numpy.sign(plane[1]), 1.0, 1.0])
    result = projection.copy()
    result[2] = plane * (2.0 / plane.dot(q)) - projection[3]
    return result


def recomputed(log):
    """The failures of the corners, the camera-to-world matrix and the
    oblique projection against their recomputation."""
    failures = []
    fov_aspect = values(log, "fov aspect", 2)
    corners = values(log, "corners", 12)
    view = values(log, "view matrix", 16)
    to_world = values(log, "camera to world", 16)
    projection = values(log, "projection matrix", 16)
    after = values(log, "projection after", 16)
    got = values(log, "oblique", 16)
    if any(v is None for v in (fov_aspect, corners, view, to_world, projection, after, got)):
        return ["a matrix or the corners were not printed in full"]
    fov, aspect = fov_aspect
    half_height = math.tan(math.radians(fov) / 2.0) * 5.0
    expected = numpy.array([[(2 * u - 1) * half_height * aspect, (2 * v - 1) * half_height, 5.0]
                            for u, v in ((0, 0), (0, 1), (1, 1), (1, 0))]).ravel()
    if not numpy.allclose(corners, expected, rtol=TOLERANCE, atol=TOLERANCE):
        failures.append("corners %s, expected %s" % (corners, expected))
    to_world = to_world.reshape(4, 4)
    if not numpy.allclose(to_world, numpy.linalg.inv(view.reshape(4, 4)), rtol=TOLERANCE, atol=TOLERANCE):
        failures.append("camera to world %s is not the view's inverse" % to_world)
    if not numpy.allclose(to_world[:3, 3], [0.0, 1.0, -10.0], atol=TOLERANCE):
        failures.append("camera to world places the camera at %s" % to_world[:3, 3])
    projection = projection.reshape(4, 4)
    want = oblique(projection, numpy.array([0.0, 0.0, 1.0, -2.0]))
    got = got.reshape(4, 4)
    if not numpy.allclose(got, want, rtol=TOLERANCE, atol=TOLERANCE):
        failures.append("oblique %s, expected %s" % (got, want))
    if not numpy.array_equal(numpy.delete(got, 2, 0), numpy.delete(projection, 2, 0)):
        failures.append("oblique changed more than the third row")
    if not numpy.array_equal(after, projection.ravel()):
        failures.append("the camera's projection changed")
    return failures


LOGGED = [
    r"Motion vectors require depth texture\. Adding this flag to depthTexureMode",
    r"Render texture must be a cubemap",
    r"Cubemap must not be null",
]


def main():
    args = game_script.arguments("Camera calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED) + recomputed(log)
    return game_script.report("Camera", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
