#!/usr/bin/env python3
"""Checks the transport from outside, through a lossy link.

Starts the probe as a server, a UDP forwarder of its own on 127.0.0.1 between
the two peers (it drops 10 % of the datagrams, duplicates 5 % and holds 5 %
back by 20 ms, both ways; fixed seed) and the probe as a client that talks to
the forwarder. The reliable channels' counts and SHA-256 digests of what the
server delivered must equal what the client sent, the unreliable sequenced
channel may lose messages but never more than were sent, and the forwarder's
own counts show that drops and duplicates happened.
"""
import random
import re
import select
import socket
import subprocess
import sys
import threading
import time


def fail(text):
    print("ornet_probe_check: " + text)
    sys.exit(1)


class Forwarder(threading.Thread):
    def __init__(self, server_port):
        super().__init__(daemon=True)
        self.server = ("127.0.0.1", server_port)
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", 0))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.client = None
        self.random = random.Random(1234)
        self.held = []
        self.counts = {"passed": 0, "dropped": 0, "duplicated": 0, "held": 0}
        self.stop = False

    def port(self):
        return self.front.getsockname()[1]

    def forward(self, sock, data, to):
        roll = self.random.random()
        if roll < 0.10:
            self.counts["dropped"] += 1
            return
        if roll < 0.15:
            self.counts["held"] += 1
            self.held.append((time.monotonic() + 0.020, sock, data, to))
            return
        sock.sendto(data, to)
        self.counts["passed"] += 1
        if roll < 0.20:
            self.counts["duplicated"] += 1
            sock.sendto(data, to)

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.front, self.back], [], [], 0.005)
            for sock in ready:
                data, source = sock.recvfrom(70000)
                if sock is self.front:
                    self.client = source
                    self.forward(self.back, data, self.server)
                elif self.client is not None:
                    self.forward(self.front, data, self.client)
            now = time.monotonic()
            due = [entry for entry in self.held if entry[0] <= now]
            self.held = [entry for entry in self.held if entry[0] > now]
            for _, sock, data, to in due:
                sock.sendto(data, to)


def channel_lines(text, who):
    lines = {}
    for match in re.finditer(r"channel (\d) count (\d+) sha256 ([0-9a-f]{64})", text):
        lines[int(match.group(1))] = (int(match.group(2)), match.group(3))
    if sorted(lines) != [0, 1, 2]:
        fail(who + " printed no channel lines: " + text)
    return lines


def main():
    probe = sys.argv[1]
    server = subprocess.Popen([probe, "server"], stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline().strip()
    match = re.match(r"port (\d+)$", line)
    if not match:
        server.kill()
        fail("the server printed no port: " + line)
    forwarder = Forwarder(int(match.group(1)))
    forwarder.start()
    client = subprocess.run([probe, "client", str(forwarder.port())], stdout=subprocess.PIPE, text=True,
                            timeout=240)
    try:
        server_out, _ = server.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        server.kill()
        fail("the server did not end")
    forwarder.stop = True
    if client.returncode != 0 or server.returncode != 0:
        fail("probe failed: client %d server %d\n%s" % (client.returncode, server.returncode, client.stdout))
    sent = channel_lines(client.stdout, "client")
    delivered = channel_lines(server_out, "server")
    for channel in (0, 1):
        if sent[channel] != delivered[channel]:
            fail("channel %d: sent %s, delivered %s" % (channel, sent[channel], delivered[channel]))
    if sent[0][0] != 1000:
        fail("the client sent %d reliable messages" % sent[0][0])
    if delivered[2][0] > sent[2][0]:
        fail("more unreliable sequenced messages delivered than sent")
    counts = forwarder.counts
    if counts["dropped"] == 0 or counts["duplicated"] == 0 or counts["held"] == 0:
        fail("the forwarder changed nothing: %s" % counts)
    print("ornet_probe_check: ok, forwarder %s, unreliable sequenced %d of %d" %
          (counts, delivered[2][0], sent[2][0]))


main()
