#!/usr/bin/env python3
"""The occlusion games: the sample's check scene with baked occlusion data.

  occlusion_games.py <occlusion-write> <folder>

writes one game description per variant into folder (<variant>.json):
  v18          version 18 data in this machine's byte order
  v18-swapped  the same data with every word reversed
  v17          version 17 data, which the player refuses as deprecated
Each is tools/sample/check_scene.json with the data writer's block for the
variant (occlusion-write, tools/occlusion-data) as the "m_PVSData" of an
OcclusionCullingData asset, the scene's OcclusionCullingSettings naming it
with the cube as static renderer 0, and a door with an OcclusionPortal (the
data's portal 0, user id 1: after the one static renderer).
"""
import copy
import json
import os
import subprocess
import sys

VARIANTS = ("v18", "v18-swapped", "v17")
HERE = os.path.dirname(os.path.abspath(__file__))
CHECK_SCENE = os.path.join(HERE, "..", "..", "..", "tools", "sample", "check_scene.json")
SCENE_GUID = {"data[0]": 11, "data[1]": 22, "data[2]": 33, "data[3]": 44}


def baked_bytes(write_tool, variant, folder):
    """The writer's block of the variant."""
    path = os.path.join(folder, variant + ".bin")
    subprocess.run([write_tool, variant, path], check=True)
    with open(path, "rb") as f:
        return f.read()


def description(data):
    """The check scene with the baked bytes `data`."""
    with open(CHECK_SCENE) as f:
        game = json.load(f)
    game = copy.deepcopy(game)
    game["objects"] = game.get("objects", []) + [{
        "class": "OcclusionCullingData", "name": "Occlusion Data",
        "fields": {
            "m_PVSData": list(data),
            "m_Scenes": [{"indexRenderers": 0, "sizeRenderers": 1, "indexPortals": 0, "sizePortals": 1,
                          "scene": SCENE_GUID}],
        },
    }]
    scene = game["scenes"][0]
    scene["objects"].append({
        "name": "Door",
        "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 3]}},
            {"class": "OcclusionPortal", "fields": {"m_Open": True, "m_Size": [2, 2, 0.1]}},
        ],
    })
    scene["managers"] = {"OcclusionCullingSettings": {
        "m_SceneGUID": SCENE_GUID, "m_OcclusionCullingData": "Occlusion Data",
        "m_StaticRenderers": ["Cube"], "m_Portals": ["Door"],
    }}
    return game


def write_descriptions(write_tool, folder):
    """{variant: description path} for every variant, written into folder."""
    paths = {}
    for variant in VARIANTS:
        path = os.path.join(folder, variant + ".json")
        with open(path, "w") as f:
            json.dump(description(baked_bytes(write_tool, variant, folder)), f)
        paths[variant] = path
    return paths


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: occlusion_games.py <occlusion-write> <folder>\n")
        return 2
    os.makedirs(argv[2], exist_ok=True)
    for variant, path in write_descriptions(argv[1], argv[2]).items():
        print("%s: %s" % (variant, path))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
