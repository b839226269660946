"""The streams check from outside: plays a scene whose particle renderer has
meshes in slots 1 and 3, and compares what the script prints with the rules
of the stream list: of 50 ids set (i x 7 mod 39) the first 39 are kept in
order, an empty list keeps the position alone (id 0), and the mesh count is
the number of mesh slots the scene fills.
"""

import json
import os
import sys

import game_script

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "streams_scene.json")


def main():
    args = game_script.arguments(__doc__)
    with open(SCENE) as description:
        scene = json.load(description)
    renderer = None
    for item in scene["scenes"][0]["objects"]:
        for component in item["components"]:
            if component["class"] == "ParticleSystemRenderer":
                renderer = component["fields"]
    slots = [name for name in ("m_Mesh", "m_Mesh1", "m_Mesh2", "m_Mesh3") if renderer.get(name)]
    ids = [i * 7 % 39 for i in range(50)][:39]
    expected = {
        "streams set 50": " ".join(str(i) for i in ids),
        "streams set empty": "0",
        "mesh count": str(len(slots)),
    }
    status, log = game_script.play(args, scene=SCENE)
    failures = game_script.printed_and_logged(log, expected, [], names=r"[a-z0-9 ]+")
    if status != 0:
        failures.append("exit status %d" % status)
    return game_script.report("streams", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
