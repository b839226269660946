"""The render settings check from outside: plays the sample with
RenderSettingsCheck.RenderSettingsScript on the cube and compares each
"name: value" line it prints with the value expected here: the reset values
of a scene's settings, what each setter stored (only the bounces and the
reflection resolution clamped), the sun falling back to the sample's
directional light, and the values after Reset.
"""

import sys

import game_script

EXPECTED = {
    "fog defaults": "False ExponentialSquared 0.01 0 300 0.5,0.5,0.5,1",
    "ambient defaults": "Skybox 1 0.212,0.227,0.259,1",
    "reflection defaults": "1 1 Skybox 128",
    "halo defaults": "0.5 1 3",
    "fog": "True Linear 2 5 5 0.25,0.5,0.75,1",
    "ambient light": "0.5,0.25,0.125,1",
    "ambient": "Flat 0.75,0.5,0.25,1 0.1,0.2,0.3,1 0.4,0.3,0.2,1 0.5 0.5,0.5,0.5,1",
    "ambient probe": "0.25 0.75 0",
    "reflection": "0.5 5 Custom 2 True",
    "halo": "0.25 0.75 2",
    "skybox": "True",
    "brightest directional": "Directional Light",
    "chosen sun": "True",
    "sun again": "True",
    "after reset": "False ExponentialSquared 0.01 1 Skybox 0.5",
    "settings object": "RenderSettings RenderSettings",
}


def main():
    args = game_script.arguments("RenderSettings calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, [])
    return game_script.report("Render settings", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
