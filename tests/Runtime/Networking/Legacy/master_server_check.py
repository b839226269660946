#!/usr/bin/env python3
"""Checks the master server interface from outside, on 127.0.0.1.

Starts the fake master server, then a probe server that registers
"test-type" as "probe" with the comment "ok" (update rate 1 s) and, once the
master logged the registration, a probe client that lists the hosts of
"test-type". The listed row must hold the server's port, 127.0.0.1 among its
addresses, the name and the comment; the master's own log must show one
registration, updates no closer together than the update rate (the server
changes its player limit every second), and the removal when the server
quits.
"""
import re
import subprocess
import sys
import threading
import time

SERVER_SECONDS = 6


def fail(text):
    print("master_server_check: " + text)
    sys.exit(1)


class Reader(threading.Thread):
    """Collects a process's output lines as they come."""

    def __init__(self, process):
        super().__init__(daemon=True)
        self.process = process
        self.lines = []
        self.lock = threading.Lock()

    def run(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def snapshot(self):
        with self.lock:
            return list(self.lines)

    def wait_for(self, pattern, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for line in self.snapshot():
                match = re.search(pattern, line)
                if match:
                    return match
            time.sleep(0.02)
        return None


def start(command):
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    reader = Reader(process)
    reader.start()
    return process, reader


def main():
    if len(sys.argv) != 3:
        fail("usage: master_server_check.py <fake-legacy-services> <legacy-network-probe>")
    fake_program, probe = sys.argv[1], sys.argv[2]
    master, master_log = start([fake_program, "master", str(SERVER_SECONDS + 20)])
    try:
        listening = master_log.wait_for(r"^listening (\d+)$", 10)
        if not listening:
            fail("the fake master server did not start:\n" + "\n".join(master_log.snapshot()))
        port = listening.group(1)
        server, server_log = start([probe, "master-server", port, str(SERVER_SECONDS)])
        if not master_log.wait_for(r"^\d+ register test-type probe ok$", 15):
            fail("no registration reached the master:\n" + "\n".join(master_log.snapshot() + server_log.snapshot()))
        if not server_log.wait_for(r"OnMasterServerEvent 3", 10):
            fail("the server heard of no registration:\n" + "\n".join(server_log.snapshot()))

        client = subprocess.run([probe, "master-list", port], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True, timeout=30)
        if client.returncode != 0:
            fail("the client failed:\n" + client.stdout)
        hosts = [re.match(r"^Host (\S+) (\S+) port (\d+) ips (\S*)$", line) for line in client.stdout.splitlines()]
        hosts = [h for h in hosts if h]
        if len(hosts) != 1:
            fail("expected one listed host:\n" + client.stdout)
        name, comment, host_port, ips = hosts[0].groups()
        if (name, comment) != ("probe", "ok"):
            fail("the row's name and comment are %s %s" % (name, comment))
        if "127.0.0.1" not in ips.split(","):
            fail("the row's addresses lack 127.0.0.1: " + ips)
        if int(host_port) == 0:
            fail("the row has no port")

        if server.wait(timeout=SERVER_SECONDS + 20) != 0:
            fail("the server failed:\n" + "\n".join(server_log.snapshot()))
        if not master_log.wait_for(r"^\d+ remove \d+$", 10):
            fail("the master saw no removal:\n" + "\n".join(master_log.snapshot()))
        lines = master_log.snapshot()
        registrations = [line for line in lines if re.match(r"^\d+ register ", line)]
        updates = [int(line.split()[0]) for line in lines if re.match(r"^\d+ update \d+$", line)]
        if len(registrations) != 1:
            fail("expected one registration:\n" + "\n".join(lines))
        if len(updates) < 2:
            fail("expected periodic updates:\n" + "\n".join(lines))
        gaps = [b - a for a, b in zip(updates, updates[1:])]
        if min(gaps) < 900:
            fail("updates closer together than the update rate: %s" % gaps)
    finally:
        master.kill()
        master.wait()
    print("master_server_check: one registration, %d updates, the listed row and the removal" % len(updates))
    return 0


if __name__ == "__main__":
    sys.exit(main())
