"""The legacy particle check from outside: the sample writer's
--legacy-particles option puts an ellipsoid emitter, an animator and a
renderer on the cube; first the stored fields are read back with the
independent serialized-file reader (serialized_dump.py fields) and must
stand in the layouts' order with the option's values, then the game is
played in batch mode at 50 captured frames a second. The script prints what
the bindings' checks give and, at frames 10 and 100, the particle count and
the first three particles; this file replays the emitter from the scene's
values in float32: the seeded generators (seed 5 for the rate, 3 for the
births; the animator's random force is zero), timed emission with its
carried fraction, the ellipsoid births in their drawing order, and the
animator's ageing, removal (the last particle moves into a dead one's
slot), damping, force and size growth. Counts must match exactly,
positions, velocities, energies and sizes within 1e-4.
"""

import os
import re
import subprocess
import sys
import shutil

import numpy as np

import game_script

f32 = np.float32
HERE = os.path.dirname(os.path.abspath(__file__))
DUMP = os.path.join(HERE, "..", "..", "..", "tools", "serialized", "serialized_dump.py")

# The option's values (tools/sample/SampleData.cpp, kLegacyParticleComponents).
MIN_SIZE, MAX_SIZE = f32(0.2), f32(0.4)
MIN_ENERGY, MAX_ENERGY = f32(1.5), f32(2.5)
MIN_EMISSION, MAX_EMISSION = f32(40), f32(60)
WORLD_VELOCITY = np.array([0, 2, 0], dtype=f32)
LOCAL_VELOCITY = np.array([0, 0, 1], dtype=f32)
RND_VELOCITY = np.array([0.5, 0.25, 0.5], dtype=f32)
ANGULAR, RND_ANGULAR = f32(15), f32(30)
ELLIPSOID = np.array([0.5, 0.25, 0.5], dtype=f32)
MIN_RANGE = f32(0.2)
DAMPING, FORCE, SIZE_GROW = f32(0.8), np.array([0, -1, 0], dtype=f32), f32(0.1)
# The cube's rotation: 30 degrees about y.
ANGLE = np.radians(30.0)
ROTATION = np.array([[np.cos(ANGLE), 0, np.sin(ANGLE)], [0, 1, 0], [-np.sin(ANGLE), 0, np.cos(ANGLE)]], dtype=f32)
TWO_PI = f32(6.2831855)

EXPECTED_FIELDS = [
    ("EllipsoidParticleEmitter", ["m_Enabled", "m_Emit", "minSize", "maxSize", "minEnergy", "maxEnergy",
                                  "minEmission", "maxEmission", "worldVelocity.x", "worldVelocity.y",
                                  "worldVelocity.z", "localVelocity.x", "localVelocity.y", "localVelocity.z",
                                  "rndVelocity.x", "rndVelocity.y", "rndVelocity.z", "emitterVelocityScale",
                                  "tangentVelocity.x", "tangentVelocity.y", "tangentVelocity.z", "angularVelocity",
                                  "rndAngularVelocity", "rndRotation", "Simulate in Worldspace?", "m_OneShot",
                                  "m_Ellipsoid.x", "m_Ellipsoid.y", "m_Ellipsoid.z", "m_MinEmitterRange"]),
    ("ParticleAnimator", ["Does Animate Color?"] + ["colorAnimation[%d].rgba" % i for i in range(5)] +
     ["worldRotationAxis.x", "worldRotationAxis.y", "worldRotationAxis.z", "localRotationAxis.x",
      "localRotationAxis.y", "localRotationAxis.z", "sizeGrow", "rndForce.x", "rndForce.y", "rndForce.z",
      "force.x", "force.y", "force.z", "damping", "stopSimulation", "autodestruct"]),
]
EXPECTED_VALUES = {
    ("EllipsoidParticleEmitter", "minSize"): 0.2, ("EllipsoidParticleEmitter", "maxEmission"): 60.0,
    ("EllipsoidParticleEmitter", "emitterVelocityScale"): 0.05, ("EllipsoidParticleEmitter", "m_Ellipsoid.y"): 0.25,
    ("EllipsoidParticleEmitter", "m_MinEmitterRange"): 0.2, ("ParticleAnimator", "damping"): 0.8,
    ("ParticleAnimator", "force.y"): -1.0, ("ParticleRenderer", "m_MaxParticleSize"): 0.5,
    ("ParticleRenderer", "m_LengthScale"): 2.0,
}
# Where the layouts put a few fields (from the object's first byte, after
# the 12-byte game object reference): the flags packed, then aligned.
EXPECTED_OFFSETS = {
    ("EllipsoidParticleEmitter", "m_Emit"): 13, ("EllipsoidParticleEmitter", "minSize"): 16,
    ("EllipsoidParticleEmitter", "emitterVelocityScale"): 76, ("EllipsoidParticleEmitter", "m_OneShot"): 102,
    ("EllipsoidParticleEmitter", "m_Ellipsoid.x"): 104, ("EllipsoidParticleEmitter", "m_MinEmitterRange"): 116,
    ("ParticleAnimator", "colorAnimation[0].rgba"): 16, ("ParticleAnimator", "damping"): 88,
    ("ParticleAnimator", "autodestruct"): 93,
}
RENDERER_TAIL = ["m_CameraVelocityScale", "m_StretchParticles", "m_LengthScale", "m_VelocityScale",
                 "m_MaxParticleSize", "UV Animation.x Tile", "UV Animation.y Tile", "UV Animation.cycles"]


