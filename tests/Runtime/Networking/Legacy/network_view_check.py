#!/usr/bin/env python3
"""Checks network views, instantiation and a buffered call from outside.

On 127.0.0.1: the probe as a server, then a first client (the mover) that
network-instantiates the listed prefab, moves it along a path for 60 frames
and sends a buffered call with an int, a string and a Vector3; only then a
second client (the watcher) joins. The watcher must get the instantiation
and then the call, both after its "Set player ID" line, with the same
arguments, and the server's and the watcher's clone must end where the
mover's is, within 0.00001 per axis. Given "--build" with the data-folder
builder, a description (mover.json) and a scratch folder, the description is
built into a data folder there and every peer runs with the prefab loaded
from it: each logs the prefab's name and the GUID the description gives it,
and the clone's children with views, which must be the description's, at
their places and with the same view ids on every peer. Given the engine
assembly before "--build" (with mover-scripted.json, whose scripts the
builder compiles into the data folder), every peer runs with the scripting
runtime and the data folder's scripts: the script on the prefab prints the
call and the instantiation, and a second view of the prefab synchronises a
counter script's state, which must rise on the receivers to the mover's
last value.

  network_view_check.py <probe>
  network_view_check.py <probe> [<engine dll>] --build <orvex-build-data> <description> <scratch folder>
"""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from legacy_network_check import free_port, start  # noqa: E402

CALL = "Report 42 hello 1 2 3 from "


def fail(text):
    print("network_view_check: " + text)
    sys.exit(1)


def final_position(name, text):
    for line in text.splitlines():
        if line.startswith("Final position "):
            return [float(value) for value in line.split()[2:5]]
    fail("the %s logged no final position:\n%s" % (name, text))
    return None


def check_counters(mover, receivers):
    """The counter script's state: the mover's sends count up one by one, and
    every receiver's values never fall and end at the mover's last one."""
    print("network_view_check: counters checked")
    sent = [int(v) for v in re.findall(r"^Counter sent (\d+)$", mover, re.M)]
    if not sent or sent != list(range(1, len(sent) + 1)):
        fail("the mover's counter sends are %r" % sent)
    for name, text in receivers.items():
        got = [int(v) for v in re.findall(r"^Counter (\d+)$", text, re.M)]
        if not got or any(b < a for a, b in zip(got, got[1:])) or got[-1] != sent[-1]:
            fail("the %s's counters %r do not rise to the mover's last %d" % (name, got, sent[-1]))


def described_children(prefab):
    """The prefab's descendants with a view, depth first: name and local position."""
    out = []
    for child in prefab.get("children", []):
        if any(c["class"] == "NetworkView" for c in child["components"]):
            position = [0.0, 0.0, 0.0]
            for c in child["components"]:
                if c["class"] == "Transform":
                    position = [float(v) for v in c.get("fields", {}).get("m_LocalPosition", position)]
            out.append((child["name"], position))
        out += described_children(child)
    return out


def check_children(prefab, logs):
    """Every peer's clone has the description's children with views, in
    hierarchy order, at their described places and with the same view ids."""
    expected = described_children(prefab)
    ids = None
    for name, text in logs.items():
        got = re.findall(r"^Clone child (\S+) at (\S+) (\S+) (\S+) view (.*)$", text, re.M)
        if [g[0] for g in got] != [e[0] for e in expected]:
            fail("the %s's clone has the children %r, the description %r" % (name, got, expected))
        for (child, x, y, z, _), (_, position) in zip(got, expected):
            if any(abs(float(a) - b) > 0.00001 for a, b in zip((x, y, z), position)):
                fail("the %s's clone child %s is at %s %s %s, not %s" % (name, child, x, y, z, position))
        views = [g[4] for g in got]
        if ids is None:
            ids = views
        elif views != ids:
            fail("the %s's clone children have the view ids %r, another peer's %r" % (name, views, ids))
    print("network_view_check: the clones' children %r" % expected)


def main():
    probe = sys.argv[1]
    # With the engine assembly, the peers run the data folder's scripts.
    arguments = sys.argv[2:]
    engine = []
    if arguments[:1] not in ([], ["--build"]):
        engine = [arguments.pop(0)]
    scripts = []
    loaded = None
    if arguments[:1] == ["--build"]:
        builder, description, scratch = arguments[1:4]
        shutil.rmtree(scratch, ignore_errors=True)
        built = subprocess.run([builder, description, scratch], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               text=True)
        if built.returncode != 0:
            fail("the description did not build:\n" + built.stdout)
        game = json.load(open(description))
        prefab = game["prefabs"][0]
        loaded = "Loaded prefab %s %s" % (prefab["name"], prefab["guid"].lower())
        scripts = engine + ["--data", os.path.join(os.path.abspath(scratch), game["name"] + "_Data")]
    port = str(free_port())

    def peer(role, hold):
        return start([probe, "views", port, role, hold] + scripts)

    server, server_log = peer("server", "30000")
    processes = [server]
    try:
        if not server_log.wait_for("Running as server. Player ID is 0.", 10):
            fail("the server did not start:\n" + server_log.text())
        mover, mover_log = peer("mover", "8000")
        processes.append(mover)
        if not mover_log.wait_for("Sent Report", 20):
            fail("the mover sent no call:\n" + mover_log.text())
        if not server_log.wait_for(CALL + "1", 10):
            fail("the call did not reach the server:\n" + server_log.text())
        watcher, watcher_log = peer("watcher", "2000")
        processes.append(watcher)
        for process in processes:
            process.wait(timeout=40)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
    for process, name, log in ((server, "server", server_log), (mover, "mover", mover_log),
                               (watcher, "watcher", watcher_log)):
        if process.returncode != 0:
            fail("the %s ended with %d:\n%s" % (name, process.returncode, log.text()[-20000:]))

    if loaded is not None:
        for name, log in (("server", server_log), ("mover", mover_log), ("watcher", watcher_log)):
            if loaded not in log.text().splitlines():
                fail("the %s did not log %r:\n%s" % (name, loaded, log.text()[-20000:]))
        check_children(game["prefabs"][0], {"server": server_log.text(), "mover": mover_log.text(),
                                            "watcher": watcher_log.text()})

    lines = watcher_log.text().splitlines()

    def index_of(text):
        for number, line in enumerate(lines):
            if text in line:
                return number
        fail("the watcher did not log %r:\n%s" % (text, "\n".join(lines)))
    joined = index_of("Set player ID to 2")
    instantiated = index_of("Instantiated Mover(Clone) from 0")
    called = index_of(CALL + "0")
    if not joined < instantiated < called:
        fail("the watcher's buffered calls are out of order:\n" + "\n".join(lines))
    if sum(CALL in line for line in lines) != 1:
        fail("the watcher ran the call more than once:\n" + "\n".join(lines))

    expected = final_position("mover", mover_log.text())
    for name, log in (("server", server_log), ("watcher", watcher_log)):
        got = final_position(name, log.text())
        if any(abs(a - b) > 0.00001 for a, b in zip(got, expected)):
            fail("the %s's clone is at %s, the mover's at %s" % (name, got, expected))
    if engine:
        check_counters(mover_log.text(), {"server": server_log.text(), "watcher": watcher_log.text()})
    print("network_view_check: the late joiner got the instantiation and the call, every clone at %s" % expected)


if __name__ == "__main__":
    main()
