#!/usr/bin/env python3
"""Checks the legacy networking from outside, on 127.0.0.1.

Starts the probe as a server for 4 connections at debug level 2, then a
first client and, only after the first logged its player id, a second one.
The server must log that it runs as server and one batch allocation per
client, the clients their ids 1 and 2, and, after the first client's
scripted disconnect, the server the departure of player 1.
"""
import socket
import subprocess
import sys
import threading
import time


def fail(text):
    print("legacy_network_check: " + text)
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

    def text(self):
        with self.lock:
            return "\n".join(self.lines)

    def wait_for(self, text, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if text in self.text():
                return True
            time.sleep(0.02)
        return False


def free_port():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def start(arguments):
    process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    reader = Reader(process)
    reader.start()
    return process, reader


def main():
    probe = sys.argv[1]
    port = str(free_port())
    server, server_log = start([probe, "server", port, "4", "2", "30"])
    processes = [server]
    try:
        if not server_log.wait_for("Running as server. Player ID is 0.", 10):
            fail("the server did not start:\n" + server_log.text())
        first, first_log = start([probe, "client", port, "2", "1500"])
        processes.append(first)
        if not first_log.wait_for("Set player ID to 1", 10):
            fail("the first client got no id:\n" + first_log.text())
        second, second_log = start([probe, "client", port, "2", "3000"])
        processes.append(second)
        if not second_log.wait_for("Set player ID to 2", 10):
            fail("the second client got no id:\n" + second_log.text())
        if not server_log.wait_for("OnPlayerDisconnected 1", 15):
            fail("the server did not see player 1 leave:\n" + server_log.text())
        for process in processes:
            process.wait(timeout=20)
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
    text = server_log.text()
    for player in (1, 2):
        line = "Allocated 2 batches of size 50 for player %d" % player
        if text.count(line) != 1:
            fail("the server logged %r %d times:\n%s" % (line, text.count(line), text))
    for process, name in ((server, "server"), (first, "first client"), (second, "second client")):
        if process.returncode != 0:
            fail("the %s ended with %d" % (name, process.returncode))
    print("legacy_network_check: a server, two clients, ids 1 and 2, player 1 left")


if __name__ == "__main__":
    main()
