#!/usr/bin/env python3
"""The GI game: the sample's check scene with realtime GI.

  gi_game.py <gi-data> <folder> [missing-rsc]

writes the game description (<folder>/gi_game.json) and prints it. The
scene's lightmap settings turn realtime lightmaps on and baked ones off and
hold a realtime GI mapping of two 32 x 32 systems in one 64 x 64 atlas (at
(0, 0) and (32, 0)) and one probe set; two quads, one per system, sample
realtime lightmap 0, with lightmap coordinates and a material each (red, and
green with a realtime emission: MATERIALS) laid into their systems by
SYSTEM_ST; the light probes are four probes of that probe set
forming one tetrahedron, with zero baked coefficients; the ambient is a flat
(0.5, 0.5, 0.5); the graphics tiers let realtime GI use 25 % of the
processors. write_gi_files(gi_data, data_folder, variant) lays the GI files
of both systems and the probe set (the gi-data writer) into the folder the
player reads for the scene ("Assets/Scenes/GI/Main" of the data folder);
the variant missing-rsc leaves the second system's "rsc" out.
"""
import copy
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK_SCENE = os.path.join(HERE, "..", "..", "..", "tools", "sample", "check_scene.json")
SYSTEMS = ["101112131415161718191a1b1c1d1e1f", "202122232425262728292a2b2c2d2e2f"]
PROBE_SET = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
ATLAS = "0a0b0c0d0e0f00010203040506070809"
OFFSETS = [(0, 0), (32, 0)]
SYSTEM_SIZE = 32
ATLAS_SIZE = 64
PROBES = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (0, 0, 0)]
CPU_USAGE = 25
# The quads' materials (name, albedo, emission, lightmap flags): the first
# red without emission (flags 4, emissive is black), the second green with a
# realtime emission (flags 1).
MATERIALS = [("GI Red", (1, 0, 0), (0, 0, 0), 4), ("GI Green", (0, 1, 0), (0.25, 0.5, 0.75), 1)]
# Where each quad's lightmap coordinates (the quad's own 0..1 square, its
# diagonal from (0, 0) to (1, 1)) land in its system: the first fills it,
# the second covers part of it.
SYSTEM_ST = [(1, 1, 0, 0), (0.75, 0.5, 0.125, 0.25)]
# The scene's path in the build settings gives the GI folder.
GI_FOLDER = os.path.join("Assets", "Scenes", "GI", "Main")


def hash_bytes(text):
    return [int(text[i:i + 2], 16) for i in range(0, 32, 2)]


def worker_threads(processors, usage=CPU_USAGE):
    """The GI workers for the tier's CPU usage: the processors times the
    usage fraction, rounded down, at least 1."""
    fraction = min(1.0, max(0.0, usage / 100.0))
    return max(1, min(int(processors * fraction), processors))