class Rand:
    """The legacy generator: xorshift over four words seeded as the Parts say."""

    def __init__(self, seed):
        m = 0xFFFFFFFF
        self.x = seed & m
        self.y = (self.x * 1812433253 + 1) & m
        self.z = (self.y * 1812433253 + 1) & m
        self.w = (self.z * 1812433253 + 1) & m

    def next(self):
        m = 0xFFFFFFFF
        t = (self.x ^ (self.x << 11)) & m
        self.x, self.y, self.z = self.y, self.z, self.w
        self.w = (self.w ^ (self.w >> 19) ^ t ^ (t >> 8)) & m
        return self.w

    def float(self):
        return f32((self.next() & 0x7FFFFF) * 1.1920930376163597e-7)

    def on_sphere(self):
        z = f32(f32(1) - f32(2) * self.float())
        phi = f32(TWO_PI * f32(f32(1) - self.float()))
        r = np.sqrt(f32(f32(1) - z * z))
        return np.array([np.cos(phi) * r, np.sin(phi) * r, z], dtype=f32)


class Emitter:
    def __init__(self):
        self.rate = Rand(5)
        self.births = Rand(3)
        self.accumulator = f32(0)
        # Each particle: position, velocity, size, energy, start energy.
        self.particles = []

    def update(self, dt):
        dt = f32(dt)
        capacity = int(f32(min(MAX_ENERGY * MAX_EMISSION, f32(16250)) + f32(0.99999994)))
        r = self.rate.float()
        rate = min(f32(f32(f32(1) - r) * MAX_EMISSION + r * MIN_EMISSION), f32(capacity))
        a = f32(rate * dt + self.accumulator)
        whole = int(a)
        self.accumulator = f32(a - f32(whole))
        count = max(0, min(whole, capacity - len(self.particles)))
        if count > 0:
            velocity = (ROTATION @ LOCAL_VELOCITY).astype(f32) + WORLD_VELOCITY
            for _ in range(count):
                self.birth(velocity, dt)
        self.animate(dt)

    def birth(self, velocity, dt):
        g = self.births
        r = g.float()
        start = f32(f32(f32(1) - r) * MAX_ENERGY + r * MIN_ENERGY)
        energy = f32(f32(start + dt) + f32(0.001))
        r = g.float()
        position = velocity * f32(f32(f32(1) - r) * dt)
        g.float()  # the spread along the emitter's path (it stands still)
        d = g.on_sphere()
        r = g.float()
        s = np.power(f32(r * MIN_RANGE + f32(f32(1) - r)), f32(0.33333334))
        position = position + (ROTATION @ (d * ELLIPSOID * s)).astype(f32)
        q = g.on_sphere() * np.power(g.float(), f32(0.33333334))
        v = velocity + (ROTATION @ (q * RND_VELOCITY)).astype(f32)
        g.float()  # the rotation
        g.float()  # the angular velocity
        r = g.float()
        size = f32(f32(f32(1) - r) * MAX_SIZE + r * MIN_SIZE)
        self.particles.append([position.astype(f32), v.astype(f32), size, energy, start])

    def animate(self, dt):
        damp = np.power(DAMPING, dt)
        grow = np.power(f32(f32(1) + SIZE_GROW), dt)
        force = FORCE * dt
        i = 0
        while i < len(self.particles):
            p = self.particles[i]
            p[3] = f32(p[3] - dt)
            if p[3] <= 0:
                self.particles[i] = self.particles[-1]
                self.particles.pop()
                continue
            p[1] = (p[1] * damp + force).astype(f32)
            p[0] = (p[0] + p[1] * dt).astype(f32)
            p[2] = f32(p[2] * grow)
            i += 1


