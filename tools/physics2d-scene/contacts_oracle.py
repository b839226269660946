#!/usr/bin/env python3
"""Derives the begin and end events of a contacts scene from closed forms
and compares them with the begin and end lines of physics2d-scene's log.

Usage: contacts_oracle.py <scene> <log>

Circles and axis-aligned boxes (skin 0.01) only. At each step a pair of
fixtures on two bodies touches when the filters allow it and their shapes
are within their summed radii (sensors: when they overlap); a pair that
touched and no longer does ends, one that did not and now does begins.
Deactivating a body or changing its type ends its touching pairs at once.
"""
import math
import sys

BOX_SKIN = 0.01


class Fixture:
    def __init__(self, name, body, kind, size, sensor, flt):
        self.name, self.body, self.kind, self.size = name, body, kind, size
        self.sensor, self.filter = sensor, flt


def read_filter(words):
    return (int(words[0]), int(words[1]), int(words[2]))


def filters_allow(a, b):
    ca, ma, ga = a.filter
    cb, mb, gb = b.filter
    if ga == gb and ga != 0:
        return ga > 0
    return (ma & cb) != 0 and (ca & mb) != 0


def rect(f, bodies):
    x, y = bodies[f.body]["pos"]
    hx, hy = f.size
    return (x - hx, y - hy, x + hx, y + hy)


def point_rect_distance(px, py, r):
    dx = max(r[0] - px, 0.0, px - r[2])
    dy = max(r[1] - py, 0.0, py - r[3])
    return math.hypot(dx, dy)


def touching(a, b, bodies):
    """Whether two fixtures touch: within the summed radii, or for sensors
    overlapping."""
    if a.kind == "box" and b.kind == "circle":
        a, b = b, a
    sensor = a.sensor or b.sensor
    if a.kind == "circle" and b.kind == "circle":
        (ax, ay), (bx, by) = bodies[a.body]["pos"], bodies[b.body]["pos"]
        d, reach = math.hypot(bx - ax, by - ay), a.size + b.size
    elif a.kind == "circle":
        px, py = bodies[a.body]["pos"]
        d, reach = point_rect_distance(px, py, rect(b, bodies)), a.size + BOX_SKIN
    else:
        ra, rb = rect(a, bodies), rect(b, bodies)
        gx = max(rb[0] - ra[2], ra[0] - rb[2])
        gy = max(rb[1] - ra[3], ra[1] - rb[3])
        reach = 2 * BOX_SKIN
        if sensor:
            d = math.hypot(max(gx, 0.0), max(gy, 0.0))
        else:
            # The separating-axis rule of the polygon routine.
            d = max(gx, gy)
    return d < reach if sensor else d <= reach


def pair_key(a, b):
    return tuple(sorted((a.name, b.name)))


def touching_pairs(fixtures, bodies):
    result = set()
    for i, a in enumerate(fixtures):
        for b in fixtures[i + 1:]:
            ba, bb = bodies[a.body], bodies[b.body]
            if a.body == b.body or not ba["active"] or not bb["active"]:
                continue
            if ba["type"] == "static" and bb["type"] == "static":
                continue
            if filters_allow(a, b) and touching(a, b, bodies):
                result.add(pair_key(a, b))
    return result


def oracle_events(path):
    bodies, fixtures, events = {}, [], []
    current, frame = set(), 1

    def end_pairs_of(body):
        for pair in sorted(current):
            if any(next(f for f in fixtures if f.name == n).body == body for n in pair):
                events.append((frame, "end", pair))
                current.discard(pair)

    for raw in open(path):
        words = raw.split("#")[0].split()
        if not words:
            continue
        op = words[0]
        if op == "body":
            bodies[words[1]] = {"type": words[2], "pos": (float(words[3]), float(words[4])),
                                "active": "inactive" not in words[5:]}
        elif op == "fixture":
            name, body, kind = words[1], words[2], words[3]
            rest = words[4:]
            if kind == "circle":
                size, rest = float(rest[0]), rest[1:]
            else:
                size, rest = (float(rest[0]), float(rest[1])), rest[2:]
            flt = (1, 0xFFFF, 0)
            if "filter" in rest:
                at = rest.index("filter")
                flt = read_filter(rest[at + 1:at + 4])
            fixtures.append(Fixture(name, body, kind, size, "sensor" in rest, flt))
        elif op == "move":
            bodies[words[1]]["pos"] = (float(words[2]), float(words[3]))
        elif op == "active":
            on = words[2] != "0"
            if bodies[words[1]]["active"] and not on:
                end_pairs_of(words[1])
            bodies[words[1]]["active"] = on
        elif op == "type":
            if bodies[words[1]]["type"] != words[2]:
                end_pairs_of(words[1])
            bodies[words[1]]["type"] = words[2]
        elif op == "filter":
            next(f for f in fixtures if f.name == words[1]).filter = read_filter(words[2:5])
        elif op == "step":
            now = touching_pairs(fixtures, bodies)
            for pair in sorted(now - current):
                events.append((frame, "begin", pair))
            for pair in sorted(current - now):
                events.append((frame, "end", pair))
            current = now
            frame += 1
        else:
            raise SystemExit("contacts_oracle: unknown line: " + raw.strip())
    return events


def logged_events(path):
    events = []
    for line in open(path):
        words = line.split()
        if len(words) == 5 and words[0] == "frame" and words[2] in ("begin", "end"):
            events.append((int(words[1]), words[2], tuple(sorted(words[3:5]))))
    return events


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: contacts_oracle.py <scene> <log>")
    expected = sorted(oracle_events(sys.argv[1]))
    logged = sorted(logged_events(sys.argv[2]))
    if not expected:
        raise SystemExit("contacts_oracle: the scene has no events")
    if expected != logged:
        for e in expected:
            if e not in logged:
                print("missing from the log:", *e)
        for e in logged:
            if e not in expected:
                print("not derived by the oracle:", *e)
        return 1
    print("contacts_oracle: %d begin and end events agree" % len(expected))
    return 0


if __name__ == "__main__":
    sys.exit(main())
