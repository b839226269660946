"""The avatar builder from a game script: plays the sample with
AvatarBuilderCheck.BuildScript in batch mode and checks its answers against
the rules of the human set-up and the builder: the T-pose model builds a
valid human avatar; read in the pose it was set up from, the body stands
upright (identity rotation) at height 1 in units of its own scale, and the
muscles of every bone whose built-in pre-rotation is the identity (the spine
chain, neck, head, shoulders, hands, feet, toes and eyes) and of the absent
fingers are 0, since such a bone's muscle frame is its reference rotation; a
pose written back with "Spine Front-Back" raised by 0.2 reads back with that
change and the other swing muscles as they were; the hips' axes are the 0.1
to the spine long and an absent finger's 0; the roll of zero muscles is the
identity; a disposed handler and a short muscles array answer false; a
handler has a finalizer, which releases its native handler (it then answers
false) and may run twice, and handlers left to the collector leave the next
handler working; a
description without "Head" logs the builder's message once and gives an
invalid avatar; a null game object raises "go is null". With the avatar on
the model's Animator, optimising keeps only the exposed hand under the model
and clears the hierarchy flag; deoptimising sets it again, rebuilds the one
hips chain reusing that hand and puts the spine at its description offset
from the hips. The hierarchy optimisation and its reverse leave an Animator
without an avatar with its one child, and refuse a null game object.
"""

import math
import sys


# Bones whose built-in pre-rotation is the identity, by muscle name prefix.
IDENTITY_PRE = ("Spine ", "Chest ", "UpperChest ", "Neck ", "Head ", "Left Shoulder", "Right Shoulder",
                "Left Hand", "Right Hand", "Left Foot", "Right Foot", "Left Toes", "Right Toes", "Left Eye",
                "Right Eye")


def floats(text):
    return [float(v) for v in text.split()]


def check(log):
    """The failures the script's log shows (an empty list when it passes)."""
    answers, names, muscles = {}, {}, {"read": {}, "again": {}}
    for line in log.splitlines():
        what, _, answer = line.partition(" ")
        if what == "name":
            index, _, name = answer.partition(" ")
            names[int(index)] = name
        elif what in ("read-muscle", "again-muscle"):
            index, value = answer.split()
            muscles[what.split("-")[0]][int(index)] = float(value)
        else:
            answers.setdefault(what, answer)

    failures = []

    def expect(what, want):
        if answers.get(what) != want:
            failures.append("%s: %r, expected %r" % (what, answers.get(what), want))

    def quaternion(what):
        values = floats(answers.get(what, ""))
        if len(values) != 4:
            failures.append("%s: %r is not a quaternion" % (what, answers.get(what)))
        return values

    def near(what, got, want, tolerance):
        if abs(got - want) > tolerance:
            failures.append("%s: %r, expected %r within %g" % (what, got, want, tolerance))

    expect("isValid", "True")
    expect("isHuman", "True")
    expect("after-dispose", "False")
    expect("short-muscles", "False")
    expect("finalizer", "True")
    expect("after-finalize", "False")
    expect("finalized-twice", "survived")
    expect("after-collection", "95")
    expect("headless-valid", "False")
    expect("generic", "True False")
    expect("null-go", "go is null")
    expect("optimize-no-avatar", "1 True")
    expect("optimize-null-go", "refused")
    expect("deoptimize-null-go", "refused")
    near("axis-hips", float(answers.get("axis-hips", "nan")), 1.1 - 1.0, 1e-5)
    expect("axis-thumb", "0")
    for got, want in zip(quaternion("zyroll"), (0.0, 0.0, 0.0, 1.0)):
        near("zyroll", got, want, 1e-6)
    # The roll of muscle value v along Z: the limit angle a (min for -1, max
    # for +1, radians), its half-angle tangent t, the quaternion (0, 0, t, 1)
    # normalised: a turn of a about Z.
    for what, degrees in (("roll-min", -45.0), ("roll-max", 30.0)):
        half = math.radians(degrees) / 2.0
        for got, want in zip(quaternion(what), (0.0, 0.0, math.sin(half), math.cos(half))):
            near(what, got, want, 1e-5)
    expect("sign-thumb", "1 1 1")
    expect("pre-thumb", "0 0 0 1")
    if len(names) != 95 or len(muscles["read"]) != 95 or len(muscles["again"]) != 95:
        failures.append("expected 95 muscle names and values, got %d, %d and %d"
                        % (len(names), len(muscles["read"]), len(muscles["again"])))
    rotation = quaternion("read-rotation") or [0.0, 0.0, 0.0, 0.0]
    for got, want in zip(rotation, (0.0, 0.0, 0.0, 1.0 if rotation[3] >= 0 else -1.0)):
        near("body rotation", got, want, 1e-4)
    near("body height", floats(answers.get("read-position", "0 0 0"))[1], 1.0, 1e-4)
    read, again = muscles["read"], muscles["again"]
    for m, name in sorted(names.items()):
        if m >= 55 or name.startswith(IDENTITY_PRE):
            near("reference muscle %d %s" % (m, name), read.get(m, 9.0), 0.0, 1e-4)
        if "Twist" in name:
            continue
        want = read.get(m, 9.0) + (0.2 if m == 0 else 0.0)
        near("written muscle %d %s" % (m, name), again.get(m, 9.0), want, 2e-3)
    # The character: the hips at (0, 1, 0) and the spine at (0, 1.1, 0) in
    # the T-pose the script lays out.
    expect("character", "True True True")
    expect("optimized", "False LeftHand")
    expect("deoptimized", "True 1 True")
    spine = floats(answers.get("spine-local", "9 9 9"))
    for axis, want in zip("xyz", (0.0, 1.1 - 1.0, 0.0)):
        near("spine local " + axis, spine["xyz".index(axis)], want, 1e-5)
    refusal = "AvatarBuilder 'Model': Required human bone 'Head' not found"
    if log.count(refusal) != 1:
        failures.append("the refusal %r was logged %d times" % (refusal, log.count(refusal)))
    if "Done" not in log:
        failures.append("the script did not finish")
    return failures


def main():
    import game_script

    args = game_script.arguments("avatar builder of a game script")
    status, log = game_script.play(args, until=r"^Done")
    return game_script.report("Avatar builder", status, log, check(log))


if __name__ == "__main__":
    sys.exit(main())