def description():
    with open(CHECK_SCENE) as f:
        game = copy.deepcopy(json.load(f))
    tier = {"realtimeGICPUUsage": CPU_USAGE}
    game["managers"] = {"GraphicsSettings": {"m_TierSettings_Tier1": tier, "m_TierSettings_Tier2": tier,
                                             "m_TierSettings_Tier3": tier}}
    game["meshes"] = game.get("meshes", []) + [{"name": "GI Quad", "primitive": "quad", "lightmapUVs": True}]
    game["materials"] = game.get("materials", []) + [
        {"name": name, "shader": "Orvex/Unlit GI", "lightmapFlags": flags,
         "colors": {"_Color": list(albedo) + [1], "_EmissionColor": list(emission) + [1]}}
        for name, albedo, emission, flags in MATERIALS]
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0]
    game["objects"] = game.get("objects", []) + [{
        "class": "LightProbes", "name": "GI Probes",
        "fields": {
            "m_Data": {
                # One cell over the four probes: weights 0..2 are the point's
                # coordinates (probe 3 at the origin); every face borders itself.
                "m_Tetrahedralization": {
                    "m_Tetrahedra": [{"indices[0]": 0, "indices[1]": 1, "indices[2]": 2, "indices[3]": 3,
                                      "neighbors[0]": 0, "neighbors[1]": 0, "neighbors[2]": 0,
                                      "neighbors[3]": 0, "matrix": identity}],
                    "m_HullRays": [[x - 0.25, y - 0.25, z - 0.25] for (x, y, z) in PROBES],
                },
                "m_ProbeSets": [{"m_Hash": hash_bytes(PROBE_SET), "m_Offset": 0, "m_Size": len(PROBES)}],
                "m_Positions": [list(p) for p in PROBES],
            },
            "m_BakedCoefficients": [[0] * 27 for _ in PROBES],
        },
    }]
    scene = game["scenes"][0]
    for n, name in enumerate(("GI Quad A", "GI Quad B")):
        scene["objects"].append({
            "name": name,
            "components": [
                {"class": "Transform", "fields": {"m_LocalPosition": [2 * n - 1, 0, 2]}},
                {"class": "MeshFilter", "fields": {"m_Mesh": "GI Quad"}},
                {"class": "MeshRenderer", "fields": {"m_Materials": [MATERIALS[n][0]],
                                                     "m_LightmapIndexDynamic": 0,
                                                     "m_LightmapTilingOffsetDynamic": [1, 1, 0, 0]}},
            ],
        })
    mapping = {
        "m_Renderers": [{"renderer": name + "#MeshRenderer", "dynamicLightmapSTInSystem": list(SYSTEM_ST[n]), "systemId": n,
                         "instanceHash": hash_bytes(SYSTEMS[n])}
                        for n, name in enumerate(("GI Quad A", "GI Quad B"))],
        "m_Systems": [{"rendererIndex": n, "rendererSize": 1, "atlasIndex": 0, "atlasOffsetX": x,
                       "atlasOffsetY": y, "inputSystemHash": hash_bytes(SYSTEMS[n]),
                       "radiositySystemHash": hash_bytes(SYSTEMS[n])}
                      for n, (x, y) in enumerate(OFFSETS)],
        "m_Probesets": [hash_bytes(PROBE_SET)],
        "m_SystemAtlases": [{"atlasSize": ATLAS_SIZE, "atlasHash": hash_bytes(ATLAS), "firstSystemId": 0}],
    }
    scene["managers"] = {
        "LightmapSettings": {
            "m_EnlightenSceneMapping": mapping,
            "m_LightProbes": "GI Probes",
            "m_GISettings": {"m_EnableRealtimeLightmaps": True, "m_EnableBakedLightmaps": False},
        },
        "RenderSettings": {"m_AmbientMode": 3, "m_AmbientSkyColor": [0.5, 0.5, 0.5, 1]},
    }
    return game


def system_files(n):
    return {
        "system": {
            "guid": SYSTEMS[n], "outputSize": [SYSTEM_SIZE, SYSTEM_SIZE], "platform": 1,
            "inputPoints": [[0, 0, 0, 0, 1, 0], [1, 0, 0, 0, 1, 0]], "clusters": 2,
            "regionMap": {"width": 2, "height": 2, "values": [1, 2, 1, 3]},
            "rgbx": {"width": 2, "height": 2, "texels": [10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0,
                                                         100, 110, 120, 0]},
            "visibilityBytes": 24,
        },
        "probeSet": {"guid": PROBE_SET, "positions": [[x, y, z, 1] for (x, y, z) in PROBES]},
    }


def write_gi_files(gi_data, data_folder, variant=None):
    """The GI files of both systems and the probe set under data_folder."""
    target = os.path.join(data_folder, GI_FOLDER)
    scratch = tempfile.mkdtemp(prefix="gi-game-files-")
    try:
        for n in range(len(SYSTEMS)):
            path = os.path.join(scratch, "system%d.json" % n)
            with open(path, "w") as f:
                json.dump(system_files(n), f)
            out = os.path.join(scratch, "out%d" % n)
            subprocess.run([gi_data, path, out], check=True, stdout=subprocess.DEVNULL)
            for sub in glob.glob(os.path.join(out, "??")):
                shutil.copytree(sub, os.path.join(target, os.path.basename(sub)), dirs_exist_ok=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if variant == "missing-rsc":
        os.remove(os.path.join(target, SYSTEMS[1][:2], SYSTEMS[1] + ".rsc.sse"))


def write_description(folder):
    path = os.path.join(folder, "gi_game.json")
    with open(path, "w") as f:
        json.dump(description(), f)
    return path


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write("usage: gi_game.py <gi-data> <folder> [missing-rsc]\n")
        return 2
    os.makedirs(argv[2], exist_ok=True)
    print(write_description(argv[2]))
    write_gi_files(argv[1], os.path.join(argv[2], "Sample_Data"), argv[3] if len(argv) == 4 else None)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
