#!/usr/bin/env python3
"""A game script serves the legacy networking, seen from outside: the sample
laid out with legacy_network_scene.json (the cube's network view observes
LegacyNetworkCheck.Server, the network manager at debug level 2 and send
rate 15) plays in batch mode as a server on a free port of 127.0.0.1; once it
printed "OnServerInitialized", the legacy networking probe joins as a client
whose one view has the cube's scene id. Wanted: the probe is player 1 and
gets the buffered call's arguments exactly; the counters its states bring
rise one by one up to the game's last printed value; the game printed one
connection, player 1 at 127.0.0.1 with the port the probe reported as its
own, the unassigned view id's text, two equal ping numbers and a public
address answer equal to the one computed here from the machine's IPv4
addresses (the last listed one decides; 127.0.0.1 skipped).

  legacy_network_game_check.py <game-script arguments> --probe <legacy-network-probe>
"""

import ipaddress
import os
import re
import subprocess
import sys
import threading
import time

import game_script

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Runtime", "Networking",
                                "Legacy"))
from legacy_network_check import free_port, start  # noqa: E402

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "legacy_network_scene.json")
SCENE_VIEW_ID = "1"
CALL = "Report 42 hello 1 2 3 from 0"


def is_private(text):
    value = int(ipaddress.IPv4Address(text))

    def at(dotted):
        return int(ipaddress.IPv4Address(dotted))
    return (at("10.0.0.1") <= value <= at("10.255.255.254") or at("169.254.0.0") < value < at("169.254.255.255") or
            at("172.16.0.0") < value < at("172.31.255.255") or at("192.168.0.0") < value < at("192.168.255.255") or
            text == "127.0.0.1")


def expected_public():
    """From `ip -4 -o addr`: the IPv4 addresses in interface order, 127.0.0.1
    skipped, at most ten; the last one decides, none gives false."""
    listed = subprocess.run(["ip", "-4", "-o", "addr"], stdout=subprocess.PIPE, text=True, check=True).stdout
    addresses = [a for a in re.findall(r"\binet (\d+\.\d+\.\d+\.\d+)/", listed) if a != "127.0.0.1"][:10]
    return bool(addresses) and not is_private(addresses[-1])


def main():
    args = game_script.arguments("A game script serving the legacy networking", extra=("probe",))
    port = free_port()
    env = dict(os.environ, ORVEX_LEGACY_NETWORK_PORT=str(port))
    probe = {}

    def join_when_served(folder):
        log_path = os.path.join(folder, "player.log")

        def watch():
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                if os.path.exists(log_path) and "OnServerInitialized" in open(log_path, errors="replace").read():
                    probe["process"], probe["log"] = start([args.probe, "scene", str(port), SCENE_VIEW_ID, "20000"])
                    return
                time.sleep(0.05)
        threading.Thread(target=watch, daemon=True).start()

    status, log = game_script.play(args, env=env, scene=SCENE, prepare=join_when_served, timeout=120)
    failures = []
    if "process" not in probe:
        print(log[-4000:])
        print("FAIL: the game never printed OnServerInitialized")
        return 1
    try:
        probe["process"].wait(timeout=30)
    except subprocess.TimeoutExpired:
        probe["process"].kill()
        failures.append("the probe did not end after the game left")
    probe_log = probe["log"].text()

    if status != 0:
        failures.append("the game ended with %d" % status)
    joined = re.search(r"^Player ID (\d+), local port (\d+)$", probe_log, re.M)
    if not joined or joined.group(1) != "1":
        failures.append("the probe was not player 1")
    calls = [line for line in probe_log.splitlines() if line.startswith("Report ")]
    if calls != [CALL]:
        failures.append("the probe's calls were %r, expected one %r" % (calls, CALL))
    counters = [int(value) for value in re.findall(r"^Counter (-?\d+)$", probe_log, re.M)]
    last = re.search(r"^last counter (\d+)$", log, re.M)
    if not counters or counters != list(range(counters[0], counters[0] + len(counters))):
        failures.append("the counters did not rise one by one: %r" % counters[:40])
    if not last or not counters or counters[-1] != int(last.group(1)):
        failures.append("the last counter %s is not the game's last %s" %
                        (counters[-1] if counters else None, last.group(1) if last else None))

    def printed(pattern):
        found = re.search(pattern, log, re.M)
        return found.groups() if found else None
    if printed(r"^connections (\d+)$") != ("1",):
        failures.append("the game did not print one connection")
    connected = printed(r"^OnPlayerConnected (\d+) (\S+) (\d+)$")
    if not joined or connected != ("1", "127.0.0.1", joined.group(2)):
        failures.append("the game saw the player as %r, the probe reported port %s" %
                        (connected, joined.group(2) if joined else None))
    if printed(r"^(unassigned AllocatedID: 0)$") is None:
        failures.append("the unassigned view id's text was not printed")
    pings = printed(r"^pings (-?\d+) (-?\d+)$")
    if not pings or pings[0] != pings[1]:
        failures.append("the two ping numbers differ: %r" % (pings,))
    public = printed(r"^public (True|False)$")
    if public != (str(expected_public()),):
        failures.append("HavePublicAddress answered %r, expected %s" % (public, expected_public()))
    if failures:
        print(log[-4000:])
        print(probe_log[-4000:])
        print("\n".join("FAIL: " + failure for failure in failures))
        return 1
    print("legacy network game check passed: %d counters up to %d, the call and the connection as sent" %
          (len(counters), counters[-1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
