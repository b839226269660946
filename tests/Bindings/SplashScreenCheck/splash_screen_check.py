"""The splash screen check from outside: plays the sample with
SplashScreenCheck.SplashScreenScript on the cube in batch mode (the null
device) and compares what the script prints: a sequence just begun is not
finished, drawing it frame by frame ends it within its few seconds, and a
finished splash stays finished when drawn again.
"""

import sys

import game_script

EXPECTED = {
    "finished after begin": "False",
    "finished in time": "True",
    "drew frames": "True",
    "still finished": "True",
}


def main():
    args = game_script.arguments("SplashScreen calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Splash screen", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
