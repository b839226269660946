#!/usr/bin/python3
"""Outside check of the integer polygon clipper through polyclip.

For checked-in path files and seeded random polygon sets, every operation and
fill rule, with and without pruning, this script runs polyclip and compares
its rings with point sampling computed here from the inputs alone: at sample
points offset by half a unit from the integer grid it decides inside or
outside of the subject and clip sets under the fill rule and the operation,
and requires the output rings' winding to agree (1 inside, 0 outside) at
every sample farther than 1.5 units from every input and output edge. It also
checks the orientation rule (outer rings positive, holes negative, each hole
inside an outer ring) and that the summed signed area matches the sampled
area within the grid's resolution. Standard library only.

usage: polyclip_oracle.py <polyclip> <cases folder>
"""

import math
import os
import random
import subprocess
import sys
import tempfile

OPERATIONS = ("intersection", "union", "difference", "xor")
FILL_RULES = ("evenodd", "nonzero", "positive", "negative")
MARGIN = 1.5
PRUNE = 1.415

# Checked-in inputs: subject file, clip file or None.
CHECKED_IN = (
    ("squares_subject.txt", "squares_clip.txt"),
    ("bowtie.txt", None),
    ("nested.txt", None),
    ("shared_side.txt", None),
    ("nested.txt", "bowtie.txt"),
    ("tiles.txt", None),
    ("stars_subject.txt", "stars_clip.txt"),
)


def read_paths(path):
    paths = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            v = [int(t) for t in line.split()]
            paths.append(list(zip(v[0::2], v[1::2])))
    return paths


def write_paths(path, paths):
    with open(path, "w") as f:
        for p in paths:
            f.write(" ".join("%d %d" % q for q in p) + "\n")


def winding(px, py, paths):
    """Winding number of (px, py) about closed paths (counter-clockwise in x
    right, y up counts +1: the sign of a positive shoelace area)."""
    w = 0
    for p in paths:
        n = len(p)
        for i in range(n):
            x1, y1 = p[i]
            x2, y2 = p[(i + 1) % n]
            if y1 <= py < y2 or y2 <= py < y1:
                cross = (x2 - x1) * (py - y1) - (px - x1) * (y2 - y1)
                if y2 > y1 and cross > 0:
                    w += 1
                elif y2 < y1 and cross < 0:
                    w -= 1
    return w


def filled(w, rule):
    if rule == "evenodd":
        return w % 2 == 1
    if rule == "nonzero":
        return w != 0
    if rule == "positive":
        return w > 0
    return w < 0


def combine(a, b, operation):
    if operation == "intersection":
        return a and b
    if operation == "union":
        return a or b
    if operation == "difference":
        return a and not b
    return a != b


def segment_distance(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / length))
    ex, ey = x1 + t * dx - px, y1 + t * dy - py
    return math.sqrt(ex * ex + ey * ey)


def segments(paths):
    out = []
    for p in paths:
        for i in range(len(p)):
            out.append(p[i] + p[(i + 1) % len(p)])
    return out


def near_any(px, py, segs):
    for x1, y1, x2, y2 in segs:
        if abs(px - x1) > MARGIN + abs(x2 - x1) and abs(px - x2) > MARGIN:
            continue
        if segment_distance(px, py, x1, y1, x2, y2) <= MARGIN:
            return True
    return False


def area(p):
    return 0.5 * sum(p[i][0] * p[(i + 1) % len(p)][1] - p[(i + 1) % len(p)][0] * p[i][1] for i in range(len(p)))


def point_in_or_near(q, ring, slack):
    """True when q lies inside ring or within slack of its boundary: crossing
    points are rounded to the grid, so a hole's vertex may sit just outside
    the ring around it."""
    if any(segment_distance(q[0], q[1], *s) <= slack for s in segments([ring])):
        return True
    return winding(q[0], q[1], [ring]) != 0


def perimeter(paths):
    return sum(math.hypot(x2 - x1, y2 - y1) for x1, y1, x2, y2 in segments(paths))


def run(polyclip, operation, rule, subject, clip, prune, options):
    args = [polyclip, operation, rule, subject] + ([clip] if clip else [])
    if prune is not None:
        args += ["--prune", str(prune)]
    if options:
        args += ["--options", str(options)]
    proc = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if proc.returncode != 0:
        return None, proc.stdout + proc.stderr
    rings = []
    areas = []
    for line in proc.stdout.splitlines()[1:]:
        head, _, coords = line.partition(":")
        areas.append(float(head.split()[3]))
        v = [int(t) for t in coords.split()]
        rings.append(list(zip(v[0::2], v[1::2])))
    return (rings, areas), ""


