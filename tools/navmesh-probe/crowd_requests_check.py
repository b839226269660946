#!/usr/bin/env python3
"""Checks navmesh-probe --crowd-requests from outside: for every budget, each
request must end in the first frame whose budgets, summed, cover the
iterations of that request and of the requests queued before it; and each
agent's final corners must be the first corners of the funnel that
navmesh_funnel.py runs over the final corridor's polygons (equal within
1e-5), without the corners the agent stands on, four at most with the start.
Standard library only.

Usage: crowd_requests_check.py <probe output>"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from navmesh_funnel import TOLERANCE, funnel, read_poly, shared_portal  # noqa: E402

# Corners this near the agent (squared, horizontal) are dropped.
DROP = 0.0001
# FindCorners asks for four corners, the start among them.
MAX_CORNERS = 4


def read(path):
    polys, runs = {}, []
    for line in open(path):
        f = line.split()
        if not f:
            continue
        if f[0] == "poly":
            read_poly(f, polys)
        elif f[0] == "budget":
            runs.append({"budget": int(f[1]), "requests": [], "frames": []})
        elif f[0] == "request":
            runs[-1]["requests"].append(int(f[2]))
        elif f[0] == "frame":
            at_corridor = f.index("corridor")
            at_corners = f.index("corners")
            c = [float(x) for x in f[at_corners + 1:]]
            runs[-1]["frames"].append({
                "frame": int(f[1]), "agent": int(f[2]), "state": int(f[3]),
                "position": tuple(float(x) for x in f[4:7]), "target": tuple(float(x) for x in f[7:10]),
                "corridor": f[at_corridor + 1:at_corners],
                "corners": [tuple(c[i:i + 3]) for i in range(0, len(c), 4)]})
    return polys, runs


def expected_corners(polys, corridor, start, end):
    portals = [shared_portal(polys[a], polys[b]) for a, b in zip(corridor, corridor[1:])]
    route = funnel(start, end, portals)[:MAX_CORNERS]
    kept = []
    for p in route:
        if not kept and (p[0] - start[0]) ** 2 + (p[2] - start[2]) ** 2 <= DROP:
            continue
        kept.append(p)
    return kept


def main():
    polys, runs = read(sys.argv[1])
    failures = []
    if [r["budget"] for r in runs] != [1, 10, 100]:
        failures.append("budgets %s" % [r["budget"] for r in runs])
    for run in runs:
        budget = run["budget"]
        total = 0
        for agent, iterations in enumerate(run["requests"]):
            total += iterations
            due = -(-total // budget)
            frames = [f for f in run["frames"] if f["agent"] == agent]
            done = [f["frame"] for f in frames if f["state"] == 0]
            if not done or done[0] != due:
                failures.append("budget %d agent %d: done in frame %s, due in %d" %
                                (budget, agent, done[:1], due))
                continue
            final = frames[-1]
            if final["corridor"][-1] not in polys or final["corridor"][0] not in polys:
                failures.append("budget %d agent %d: corridor %s" % (budget, agent, final["corridor"]))
                continue
            want = expected_corners(polys, final["corridor"], final["position"], final["target"])
            got = final["corners"]
            if len(got) != len(want) or any(max(abs(g[i] - w[i]) for i in range(3)) > TOLERANCE
                                            for g, w in zip(got, want)):
                failures.append("budget %d agent %d: corners %s, expected %s" % (budget, agent, got, want))
    if failures:
        print("\n".join(failures))
        return 1
    print("crowd requests: %d budgets, %d requests each, frames and corners agree" %
          (len(runs), len(runs[0]["requests"]) if runs else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
