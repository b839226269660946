"""The avatar mask from a game script: plays the sample with
AvatarMaskCheck.MaskScript in batch mode and checks each printed answer
against the mask's rules applied to the hierarchy the script builds (Rig /
Hips / (Spine / Chest, Spines)): a new mask has its 13 body parts on; the
hierarchy adds depth first with the root's empty path; a recursive removal
takes every path that begins with the transform's path (the sibling "Spines"
goes with "Spine"); a path index outside the list reads empty with an error
logged; growing adds empty paths of weight 0; a negative count empties the
mask; a null transform raises NullReferenceException.
"""

import sys

import game_script


def main():
    args = game_script.arguments("avatar mask of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    answers = {}
    for line in log.splitlines():
        what, _, answer = line.partition(" ")
        answers.setdefault(what, answer)

    def paths(names):
        return "".join("[%s]" % name for name in names)

    hierarchy = ["", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/Spines"]
    prefix = "Hips/Spine"
    kept = [p for p in hierarchy if not p.startswith(prefix)]
    expected = {
        "feet": "True",
        "part12": "True",
        "feet-after": "False",
        "part13": "False",
        "added": paths(hierarchy),
        "active3": "True",
        "active3-after": "False",
        "removed": paths(kept),
        "renamed": "Root",
        "outside": "[]",
        "grown": paths(["Root"] + kept[1:] + [""] * (5 - len(kept))) + " False",
        "count": "0",
        "null-transform": "raised",
    }
    failures = ["%s: %r, expected %r" % (what, answers.get(what), want)
                for what, want in expected.items() if answers.get(what) != want]
    for message, count in (("Invalid BodyPart Index", 1), ("Invalid Transform Index", 1)):
        if log.count(message) < count:
            failures.append("the error %r was not logged" % message)
    if "Done" not in log:
        failures.append("the script did not finish")
    return game_script.report("Avatar mask", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
