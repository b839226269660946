"""The car scene from outside:

  car_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds car.json (a 1,000 kg box chassis on four wheel colliders of radius
0.4 over a flat ground, fixed delta 0.02), plays it in batch mode and checks
the log: the four sprung masses sum to 1,000; while the rear wheels are
driven (the first 2 s) the speed rises every step and the rear rpm over
0.1 s means; after the brakes
(3,000 N m on every wheel) both fall to 0; the free-rolling front wheels
roll without slip, so their rpm * 2 pi / 60 * radius is the speed within 5 %;
the rear wheel stands on the ground collider and its world pose is one
radius above it (within 3 cm: the jounce is the one before the step), and
the front wheel's pose turns about its axle by rpm * 2 pi / 60 each step; the wheel's attached body is the chassis. The script surface: a steer
angle of 400 reads 360 and one of 1e-6 reads 0, sub-steps (5, 0, 1) log
"Invalid configuration of vehicle substeps." once, a wheel high in the air
is not grounded and has no ground hit, and a null wheel raises.
"""

import os
import re
import sys

import numpy as np

import physics_scene

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
log = physics_scene.build_and_play(tool, scenes, scratch, "car.json", "Car")
failures = []
expected_lines = ["attached True", "steer 400 360", "steer 1e-6 0", "lifted False False True", "null wheel raises"]
for line in expected_lines:
    if not re.search("^" + re.escape(line) + "$", log, re.M):
        failures.append("missing the line %r" % line)
if log.count("Invalid configuration of vehicle substeps.") != 1:
    failures.append("the bad sub-step configuration is not logged once")
radius_lines = re.findall(r"^radius (\S+)$", log, re.M)
sprung_lines = re.findall(r"^sprung (\S+) (\S+) (\S+) (\S+)$", log, re.M)
steps = re.findall(r"^step (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+) (\S+)$", log, re.M)
if len(sprung_lines) != 1 or len(radius_lines) != 1:
    failures.append("expected one sprung-mass line and one radius line")
elif abs(sum(float(v) for v in sprung_lines[0]) - 1000.0) > 1e-2:
    failures.append("the sprung masses %s do not sum to 1000" % (sprung_lines[0],))
if len(steps) < 240:
    failures.append("only %d steps logged" % len(steps))
else:
    radius = float(radius_lines[0]) if radius_lines else 0.4
    t = np.array([float(s[0]) for s in steps])
    speed = np.array([float(s[1]) for s in steps])
    rear = np.array([float(s[2]) for s in steps])
    front = np.array([float(s[3]) for s in steps])
    driving = t < 2.0
    # The car settles for the first fraction of a second: compare from 0.4 s.
    # The driven wheel's spin trembles with its slip from step to step, so
    # its rise is judged over means of 0.1 s.
    rising = driving & (t >= 0.4)
    def means(values):
        chunk = values[rising][: (rising.sum() // 5) * 5]
        return chunk.reshape(-1, 5).mean(axis=1)
    if not np.all(np.diff(speed[rising]) > 0):
        failures.append("the speed does not rise while driven")
    if not np.all(np.diff(means(rear)) > 0):
        failures.append("the rear rpm does not rise while driven: %s" % means(rear))
    if speed[driving].max() < 1.0:
        failures.append("the car reached only %g m/s" % speed[driving].max())
    if abs(speed[-1]) > 0.05 or abs(rear[-1]) > 1e-3 or abs(front[-1]) > 1e-3:
        failures.append("the car ends at %g m/s, rear rpm %g, front rpm %g" % (speed[-1], rear[-1], front[-1]))
    rolling = rising & (speed > 1.0)
    ground_speed = front * 2 * np.pi / 60 * radius
    worst = np.abs(ground_speed[rolling] - speed[rolling]) / speed[rolling]
    if rolling.sum() < 20 or worst.max() > 0.05:
        failures.append("the front wheels slip by up to %g over %d steps" % (worst.max(), rolling.sum()))
    if any(s[4] != "Ground" for s, d in zip(steps, driving) if d and float(s[0]) > 0.4):
        failures.append("the rear wheel's ground hit is not the ground")
    # A grounded wheel's pose has its centre one radius above the ground, up
    # to the step the body moved since the jounce was measured (3 cm).
    height = np.array([float(s[5]) for s in steps])
    if np.abs(height[t >= 0.4] - radius).max() > 0.03:
        failures.append("the rear wheel's pose is off the ground by up to %g" % np.abs(height[t >= 0.4] - radius).max())
    # The front wheel's pose turns about its axle (no steer) by its spin: the
    # angle's step is rpm * 2 pi / 60 * dt, the rpm being the one after it.
    angle = np.unwrap(2 * np.arctan2(np.array([float(s[6]) for s in steps]), np.array([float(s[7]) for s in steps])))
    turned = np.diff(angle)
    expected = front[1:] * 2 * np.pi / 60 * 0.02
    spinning = rising[1:] & (front[1:] > 20)
    if spinning.sum() < 20 or np.abs(turned[spinning] - expected[spinning]).max() > 0.02 * expected[spinning].max():
        failures.append("the front wheel's pose does not turn with its spin")
physics_scene.finish("car", log, failures)
