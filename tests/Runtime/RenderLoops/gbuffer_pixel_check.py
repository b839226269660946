#!/usr/bin/env python3
"""Outside check of deferred shading's G-buffer on the Vulkan device over
Mesa's software device (GBufferPixelProbe.cpp).

For each fixture below the probe builds a scene of a unit cube at the origin
(the check's G-buffer material), no light, no reflections and no skybox, and
a camera on the deferred shading path (low dynamic range) into an 8-bit
render target, in the gamma colour space; renders the camera once inside a
one-camera stack and writes G-buffer targets 0..3 as the device reads them
back. This script computes every pixel of every target itself from the
fixture's numbers alone, with the geometry of cube_scene.py (which pixels
each seen face covers):

- target 0 shows the albedo with alpha (occlusion) 1, target 1 the specular
  colour with the smoothness in alpha, target 2 the face's world normal n
  packed as n x 0.5 + 0.5 with alpha 1, target 3 (the light buffer, no light
  added) the emission with alpha 1; each channel within 2/255 of the value
  times 255;
- everywhere else every target holds its clear value (0, 0, 0, 0);
- the probe names each target "Deferred GBuffer" with colour format 0 for
  targets 0 and 1, and 8 (10:10:10:2) for targets 2 and 3 where the device
  renders it (else 0); the camera's effective path is 3.

Each seen face and the background must cover at least MIN_FACE_PIXELS
checked pixels, and in target 2 the seen faces' values must differ, so that
a wrong normal, a target swapped for another or a missing clear cannot
pass. Nothing may be logged but the forced device's notice.

Usage: gbuffer_pixel_check.py <gbuffer-pixel-probe> <work folder> <data folder>
Exit 77 (skipped) when the machine has no Vulkan loader or software device.
"""

import sys

import cube_scene

TOLERANCES = (2.0, 2.0, 2.0, 2.0)
CLEAR = (0.0, 0.0, 0.0, 0.0)

FIXTURES = [
    dict(cube_scene.SAMPLE_LIKE, albedo=(0.8, 0.4, 0.2), specular=(0.3, 0.5, 0.7, 0.6), emission=(0.1, 0.2, 0.05)),
    # Darker and brighter values.
    dict(cube_scene.TILTED, albedo=(0.25, 0.9, 0.55), specular=(0.04, 0.04, 0.04, 0.9), emission=(0.6, 0.0, 0.3)),
]


def target_values(fixture):
    """Per target 0..3 the value of a face of a given normal (0..255)."""
    def constant(values):
        return lambda normal: [v * 255.0 for v in values]
    return [
        constant(list(fixture["albedo"]) + [1.0]),
        constant(fixture["specular"]),
        lambda normal: [(n * 0.5 + 0.5) * 255.0 for n in normal] + [255.0],
        constant(list(fixture["emission"]) + [1.0]),
    ]


def check_targets(lines):
    """The probe's path and target lines: (failures, {index: format})."""
    failures = []
    if "path 3" not in lines:
        failures.append("the camera does not render on the deferred shading path")
    formats = {}
    for line in lines:
        words = line.split()
        if words[:1] == ["target"] and len(words) >= 6:
            formats[int(words[1])] = int(words[-3])
            if " ".join(words[2:-3]) != "Deferred GBuffer":
                failures.append("target %s is named %r" % (words[1], " ".join(words[2:-3])))
    for index, allowed in ((0, {0}), (1, {0}), (2, {0, 8}), (3, {0, 8})):
        if index not in formats:
            failures.append("target %d was not read" % index)
        elif formats[index] not in allowed:
            failures.append("target %d has colour format %d, expected one of %s" % (index, formats[index], allowed))
    if formats.get(2) != formats.get(3):
        failures.append("targets 2 and 3 differ in format: %s, %s" % (formats.get(2), formats.get(3)))
    return failures


def run_fixture(probe, folder, data, fixture):
    def check(lines, image):
        failures = check_targets(lines)
        summaries = []
        background = [c * 255.0 for c in CLEAR]
        width, height = fixture["size"]
        for index, value_of in enumerate(target_values(fixture)):
            missing = []
            pixels = cube_scene.read_image("%s.%d" % (image, index), width, height, missing)
            if pixels is None:
                failures += ["target %d: %s" % (index, failure) for failure in missing]
                continue
            faces = cube_scene.seen_faces(fixture, value_of)
            found, summary = cube_scene.check_pixels(fixture, pixels, faces, background, TOLERANCES, index == 2)
            failures += ["target %d: %s" % (index, failure) for failure in found]
            summaries.append("target %d: %s" % (index, summary))
        return failures, summaries

    return cube_scene.run_cube_probe(probe, folder, data, fixture, ("albedo", "specular", "emission"), check)


def main():
    return cube_scene.run_checks(FIXTURES, run_fixture,
                                 "every checked pixel of G-buffer targets 0..3 agrees with the cube's faces")


if __name__ == "__main__":
    sys.exit(main())
