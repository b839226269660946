"""The occlusion games played by the player, from outside.

The sample with its spinner on the cube, played in batch mode once per game
of occlusion_games.py: version 18 data in this machine's byte order and in
the other loads without a word, version 17 data is refused with exactly one
deprecated-data line, no game logs "Invalid portal index" (the door's portal
binds to the data's portal 0), and every game runs the spinner's first
three updates.
"""
import os
import re
import shutil
import sys

import game_script

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import occlusion_games  # noqa: E402

DEPRECATED = ("Loading deprecated Occlusion Culling is not supported. "
              "Please rebake the occlusion culling data.")
EXPECTED_DEPRECATED = {"v18": 0, "v18-swapped": 0, "v17": 1}


def main():
    args = game_script.arguments(__doc__, extra=("occlusion-write",))
    folder = game_script.scratch_folder("occlusion-games-")
    failures = []
    try:
        games = occlusion_games.write_descriptions(getattr(args, "occlusion_write"), folder)
        for variant, scene in games.items():
            status, log = game_script.play(args, until=r"Spinner: Update 2", scene=scene)
            deprecated = log.count(DEPRECATED)
            updates = len(re.findall(r"^Spinner: Update [012]$", log, re.M))
            print("%s: exit %d, %d deprecated-data lines, %d updates" % (variant, status, deprecated, updates))
            if deprecated != EXPECTED_DEPRECATED[variant]:
                failures.append("%s: %d deprecated-data lines, expected %d"
                                % (variant, deprecated, EXPECTED_DEPRECATED[variant]))
            if "Invalid portal index" in log:
                failures.append("%s: the player logs Invalid portal index" % variant)
            if updates != 3:
                failures.append("%s: %d spinner updates, expected 3" % (variant, updates))
            if failures and failures[-1].startswith(variant):
                print(log)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
