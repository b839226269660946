"""The splash screen check from outside: plays the sample with
SplashScreenCheck.SplashScreenScript on the cube in batch mode (the null
device) and compares what the script prints: a sequence just begun is not
finished, drawing it frame by frame ends it within its few seconds, a
finished splash stays finished when drawn again, and the engine logo comes
from the sample's built-in resources.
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
    # The engine logo is a built-in resource the sample's data carries.
    if "OrvexSplash-cube.png could not be loaded" in log:
        failures.append("the engine logo sprite is missing from the built-in resources")
    return game_script.report("Splash screen", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
