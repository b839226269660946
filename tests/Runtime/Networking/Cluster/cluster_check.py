#!/usr/bin/env python3
"""Two players of the sample in frame lock-step on 127.0.0.1: the sample is
laid out twice with ClusterCheck.cs on the cube and a cluster input "axis"
on the analog device "Stick" of the device kit's test server, whose axis
moves every few milliseconds. The master runs with "-server 1
127.0.0.1:<port>", the slave with "-client 0 127.0.0.1:<port> 127.0.0.1:0"
(time-outs well above the defaults). Both logs must hold the same 120 frame
lines in the same order (the slave's time, random values and axis come only
from the master), the axis must move, and the slave's log holds the
renderer's argument list line."""

import os
import re
import shutil
import socket
import subprocess
import sys
import time

import game_script

LINE = re.compile(r"^cluster frame \d+ time \S+ random \S+ axis (\S+)$", re.M)
TIMEOUT_MS = "20000"


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    args = game_script.arguments("cluster lock-step check", extra=("vrpn-server",))
    server = subprocess.Popen([os.path.abspath(args.vrpn_server), "Stick", "5"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    folders = []
    players = []
    try:
        first = server.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            sys.exit("the device server did not start")
        device_server = "127.0.0.1:" + first[1]
        port = free_udp_port()
        roles = {
            "master": ["-server", "1", "127.0.0.1:%d" % port, "-", TIMEOUT_MS],
            "slave": ["-client", "0", "127.0.0.1:%d" % port, "127.0.0.1:0", TIMEOUT_MS],
        }
        logs = {}
        for role, options in roles.items():
            folder = game_script.scratch_folder("cluster-%s-" % role)
            folders.append(folder)
            player = game_script.lay_out(args, folder, sample_options=("--cluster", device_server))
            log = open(os.path.join(folder, "player.log"), "w")
            logs[role] = log.name
            players.append((role, log, subprocess.Popen(
                [player, "-batchmode", "-nographics", "-logfile", "-", *options], cwd=folder, stdout=log,
                stderr=subprocess.STDOUT)))
        deadline = time.monotonic() + 240
        for role, log, process in players:
            while process.poll() is None and time.monotonic() < deadline:
                time.sleep(0.05)
            if process.poll() is None:
                process.kill()
            process.wait()
            log.close()
        texts = {role: open(path, errors="replace").read() for role, path in logs.items()}
        failures = []
        lines = {role: [m.group(0) for m in LINE.finditer(text)] for role, text in texts.items()}
        for role in roles:
            if len(lines[role]) != 120:
                failures.append("%s: %d frame lines, not 120" % (role, len(lines[role])))
        if lines["master"] != lines["slave"]:
            for index, (a, b) in enumerate(zip(lines["master"], lines["slave"])):
                if a != b:
                    failures.append("frame line %d differs: master %r, slave %r" % (index, a, b))
                    break
            else:
                failures.append("the frame lines differ in number")
        axes = {LINE.match(line).group(1) for line in lines["master"]}
        if len(axes) < 3:
            failures.append("the axis did not move: %s" % sorted(axes))
        if "Cluster Renderer Log : ARG list" not in texts["slave"]:
            failures.append("the slave's log has no argument list line")
        for role, _, process in players:
            if process.returncode != 0:
                failures.append("%s exited with %d" % (role, process.returncode))
        if failures:
            for role, text in texts.items():
                print("---- %s log (end)\n%s" % (role, text[-4000:]))
            print("\n".join(failures))
            return 1
        print("cluster check: 120 frames alike on master and slave, %d axis values" % len(axes))
        return 0
    finally:
        for _, log, process in players:
            if process.poll() is None:
                process.kill()
        server.stdin.close()
        server.wait()
        for folder in folders:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
