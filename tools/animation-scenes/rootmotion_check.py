"""The root-motion scene from outside:

  rootmotion_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds rootmotion.json and plays it in batch mode for three seconds. The cube
"Cube" has an Animator with root motion applied, the generic avatar
"CubeRig" (one skeleton node, the root) and the one-state controller
"Walker", whose looping one-second clip "Walk"
moves the motion transform forward along z by its two motion samples (0 at
0 s, 2 at 1 s) and holds an event "Step" at 0.5 s. The script logs the
cube's position and the frame's time and delta after every frame's
animation, and one line per "Step".

Checked from the description's own values: z increases monotonically and,
frame by frame, equals the clip's speed times the animation time, the sum
of the logged frame deltas so far (1e-3); x and y stay 0; "Step" comes once
per loop, in the frame whose animation time first reaches k + 0.5; the
player quits without leftover temporary job allocations.
"""

import json
import os
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
import physics_scene  # noqa: E402

tool, scenes, scratch = (os.path.abspath(a) for a in sys.argv[1:4])
with open(os.path.join(scenes, "rootmotion.json")) as f:
    description = json.load(f)
clip = next(o for o in description["objects"] if o["name"] == "Walk")["fields"]
muscle = clip["m_MuscleClip"]
dense = muscle["m_Clip"]["data"]["m_DenseClip"]
curves = dense["m_CurveCount"]
samples = np.array(dense["m_SampleArray"], dtype=np.float64).reshape(dense["m_FrameCount"], curves)
length = muscle["m_StopTime"] - muscle["m_StartTime"]
# The motion translation per second of the loop (curves 0..2 are x, y, z).
speed = (samples[-1, :3] - samples[0, :3]) / length
event_time = clip["m_Events"][0]["time"]

log = physics_scene.build_and_play(tool, scenes, scratch, "rootmotion.json", "RootMotion")
failures = []

frames = np.array([[float(v) for v in m] for m in
                   re.findall(r"^frame (\S+) (\S+) (\S+) (\S+) (\S+)$", log, re.M)], dtype=np.float64)
steps = [float(t) for t in re.findall(r"^Step (\S+)$", log, re.M)]
if len(frames) < 60:
    failures.append("only %d frames logged" % len(frames))
else:
    times, deltas, positions = frames[:, 0], frames[:, 1], frames[:, 2:5]
    animated = np.cumsum(deltas)
    expected = animated[:, None] * speed[None, :]
    error = np.abs(positions - expected).max(axis=0)
    if error.max() > 1e-3:
        worst = int(np.abs(positions - expected).max(axis=1).argmax())
        failures.append("position off by %s (frame at %g: %s, expected %s)" %
                        (error, times[worst], positions[worst], expected[worst]))
    if not np.all(np.diff(positions[:, 2]) > 0):
        failures.append("z does not increase monotonically")
    # One Step per loop, in the first frame whose animation time reaches it.
    loops = int(animated[-1] // length)
    due = []
    for k in range(loops + 1):
        reached = np.nonzero(animated >= k * length + event_time - 1e-6)[0]
        if len(reached):
            due.append(times[reached[0]])
    if len(steps) != len(due) or any(abs(a - b) > 1e-6 for a, b in zip(steps, due)):
        failures.append("Step at %s, expected at %s" % (steps, due))

# The Animator's graph goes with the scene when the player quits.
if "remaining Allocations" in log:
    failures.append("the player quit with temporary job allocations left")

physics_scene.finish("RootMotion", log, failures)
