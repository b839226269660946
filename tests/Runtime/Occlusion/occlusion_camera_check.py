#!/usr/bin/env python3
"""The engine's camera culling against the direct query, from outside.

  occlusion_camera_check.py <occlusion-probe> <sample-data> <folder>

The probe writes rooms A, B, C in a row (an open doorway A-B, a door B-C
gated by portal-state bit 0, one object each, and a fourth room walled
off); this script turns its manifest into a game description (a cube
renderer per object, the camera in A looking along +x through both doors,
"portal BC" carrying the B-C door's OcclusionPortal, the baked bytes in an
OcclusionCullingData asset) with the door open and closed, has sample-data
build each, and has the probe load and cull it as the engine does (two job
workers: the query in one job). The
engine's static list must equal what the direct query (occlusion-probe
query) reports for the same matrix and door, B's object must be seen, C's
exactly while the door is open, the walled-off room's never, and each
renderer's visibility must follow the static list. With four job workers
the camera's query runs in six jobs, merged: the same static list.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK_SCENE = os.path.join(HERE, "..", "..", "..", "tools", "sample", "check_scene.json")
SCENE_GUID = {"data[0]": 11, "data[1]": 22, "data[2]": 33, "data[3]": 44}


def description(manifest, data, door_open):
    with open(CHECK_SCENE) as f:
        game = json.load(f)
    game["scripts"] = []
    objects = [{"name": "Main Camera", "tag": "MainCamera", "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": [-9.5, 0, 0], "m_LocalRotation": [0, 90, 0]}},
        {"class": "Camera", "fields": {"far clip plane": 100}}]}]
    names = []
    for i, box in enumerate(manifest["objectBoxes"]):
        centre = [(box[k] + box[3 + k]) / 2 for k in range(3)]
        size = [box[3 + k] - box[k] for k in range(3)]
        names.append("object %d" % i)
        objects.append({"name": names[-1], "components": [
            {"class": "Transform", "fields": {"m_LocalPosition": centre, "m_LocalScale": size}},
            {"class": "MeshFilter", "fields": {"m_Mesh": "Cube"}},
            {"class": "MeshRenderer", "fields": {"m_Materials": ["Default-Material"]}}]})
    objects.append({"name": "portal BC", "components": [
        {"class": "Transform", "fields": {"m_LocalPosition": [0, 0, 0]}},
        {"class": "OcclusionPortal", "fields": {"m_Open": door_open, "m_Size": [0.1, 10, 10]}}]})
    scene = game["scenes"][0]
    scene["objects"] = objects
    scene["managers"] = {"OcclusionCullingSettings": {
        "m_SceneGUID": SCENE_GUID, "m_OcclusionCullingData": "Occlusion Data",
        "m_StaticRenderers": names, "m_Portals": ["portal BC"]}}
    game["objects"] = game.get("objects", []) + [{
        "class": "OcclusionCullingData", "name": "Occlusion Data",
        "fields": {"m_PVSData": list(data), "m_Scenes": [
            {"indexRenderers": 0, "sizeRenderers": len(names), "indexPortals": 0, "sizePortals": 1,
             "scene": SCENE_GUID}]}}]
    return game


def build_game(sample_data, folder, game):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "game.json")
    with open(path, "w") as f:
        json.dump(game, f)
    subprocess.run([sample_data, "--script", "Sample.Spinner", "--scene", path, folder], check=True,
                   stdout=subprocess.DEVNULL)


def engine_culling(probe, folder, workers):
    out = subprocess.run([probe, "camera", os.path.join(folder, "Sample_Data"), str(workers)],
                         stdout=subprocess.PIPE, text=True, check=True).stdout
    answer = {"visible": {}}
    for line in out.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "matrix":
            answer["matrix"] = [float(v) for v in words[1:]]
        elif words[0] == "position":
            answer["position"] = [float(v) for v in words[1:]]
        elif words[0] == "occlusion":
            answer["occlusion"] = words[1] == "1"
        elif words[0] == "static":
            answer["static"] = {int(v) for v in words[1:]}
        elif words[0] == "visible":
            answer["visible"][" ".join(words[1:-1])] = words[-1] == "True"
    return answer


def direct_query(probe, data_path, folder, engine, door_open):
    path = os.path.join(folder, "cameras.txt")
    numbers = engine["position"] + engine["matrix"] + [1.0 if door_open else 0.0]
    with open(path, "w") as f:
        f.write(" ".join("%.9g" % v for v in numbers) + "\n")
    lines = subprocess.run([probe, "query", data_path, path], stdout=subprocess.PIPE, text=True,
                           check=True).stdout.splitlines()
    head = lines[0].split()
    assert head[3] == "2", lines[0]
    return int(head[5]), {int(v) for v in lines[1].split()[1:]}


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    probe, sample_data, folder = argv[1:]
    os.makedirs(folder, exist_ok=True)
    data_path = os.path.join(folder, "rooms.bin")
    manifest = json.loads(subprocess.run([probe, "threerooms", data_path], stdout=subprocess.PIPE, text=True,
                                         check=True).stdout)
    with open(data_path, "rb") as f:
        data = f.read()
    failures = []
    for door_open in (True, False):
        name = "door open" if door_open else "door closed"
        game_folder = os.path.join(folder, name.replace(" ", "-"))
        build_game(sample_data, game_folder, description(manifest, data, door_open))
        engine = engine_culling(probe, game_folder, 2)
        six = engine_culling(probe, game_folder, 4)
        if six.get("static") != engine.get("static") or not six.get("occlusion"):
            failures.append("%s: in six jobs the camera keeps %s, in one %s"
                            % (name, sorted(six.get("static", ())), sorted(engine.get("static", ()))))
        result, queried = direct_query(probe, data_path, folder, engine, door_open)
        print("%s: engine %s, query %s (result %d)" % (name, sorted(engine.get("static", ())), sorted(queried),
                                                        result))
        if not engine.get("occlusion"):
            failures.append("%s: the camera did not cull with occlusion" % name)
        if engine.get("static") != queried:
            failures.append("%s: the engine's static list %s is not the query's %s"
                            % (name, sorted(engine.get("static", ())), sorted(queried)))
        expected = {0: True, 1: True, 2: door_open, 3: False}
        for index, seen in expected.items():
            if (index in engine.get("static", ())) != seen:
                failures.append("%s: object %d %s" % (name, index, "not seen" if seen else "seen"))
            if engine["visible"].get("object %d" % index) != (index in engine.get("static", ())):
                failures.append("%s: object %d's renderer visibility does not follow the list" % (name, index))
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
