#!/usr/bin/python3
"""Outside check of the particle system's animated property table: runs
the suite's ParticlePropertyRegistration.TableFile case, which writes every
record of the binding the class registered with a recording animation
module, in its order (path, hash, kind, slot, index and
the values read back after setting 2.75 and then -1.5). Here the 208 paths
are built from the property lists alone, module by module in slot order;
each hash must be zlib's CRC-32 of its path, the records must ascend by
hash read as signed 32-bit, and the values read back must follow the
storage rule of the property's field: floats and curve scalars as given,
bools as 1 or 0 (value != 0), burst counts truncated toward zero with the
low 32 bits of the 64-bit value kept, signed counts truncated to 32 bits.

Usage: particle_property_check.py <orvex_particles_tests> <scratch folder>"""

import os
import shutil
import struct
import subprocess
import sys
import zlib


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def colors(name):
    return [(name + "." + side + "Color." + c, "f") for side in ("min", "max") for c in "rgba"]


def scalars(*names):
    return [(n + ".scalar", "f") for n in names]


BURSTS = ([("m_Bursts.Array.data[%d].minCount" % i, "u") for i in range(8)] +
          [("m_Bursts.Array.data[%d].maxCount" % i, "u") for i in range(8)] +
          [("m_Bursts.Array.data[%d].time" % i, "f") for i in range(8)] +
          [("m_Bursts.Array.data[%d].cycleCount" % i, "u") for i in range(8)] +
          [("m_Bursts.Array.data[%d].repeatInterval" % i, "f") for i in range(8)] + [("m_BurstCount", "i")])

# kinds: f float, b bool-kind bool, B float-kind bool, u unsigned count,
# i signed int; a leading "-" marks a path without the module key.
SLOTS = [
    ("ClampVelocityModule", scalars("x", "y", "z") + [("magnitude", "f"), ("dampen", "f")]),
    ("CollisionModule", scalars("m_Dampen", "m_Bounce", "m_EnergyLossOnCollision") +
     [("minKillSpeed", "f"), ("maxKillSpeed", "f"), ("collidesWithDynamic", "B"), ("interiorCollisions", "b"),
      ("radiusScale", "f")]),
    ("ColorBySpeedModule", colors("gradient") + [("range.x", "f"), ("range.y", "f")]),
    ("ColorModule", colors("gradient")),
    ("CustomDataModule", scalars(*["vector%d_%d" % (v, c) for v in (0, 1) for c in range(4)]) + colors("color0") +
     colors("color1")),
    ("ExternalForcesModule", [("multiplier", "f")]),
    ("EmissionModule", scalars("rateOverTime", "rateOverDistance") + BURSTS),
    ("ForceModule", scalars("x", "y", "z") + [("randomizePerFrame", "b")]),
    ("InheritVelocityModule", scalars("m_Curve")),
    ("InitialModule", [("-looping", "b"), ("-simulationSpeed", "f"), ("-startDelay", "f")] +
     scalars("startLifetime", "startSpeed", "startSize", "startSizeY", "startSizeZ", "startRotationX",
             "startRotationY", "startRotation") + colors("startColor") +
     [("randomizeRotationDirection", "f")] + scalars("gravityModifier")),
    ("LightsModule", [("ratio", "f"), ("randomDistribution", "b"), ("useParticleColor", "b"),
                      ("sizeAffectsRange", "b"), ("alphaAffectsIntensity", "b")] +
     scalars("rangeCurve", "intensityCurve")),
    ("NoiseModule", scalars("strength", "strengthY", "strengthZ") +
     [("frequency", "f"), ("damping", "b"), ("octaveMultiplier", "f"), ("octaveScale", "f")] +
     scalars("scrollSpeed", "remap", "remapY", "remapZ")),
    ("RotationBySpeedModule", scalars("x", "y", "curve") + [("range.x", "f"), ("range.y", "f")]),
    ("RotationModule", scalars("x", "y", "curve")),
    ("ShapeModule", [("radius.value", "f"), ("radius.spread", "f"), ("radius.speed.scalar", "f"), ("angle", "f"),
                     ("length", "f"), ("boxX", "f"), ("boxY", "f"), ("boxZ", "f"), ("arc.value", "f"),
                     ("arc.spread", "f"), ("arc.speed.scalar", "f"), ("m_MeshMaterialIndex", "i"),
                     ("m_MeshNormalOffset", "f"), ("m_MeshScale", "f"), ("alignToDirection", "b"),
                     ("randomDirectionAmount", "f"), ("sphericalDirectionAmount", "f"),
                     ("m_UseMeshMaterialIndex", "b"), ("m_UseMeshColors", "b")]),
    ("SizeBySpeedModule", scalars("curve", "y", "z") + [("range.x", "f"), ("range.y", "f")]),
    ("SizeModule", scalars("curve", "y", "z")),
    ("TrailModule", [("ratio", "f")] + scalars("lifetime") + [("minVertexDistance", "f")] +
     [(n, "b") for n in ("dieWithParticles", "sizeAffectsWidth", "sizeAffectsLifetime", "inheritParticleColor")] +
     colors("colorOverLifetime") + scalars("widthOverTrail") + colors("colorOverTrail")),
    ("TriggerModule", [("radiusScale", "f")]),
    ("UVModule", scalars("frameOverTime", "startFrame")),
    ("VelocityModule", scalars("x", "y", "z")),
]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def stored(kind, value):
    if kind in "bB":
        return 1.0 if value != 0 else 0.0
    if kind == "u":
        return f32(float(int(value) & 0xFFFFFFFF))
    if kind == "i":
        return float(int(value))
    return value


def signed(h):
    return h - (1 << 32) if h >= 1 << 31 else h


def main():
    program, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    env = dict(os.environ, ORVEX_TEST_TMP=folder)
    subprocess.run([program, "--gtest_filter=ParticlePropertyRegistration.TableFile"], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    expected = {}
    for slot, (key, names) in enumerate(SLOTS):
        for index, (name, kind) in enumerate(names):
            path = name[1:] if name.startswith("-") else key + "." + name
            expected[path] = (zlib.crc32(path.encode()), kind, slot, index)
    if len(expected) != 208:
        fail("the lists name %d paths" % len(expected))
    seen = set()
    previous = None
    with open(os.path.join(folder, "particle-properties.txt")) as table:
        for line in table:
            path, hash_text, kind_text, slot, index, a, b = line.split()
            if path not in expected:
                fail("unexpected path " + path)
            crc, kind, want_slot, want_index = expected[path]
            if int(hash_text) != crc:
                fail("%s: hash %s, CRC-32 %d" % (path, hash_text, crc))
            if kind_text != ("bool" if kind == "b" else "float"):
                fail("%s: kind %s" % (path, kind_text))
            if (int(slot), int(index)) != (want_slot, want_index):
                fail("%s: slot %s index %s, want %d %d" % (path, slot, index, want_slot, want_index))
            for value, got in ((2.75, float(a)), (-1.5, float(b))):
                if got != stored(kind, value):
                    fail("%s: set %g reads %g, want %g" % (path, value, got, stored(kind, value)))
            if previous is not None and signed(previous) >= signed(crc):
                fail("%s: out of signed hash order" % path)
            previous = crc
            seen.add(path)
    if seen != set(expected):
        fail("missing paths: " + ", ".join(sorted(set(expected) - seen)))
    print("208 properties match their CRC-32, kinds, slots, order and storage rules")


if __name__ == "__main__":
    main()