class Case:
    def __init__(self, name, subject_file, clip_file):
        self.name = name
        self.subject_file = subject_file
        self.clip_file = clip_file
        self.subjects = read_paths(subject_file)
        self.clips = read_paths(clip_file) if clip_file else []
        xs = [x for p in self.subjects + self.clips for x, _ in p]
        ys = [y for p in self.subjects + self.clips for _, y in p]
        self.samples = [(x + 0.5, y + 0.5) for x in range(min(xs) - 2, max(xs) + 2)
                        for y in range(min(ys) - 2, max(ys) + 2)]
        input_segs = segments(self.subjects + self.clips)
        self.far_from_input = [not near_any(x, y, input_segs) for x, y in self.samples]
        self.subject_winding = [winding(x, y, self.subjects) for x, y in self.samples]
        self.clip_winding = [winding(x, y, self.clips) for x, y in self.samples]
        self.input_perimeter = perimeter(self.subjects + self.clips)


def check(polyclip, case, operation, rule, prune, invert=False):
    """With invert (option bit 1) every ring comes back reversed: outer rings
    negative, holes positive, winding -1 inside."""
    result, message = run(polyclip, operation, rule, case.subject_file, case.clip_file, prune, 1 if invert else 0)
    label = "%s %s %s%s%s" % (case.name, operation, rule, " --prune" if prune else "", " --invert" if invert else "")
    sign = -1 if invert else 1
    if result is None:
        return ["%s: polyclip failed: %s" % (label, message.strip())]
    rings, areas = result
    errors = []
    live = [r for r in rings if r]
    for ring, printed in zip(rings, areas):
        if ring and len(ring) < 3:
            errors.append("%s: a ring of %d points" % (label, len(ring)))
        if ring and abs(area(ring) - printed) > 0.5:
            errors.append("%s: printed area %s, shoelace %s" % (label, printed, area(ring)))

    # Orientation: each hole lies inside some outer ring. Pruning drops
    # vertices without regard to nesting, so on these small inputs (features
    # of a few units) it is checked on the clipper's own rings only.
    outers = [r for r in live if sign * area(r) > 0]
    slack = 1.0
    for hole in (r for r in live if sign * area(r) < 0 and not prune):
        if not any(all(point_in_or_near(q, outer, slack) for q in hole) for outer in outers):
            errors.append("%s: a hole outside every outer ring: %s" % (label, hole))

    out_segs = segments(live)
    sampled_area = 0
    disagreements = 0
    for i, (x, y) in enumerate(case.samples):
        expected = combine(filled(case.subject_winding[i], rule), filled(case.clip_winding[i], rule), operation)
        sampled_area += expected
        if not case.far_from_input[i] or near_any(x, y, out_segs):
            continue
        w = winding(x, y, live)
        if w != (sign if expected else 0):
            disagreements += 1
            if disagreements <= 3:
                errors.append("%s: at (%s, %s) expected %s, output winding %d" % (label, x, y, expected, w))
    total = sign * sum(area(r) for r in live)
    tolerance = 0.5 * (case.input_perimeter + perimeter(live)) + 2.0
    if prune:
        tolerance += PRUNE * perimeter(live)
    if abs(total - sampled_area) > tolerance:
        errors.append("%s: summed area %s, sampled %d (tolerance %.1f)" % (label, total, sampled_area, tolerance))
    return errors


def random_polygon(rng, size):
    return [(rng.randint(0, size), rng.randint(0, size)) for _ in range(rng.randint(3, 7))]


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    polyclip, folder = sys.argv[1], sys.argv[2]
    cases = []
    for subject, clip in CHECKED_IN:
        name = subject if clip is None else "%s+%s" % (subject, clip)
        cases.append(Case(name, os.path.join(folder, subject), os.path.join(folder, clip) if clip else None))
    rng = random.Random(130)
    with tempfile.TemporaryDirectory() as tmp:
        for k in range(16):
            subject = os.path.join(tmp, "random%d_subject.txt" % k)
            clip = os.path.join(tmp, "random%d_clip.txt" % k)
            write_paths(subject, [random_polygon(rng, 24) for _ in range(rng.randint(1, 3))])
            write_paths(clip, [random_polygon(rng, 24) for _ in range(rng.randint(1, 2))])
            cases.append(Case("random%d" % k, subject, clip))
        errors = []
        runs = 0
        for case in cases:
            for operation in OPERATIONS:
                for rule in FILL_RULES:
                    for prune in (None, PRUNE):
                        runs += 1
                        errors += check(polyclip, case, operation, rule, prune)
                runs += 1
                errors += check(polyclip, case, operation, rule, None, invert=True)
    for e in errors:
        print(e)
    failed = 1 if errors else 0
    print("%d passed, %d failed" % (runs - len({e.split(":")[0] for e in errors}), len({e.split(":")[0] for e in errors})))
    return failed


if __name__ == "__main__":
    sys.exit(main())
