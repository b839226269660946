"""The emission check from outside: plays a scene with two particle systems
(rate 10 with a burst of 5 at 0 repeated three times every 0.5 s, seed 1234,
in local space; rate 30 in world space on an emitter the script moves one
unit a frame) at 60 captured frames a second, and compares the per-frame
particle counts and the particles of frame 60 with a reference computed
here in float32 from the emission and integration rules: the fraction of a
particle carried from step to step, bursts in the window that reaches their
time or a repeat, new particles spread over their step (the earliest the
oldest, placed farthest back along the emitter's path) and moved by their
start speed (5 along the emitter's z, both without a shape) ever after; the first update comes
when the scene has loaded. Counts must match
exactly, positions, velocities and remaining lifetimes within 1e-4.
"""

import os
import re
import sys

import numpy as np

import game_script

f32 = np.float32
SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "emission_scene.json")
LIFETIME = f32(5.0)
SPEED = f32(5.0)
DURATION = f32(5.0)


class Burst:
    def __init__(self, time, count, cycles, interval):
        self.time, self.count, self.cycles, self.interval = f32(time), count, cycles, f32(interval)

    def fires(self, start, end):
        if start <= self.time < end:
            return True
        if self.cycles == 1 or not start > self.time:
            return False
        g = f32((float(start) - float(self.time)) / float(self.interval))
        f = f32((float(end) - float(self.time)) / float(self.interval))
        may = self.cycles == 0 or float(g) < self.cycles - 1.0
        return may and int(f) > int(g)


class System:
    """One particle system's emission and motion, step by step."""

    def __init__(self, rate, bursts, world):
        self.rate, self.bursts, self.world = f32(rate), bursts, world
        self.time = f32(0)
        self.pending = f32(0)
        self.offset = f32(0)
        self.spacing = f32(0)
        self.inverse = f32(1) / LIFETIME
        # Each particle: [x, z, age percent].
        self.particles = []
        self.first = True
        self.previous_x = f32(0)

    def frame(self, dt, maximum_step, emitter_x):
        dt = f32(dt)
        if self.first:
            self.previous_x = emitter_x
            self.first = False
        velocity = (emitter_x - self.previous_x) / dt if self.world and dt > f32(0.0001) else f32(0)
        self.previous_x = emitter_x
        scaled = f32(1) * dt
        step = scaled
        if scaled > maximum_step:
            step = f32(scaled / f32(np.ceil(scaled / maximum_step)))
        if not step >= f32(0.00001):
            return
        self.pending = f32(self.pending + scaled)
        u = step
        while self.pending >= u:
            t0 = self.time
            self.time = f32(self.time + u)
            if self.time > DURATION:
                self.time = f32(self.time - DURATION)
            remaining = f32(max(float(f32(self.pending / u)) - 1.0, 0.0))
            for p in self.particles:
                p[2] = f32(f32(self.inverse * f32(u * f32(100))) + p[2])
                p[1] = f32(p[1] + f32(SPEED * u))
            amount = f32(f32(0) + f32(self.rate * f32(self.time - t0)))
            bursts = sum(b.count for b in self.bursts if b.fires(t0, self.time))
            self.offset = f32(self.offset + amount)
            whole = int(self.offset)
            self.offset = f32(self.offset - f32(whole))
            self.spacing = f32(f32(1) / amount) if amount >= f32(0.0001) else f32(1)
            for n in range(whole + bursts):
                p = f32(0)
                if n < whole:
                    p = f32(min(max(float(f32(f32(f32(n) + self.offset) * self.spacing)), 0.0), 1.0))
                lane = f32(p * u)
                back = f32(f32(p + remaining) * u)
                x = f32(f32(emitter_x if self.world else f32(0)) + f32(f32(lane * f32(0)) - f32(velocity * back)))
                z = f32(f32(lane * SPEED) - f32(0))
                age = f32(f32(self.inverse * lane) * f32(100))
                self.particles.append([x, z, age])
            self.pending = f32(self.pending - u)

    def expected(self):
        rows = []
        for x, z, age in self.particles:
            remaining = f32(f32(f32(1) - f32(age * f32(0.01))) / self.inverse)
            rows.append((float(x), 0.0, float(z), 0.0, 0.0, float(SPEED), float(remaining)))
        return sorted(rows)


def main():
    args = game_script.arguments(__doc__)
    status, log = game_script.play(args, scene=SCENE)
    failures = []
    settings = re.search(r"^settings: (.*)$", log, re.M)
    if not settings or settings.group(1).split()[:5] != ["5", "True", "1234", "False", "World"]:
        failures.append("settings line %r" % (settings.group(1) if settings else None))
    maximum = re.search(r"^maximum step: (\S+)$", log, re.M)
    maximum_step = f32(float(maximum.group(1))) if maximum else f32(0.03)
    frames = re.findall(r"^frame: (\d+) (\S+) (\d+) (\d+) (\S+)$", log, re.M)
    if len(frames) != 120:
        failures.append("%d frame lines, expected 120" % len(frames))
    bursting = System(10, [Burst(0, 5, 3, 0.5)], world=False)
    moving = System(30, [], world=True)
    # The systems take one update when the scene has loaded, with the frame
    # time the time manager has then (the script reads it in Awake), the
    # emitter not moved yet.
    awake = re.search(r"^awake: (\S+) ", log, re.M)
    if not awake:
        failures.append("no awake line")
    else:
        bursting.frame(float(awake.group(1)), maximum_step, f32(0))
        moving.frame(float(awake.group(1)), maximum_step, f32(0))
    for number, dt, count_a, count_b, x in frames:
        bursting.frame(float(dt), maximum_step, f32(0))
        moving.frame(float(dt), maximum_step, f32(float(x)))
        for name, system, count in (("bursting", bursting, count_a), ("moving", moving, count_b)):
            if int(count) != len(system.particles):
                failures.append("frame %s %s: %s particles, expected %d" % (number, name, count,
                                                                             len(system.particles)))
        if number == "60":
            for name, system in (("bursting", bursting), ("moving", moving)):
                got = sorted(tuple(float(v) for v in line.split())
                             for line in re.findall(r"^particle: %s (.*)$" % name, log, re.M))
                want = system.expected()
                if len(got) != len(want):
                    failures.append("frame 60 %s: %d particles printed, expected %d" % (name, len(got), len(want)))
                    continue
                difference = np.max(np.abs(np.array(got) - np.array(want))) if got else 0.0
                if difference > 1e-4:
                    failures.append("frame 60 %s: particles differ by %g" % (name, difference))
    if status != 0:
        failures.append("exit status %d" % status)
    return game_script.report("emission", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
