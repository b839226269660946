#!/usr/bin/env python3
"""Checks the transport's foundations from outside.

Runs the probe, finds its port under its pid in `ss -uanp` and its threads
"ORNET", "ornetworker 0" and "ornetworker 1" in /proc, then sends a connect
request in each layout and a ping, each built here with struct.pack from the
datagram tables (the CRC from zlib.crc32 over the handshake fields in their
order), and compares what the probe read, byte order included.
"""
import os
import re
import socket
import struct
import subprocess
import sys
import zlib


def fail(text):
    print("transport_foundation_check: " + text)
    sys.exit(1)


def config_crc():
    # An Unreliable and a Reliable channel, every other field its default.
    channels = bytes([0, 3])
    timeouts = (1200, 2000, 2000, 500, 100, 5000, 5000, 20)
    acks_type = 1  # a reliable channel turns 0 into 1
    data = channels + struct.pack(">HH", 1500, 500) + struct.pack(">8I", *timeouts)
    data += bytes([acks_type, 1 if acks_type == 2 else 0, 0])
    return zlib.crc32(data) & 0xFFFFFFFF


def read_line(probe):
    line = probe.stdout.readline()
    if not line:
        fail("the probe ended early")
    return line.strip()


def main():
    probe = subprocess.Popen([sys.argv[1]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        icmp = read_line(probe)
        if not re.fullmatch(r"icmp (time \d+|skip .+)", icmp):
            fail("unexpected ping line: " + icmp)
        print(icmp)
        match = re.fullmatch(r"port (\d+) family (\w+)", read_line(probe))
        if not match:
            fail("no port line")
        port = int(match.group(1))
        if match.group(2) != "ipv6":
            fail("the socket is not dual-stack")

        sockets = subprocess.run(["ss", "-uanp"], capture_output=True, text=True).stdout
        if not any(":%d " % port in row and "pid=%d," % probe.pid in row for row in sockets.splitlines()):
            fail("port %d is not listed under pid %d" % (port, probe.pid))

        names = set()
        for task in os.listdir("/proc/%d/task" % probe.pid):
            with open("/proc/%d/task/%s/comm" % (probe.pid, task)) as comm:
                names.add(comm.read().strip())
        for name in ("ORNET", "ornetworker 0", "ornetworker 1"):
            if name not in names:
                fail("no thread named %r among %s" % (name, sorted(names)))

        crc = config_crc()
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sender.bind(("127.0.0.1", 0))
        target = ("127.0.0.1", port)
        header = lambda kind, packet: struct.pack(">BBBHHHH", 0, 0, kind, packet, 0x1235, 2, 0)
        # Layout B: the version little-endian, the CRC big-endian; layout A the other way round.
        sender.sendto(header(1, 7) + struct.pack("<I", 0x20001) + struct.pack(">I", crc), target)
        expect = "connect type 1 packet 7 session 1235 sender 2 receiver 0 layout B crc %08x match 1 worker 1" % crc
        if read_line(probe) != expect:
            fail("layout B connect request read wrongly")
        sender.sendto(header(1, 8) + struct.pack(">I", 0x10001) + struct.pack("<I", crc), target)
        expect = "connect type 1 packet 8 session 1235 sender 2 receiver 0 layout A crc %08x match 1 worker 1" % crc
        if read_line(probe) != expect:
            fail("layout A connect request read wrongly")
        ping = struct.pack(">BBBHHHH", 0, 0, 4, 9, 0x1235, 2, 5) + struct.pack(">III", 4096, 3840, 10)
        ping += struct.pack("<BBH", 3, 7, 0x4321)
        sender.sendto(ping, target)
        expect = ("ping packet 9 session 1235 sent 4096 echoed 3840 delay 10 overflow 3 loss 7 "
                  "receiver-session 4321")
        if read_line(probe) != expect:
            fail("ping read wrongly")
        # A ping of another length: its warning on the plain console, then refused.
        sender.sendto(ping[:26], target)
        if read_line(probe) != "Warning: malformed ping received":
            fail("a short ping gave no warning")
        if read_line(probe) != "refused 26 bytes":
            fail("a short ping was not refused")
    finally:
        probe.stdin.close()
        probe.wait(timeout=30)
    if probe.returncode != 0:
        fail("the probe exited with %d" % probe.returncode)
    print("transport_foundation_check: ok")


if __name__ == "__main__":
    main()
