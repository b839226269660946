#!/usr/bin/env python3
"""Outside check of the forward path's pixels on the Vulkan device over
Mesa's software device (LitCubePixelProbe.cpp).

For each fixture below the probe builds a scene of a unit cube at the origin
(the check's forward-lit material), one directional light, flat ambient and
an unrotated camera clearing to a solid colour into an 8-bit render target
(not sRGB), in the gamma colour space, renders the camera once on the forward
path and writes the target as the device reads it back. This script computes
every pixel itself from the fixture's numbers alone, with the geometry of
cube_scene.py (which pixels each seen face covers, the clear colour
elsewhere):

- the light shines along its rotated +z axis (the probe's printed axis must
  agree within 1e-4);
- a seen face shows its Lambert colour in gamma space: albedo x (ambient +
  max(0, n . l) x light colour x intensity), l towards the light, clamped
  to [0, 1]; alpha is 1; each colour channel within 2/255 of the colour
  times 255.

Each seen face must cover at least MIN_FACE_PIXELS checked pixels and the
seen faces' colours must differ, so that a wrong light direction, normal or
colour cannot pass. Nothing may be logged but the forced device's notice.

Usage: lit_cube_pixel_check.py <lit-cube-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import sys

import cube_scene

TOLERANCES = (2.0, 2.0, 2.0, 0.0)

FIXTURES = [
    # The sample's sun and the render settings' default ambient; one side
    # faces away from the light (ambient only).
    dict(cube_scene.SAMPLE_LIKE, albedo=(0.8, 0.8, 0.8), light=(50.0, -30.0, 0.0, 1.0, 0.95, 0.85, 1.0),
         ambient=(0.212, 0.227, 0.259)),
    # A tinted light at less than full intensity.
    dict(cube_scene.TILTED, albedo=(0.5, 0.9, 0.7), light=(30.0, 60.0, 0.0, 0.9, 0.8, 1.0, 0.8),
         ambient=(0.1, 0.12, 0.08)),
]


def lambert(fixture):
    """The face value of a normal: its Lambert colour and alpha 1."""
    light = fixture["light"]
    towards_light = cube_scene.scaled(cube_scene.column(cube_scene.rotation(*light[:3]), 2), -1.0)
    radiance = [c * light[6] for c in light[3:6]]

    def value_of(normal):
        diffuse = max(0.0, cube_scene.dot(normal, towards_light))
        return [min(max(al * (am + diffuse * r), 0.0), 1.0) * 255.0
                for al, am, r in zip(fixture["albedo"], fixture["ambient"], radiance)] + [255.0]
    return value_of


def run_fixture(probe, folder, data, fixture):
    def check(lines, image):
        failures = []
        width, height = fixture["size"]
        if "image %d %d" % (width, height) not in lines:
            failures.append("no image of %dx%d read" % (width, height))
        pixels = cube_scene.read_image(image, width, height, failures)
        if pixels is None:
            return failures, []
        faces = cube_scene.seen_faces(fixture, lambert(fixture))
        background = [cube_scene.quantised(c) for c in fixture["background"]] + [255]
        found, summary = cube_scene.check_pixels(fixture, pixels, faces, background, TOLERANCES, True)
        return failures + found, [summary]

    light_axis = cube_scene.column(cube_scene.rotation(*fixture["light"][:3]), 2)
    return cube_scene.run_cube_probe(probe, folder, data, fixture, ("albedo", "light", "ambient"), check,
                                     {"light": light_axis})


def main():
    return cube_scene.run_checks(FIXTURES, run_fixture, "every checked pixel agrees with the Lambert shading")


if __name__ == "__main__":
    sys.exit(main())