def check_fields(args, failures):
    """The stored fields through the independent reader, in the layouts'
    order and with the option's values."""
    folder = game_script.scratch_folder("legacy-fields-")
    try:
        written = subprocess.run([args.sample_data, "--type-trees", "--legacy-particles", "--script",
                                  getattr(args, "class"), folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True)
        if written.returncode != 0:
            failures.append("sample-data --legacy-particles failed: " + written.stdout)
            return
        dumped = subprocess.run([sys.executable, DUMP, "fields", os.path.join(folder, "Sample_Data", "level0")],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if dumped.returncode != 0:
            failures.append("serialized_dump.py fields failed: " + dumped.stdout[-2000:])
            return
        objects = {}
        offsets = {}
        current = None
        header_name = None
        for line in dumped.stdout.splitlines():
            header = re.match(r"^object \S+ \S+ (\S+)$", line)
            if header:
                header_name = header.group(1)
                current = objects.setdefault(header_name, [])
                continue
            field = re.match(r"^\s+(\d+) (.+?) (unsigned int|\S+) = (.*)$", line)
            if field and current is not None:
                current.append((field.group(2), field.group(4)))
                offsets[(header_name, field.group(2))] = int(field.group(1))
        for name, fields in EXPECTED_FIELDS:
            got = [f for f, _ in objects.get(name, []) if not f.startswith("m_GameObject")]
            if got != fields:
                failures.append("%s fields %r, expected %r" % (name, got, fields))
        renderer = [f for f, _ in objects.get("ParticleRenderer", [])]
        if renderer[-len(RENDERER_TAIL):] != RENDERER_TAIL:
            failures.append("ParticleRenderer ends with %r" % renderer[-len(RENDERER_TAIL):])
        for (name, field), offset in EXPECTED_OFFSETS.items():
            if offsets.get((name, field)) != offset:
                failures.append("%s.%s at %r, expected %d" % (name, field, offsets.get((name, field)), offset))
        for (name, field), value in EXPECTED_VALUES.items():
            stored = dict(objects.get(name, [])).get(field)
            if stored is None or abs(float(stored) - value) > 1e-6:
                failures.append("%s.%s stored %r, expected %r" % (name, field, stored, value))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    args = game_script.arguments(__doc__)
    failures = []
    check_fields(args, failures)
    status, log = game_script.play(args, sample_options=["--legacy-particles"])
    failures += game_script.printed_and_logged(log, {
        "classes": "EllipsoidParticleEmitter True True",
        "settings": "1.5 60 0.8 0.5 True",
        "negative energy": "0",
        "keys": "5 0.0392156877 1",
        "four keys": "' Array needs to contain exactly 5 Colors for colorAnimation.'",
        "null keys": "(null)",
        "keys kept": "0.0392156877",
        "empty particles": "0 0",
        "negative burst": "0",
        "particle value": "60 36 44",
        "tiles": "1 0",
        "destroyed": "null reference",
    }, [])

    emitter = Emitter()
    awake = re.search(r"^awake: (\S+)$", log, re.M)
    if awake and float(awake.group(1)) >= 0.0001:
        # One step while the scene is integrated, then the generators are
        # seeded again.
        emitter.update(float(awake.group(1)))
        emitter.rate, emitter.births = Rand(5), Rand(3)
    frames = re.findall(r"^frame: (\d+) (\S+)$", log, re.M)
    if len(frames) != 100:
        failures.append("%d frame lines, expected 100" % len(frames))
    for number, dt in frames:
        if number in ("10", "100"):
            count = re.search(r"^count: %s (\d+) (\d+)$" % number, log, re.M)
            if not count or int(count.group(1)) != len(emitter.particles) or int(count.group(2)) != len(
                    emitter.particles):
                failures.append("frame %s: count %s, expected %d" % (number, count.group(0) if count else None,
                                                                     len(emitter.particles)))
            for i, p in enumerate(emitter.particles[:3]):
                line = re.search(r"^particle: %s %d (.*)$" % (number, i), log, re.M)
                want = np.array(list(p[0]) + list(p[1]) + [p[3], p[2]], dtype=np.float64)
                if not line:
                    failures.append("frame %s: particle %d not printed" % (number, i))
                    continue
                got = np.array([float(v) for v in line.group(1).split()])
                if np.max(np.abs(got - want)) > 1e-4:
                    failures.append("frame %s particle %d: %r, expected %r" % (number, i, got.tolist(),
                                                                              want.tolist()))
        # The print comes before the frame's particle update.
        emitter.update(float(dt))
    if status != 0:
        failures.append("exit status %d" % status)
    return game_script.report("legacy particles", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
