#!/usr/bin/env python3
"""Plays the sample with the human trait check's script on the cube and
compares what it printed with the human trait's tables: 95 muscles, 55
bones and 15 required bones, the muscle names in muscle order (the body
list, then each hand's fingers by kind), the bone names in script order
(UpperChest last), the limits of muscles 21 and 56 and the parents of
script bones 9 and 0."""

import game_script

BODY_MUSCLES = [
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
    "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out",
    "Jaw Close", "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down",
    "Left Foot Twist In-Out", "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down", "Left Shoulder Down-Up",
    "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
    "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out",
]
BODY_BONES = [
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "UpperChest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm",
    "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
]
FINGERS = ["Thumb", "Index", "Middle", "Ring", "Little"]
PHALANGES = ["Proximal", "Intermediate", "Distal"]
KINDS = ["1 Stretched", "Spread", "2 Stretched", "3 Stretched"]


def expected():
    muscles = list(BODY_MUSCLES)
    bones = list(BODY_BONES)
    for side in ("Left ", "Right "):
        muscles += [side + finger + " " + kind for finger in FINGERS for kind in KINDS]
        bones += [side + finger + " " + phalanx for finger in FINGERS for phalanx in PHALANGES]
    script = [bones[i] for i in range(9)] + [bones[i] for i in range(10, 55)] + [bones[9]]
    return muscles, script


def main():
    args = game_script.arguments("Checks the human trait from a game script")
    status, log = game_script.play(args, until=r"^Done$")
    lines = [line[len("trait: "):] for line in log.splitlines() if line.startswith("trait: ")]
    failures = []
    if "Done" not in log.splitlines():
        failures.append("the script did not finish (status %d)" % status)
    muscles, bones = expected()
    if "counts 95 55 15" not in lines:
        failures.append("counts: %s" % [l for l in lines if l.startswith("counts")])
    got_muscles = [l.split(" ", 2)[2] for l in lines if l.startswith("muscle ")]
    got_bones = [l.split(" ", 2)[2] for l in lines if l.startswith("bone ")]
    if got_muscles != muscles:
        failures.append("muscle names differ: %s" % [(i, a, b) for i, (a, b) in enumerate(zip(got_muscles, muscles))
                                                     if a != b][:5] + [len(got_muscles)])
    if got_bones != bones:
        failures.append("bone names differ: %s" % [(i, a, b) for i, (a, b) in enumerate(zip(got_bones, bones))
                                                   if a != b][:5] + [len(got_bones)])
    for want in ("limits 21 -90 50", "limits 56 -25 25", "parent 9 54", "parent 0 -1"):
        if want not in lines:
            failures.append("missing %r" % want)
    return game_script.report("human trait", status, log, failures)


if __name__ == "__main__":
    raise SystemExit(main())
