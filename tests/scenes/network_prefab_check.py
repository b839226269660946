"""A game description with network prefabs (network/network_prefab.json)
built with type trees and read back with the independent reader
(serialized_dump.py):

  network_prefab_check.py <orvex-build-data> <serialized_dump.py> <description> <scratch folder>

Each prefab is a game object of the global assets with its transform first
and the description's components; a network view stores the description's
synchronisation mode (unreliable, 1, when not given), its observed
component (the prefab's own transform when it names the prefab) and view
id. The network manager's prefab map lists exactly the prefabs with a GUID,
ordered by the GUID's four words, each word read from the GUID's text eight
hexadecimal digits at a time, the lowest digit first, and pointing through
the global managers' externals at the prefab's game object.
"""

import json
import os
import re
import shutil
import subprocess
import sys

tool, dump, description_path, scratch = sys.argv[1:5]
failures = []


def fail(message):
    failures.append(message)


def read_fields(path, *pid):
    """{path id: (class, {field path: value text})} of a file's objects (or
    of the one object `pid`)."""
    out = subprocess.run([sys.executable, dump, "fields", path] + [str(p) for p in pid], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True)
    if out.returncode != 0:
        raise SystemExit("serialized_dump.py fields %s failed:\n%s" % (path, out.stdout))
    objects = {}
    current = None
    for line in out.stdout.splitlines():
        head = re.match(r"object (-?\d+) (\S+)", line)
        if head:
            current = objects.setdefault(int(head.group(1)), (head.group(2), {}))[1]
            continue
        field = re.match(r"\s+\d+ (\S+) .*? = (.*)$", line)
        if field and current is not None:
            current[field.group(1)] = field.group(2)
    return objects


def read_layout(path):
    """(path id of each class, externals) of a file."""
    out = subprocess.run([sys.executable, dump, "dump", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, check=True)
    lines = out.stdout.splitlines()
    ids = {}
    for line in lines:
        placed = re.match(r"\s+path-id (-?\d+) (\S+) ", line)
        if placed:
            ids.setdefault(placed.group(2), []).append(int(placed.group(1)))
    start = next(i for i, line in enumerate(lines) if line.startswith("externals "))
    count = int(lines[start].split()[1])
    return ids, [re.match(r'\s+"(.*)" type', line).group(1) for line in lines[start + 1:start + 1 + count]]


def guid_words(text):
    return [int(text[8 * i:8 * i + 8][::-1], 16) for i in range(4)]


shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
description = json.load(open(description_path))
game = os.path.join(scratch, "game")
built = subprocess.run([tool, "--type-trees", description_path, game], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, text=True)
if built.returncode != 0:
    raise SystemExit("the description did not build:\n" + built.stdout)
data = os.path.join(game, description["name"] + "_Data")
assets = read_fields(os.path.join(data, "globalgamemanagers.assets"))
ids, externals = read_layout(os.path.join(data, "globalgamemanagers"))
managers = {}
for pid in ids.get("NetworkManager", []):
    managers.update(read_fields(os.path.join(data, "globalgamemanagers"), pid))

prefab_ids = {}
for prefab in description["prefabs"]:
    name = prefab["name"]
    found = [pid for pid, (cls, f) in assets.items() if cls == "GameObject" and f.get("m_Name") == '"%s"' % name]
    if len(found) != 1:
        fail("%s: %d game objects of that name in the global assets" % (name, len(found)))
        continue
    pid = found[0]
    prefab_ids[name] = pid
    fields = assets[pid][1]
    given = [c["class"] for c in prefab.get("components", []) if c["class"] != "Transform"]
    count = int(fields["m_Component"].split("=")[1])
    components = [int(fields["m_Component[%d].component.m_PathID" % i]) for i in range(count)]
    classes = [assets[c][0] for c in components]
    if classes != ["Transform"] + given:
        fail("%s: components %s, not %s" % (name, classes, ["Transform"] + given))
        continue
    if fields.get("m_Layer") != str(prefab.get("layer", 0)):
        fail("%s: layer %s, not %s" % (name, fields.get("m_Layer"), prefab.get("layer", 0)))
    others = iter(components[1:])
    for c in prefab.get("components", []):
        component = components[0] if c["class"] == "Transform" else next(others)
        stored = assets[component][1]
        if stored.get("m_GameObject.m_PathID") != str(pid):
            fail("%s: the %s does not name its game object" % (name, c["class"]))
        values = c.get("fields", {})
        if c["class"] == "Transform":
            for axis, value in zip("xyz", values.get("m_LocalPosition", [0, 0, 0])):
                if float(stored["m_LocalPosition." + axis]) != float(value):
                    fail("%s: position %s is %s, not %s" % (name, axis, stored["m_LocalPosition." + axis], value))
        if c["class"] == "NetworkView":
            mode = values.get("m_StateSynchronization", 1)
            if stored.get("m_StateSynchronization") != str(mode):
                fail("%s: synchronisation %s, not %s" % (name, stored.get("m_StateSynchronization"), mode))
            observed = values.get("m_Observed")
            want = ("0", str(components[0])) if observed == name else ("0", "0")
            got = (stored.get("m_Observed.m_FileID"), stored.get("m_Observed.m_PathID"))
            if got != want:
                fail("%s: observed %s, not %s" % (name, got, want))
            view = values.get("m_ViewID", {})
            for key in ("m_ID", "m_Type"):
                if stored.get("m_ViewID." + key) != str(view.get(key, 0)):
                    fail("%s: view id %s %s, not %s" % (name, key, stored.get("m_ViewID." + key), view.get(key, 0)))

network = [f for cls, f in managers.values() if cls == "NetworkManager"]
if len(network) != 1:
    fail("%d network managers in the global managers" % len(network))
else:
    fields = network[0]
    listed = sorted((guid_words(p["guid"]), p["name"]) for p in description["prefabs"] if "guid" in p)
    count = int(fields["m_AssetToPrefab"].split("=")[1])
    if count != len(listed):
        fail("the prefab map has %d entries, not %d" % (count, len(listed)))
    assets_file = externals.index("globalgamemanagers.assets") + 1 if "globalgamemanagers.assets" in externals else -1
    for i, (words, name) in enumerate(listed[:count]):
        entry = "m_AssetToPrefab[%d]." % i
        stored = [int(fields[entry + "first.data[%d]" % w]) for w in range(4)]
        if stored != words:
            fail("entry %d: GUID words %s, not %s (%s)" % (i, stored, words, name))
        target = (fields[entry + "second.m_FileID"], fields[entry + "second.m_PathID"])
        if target != (str(assets_file), str(prefab_ids.get(name))):
            fail("entry %d: points at %s, not %s's game object %s" % (i, target, name,
                                                                      (assets_file, prefab_ids.get(name))))

if failures:
    print("\n".join(failures))
    sys.exit(1)
shutil.rmtree(scratch, ignore_errors=True)
print("%d prefabs stored with their network views, %d listed in the network manager's prefab map" %
      (len(prefab_ids), len([p for p in description["prefabs"] if "guid" in p])))
