"""The tree wind from outside:

  tree_wind_check.py <orvex-build-data> <tree-wind-probe> <description folder> <work folder>

The builder makes the game of treewind/treewind.json (a wind asset with
non-default curves, response times and anchors; "Tree1" alone and the
two-level group "Tree2" sharing it, each level a cube on a MeshRenderer whose
material's shader declares "_WindQuality" = 1; a directional zone, off at
first, and a spherical zone). The probe plays 90 frames at 30 per second:
the directional zone goes on at frame 10 and off at 60, "Tree2" moves to
x = 20 - 0.25 k (through the spherical zone), slot 57 runs, and each tree
object is told it will be drawn. It prints every renderer's 61 wind values.

This script computes the same values from the description alone, in single
precision with the rules of the wind: the zones' directions and reach on a
tree's bounds (the cube's boxes, a group's united), the global directional
wind computed once per manager time, the wind's targets and blends, the
strength interpolation of the ten-sample arrays, the oscillation totals and
each tree's own offsets, the anchor, the shared wind with its used flag and
the local wind a tree owns inside the spherical zone until it settles back.
Every value must agree within 1e-5 relative (1e-6 absolute near zero), and
both levels of the group must print the same values.
"""

import json
import os
import shutil
import subprocess
import sys

import numpy as np

F = np.float32


def f(x):
    return F(x)


def vec(*c):
    return np.array(c, dtype=F)


def dot(a, b):
    return F(F(F(a[0] * b[0]) + F(a[1] * b[1])) + F(a[2] * b[2]))


def norm0(v):
    length = F(np.sqrt(dot(v, v)))
    return (v / length).astype(F) if length > 0 else vec(0, 0, 0)


class Params:
    """The wind's parameters with the table's defaults, then the
    description's values."""

    def __init__(self, wind):
        p = wind["m_sParams"]
        g = lambda name, default: F(p.get(name, default))
        arr = lambda d, name, default=0.0: np.array([F(d.get("%s_%d" % (name, j), default)) for j in range(10)],
                                                    dtype=F)
        self.strength_response = g("m_fStrengthResponse", 5.0)
        self.direction_response = g("m_fDirectionResponse", 2.5)
        self.anchor_offset = g("m_fAnchorOffset", 0.0)
        self.anchor_scale = g("m_fAnchorDistanceScale", 1.0)
        self.osc = [arr(p, "Oscillation%d" % k) for k in range(10)]
        self.global_height = g("m_fGlobalHeight", 50.0)
        self.global_exponent = g("m_fGlobalHeightExponent", 2.0)
        self.global_distance = arr(p, "m_afGlobalDistance")
        self.global_adherence = arr(p, "m_afGlobalDirectionAdherence")
        self.frond_distance = arr(p, "m_afFrondRippleDistance")
        self.frond_tile = g("m_fFrondRippleTile", 10.0)
        self.frond_lighting = g("m_fFrondRippleLightingScalar", 1.0)
        self.branch = []
        for name in ("BranchLevel1", "BranchLevel2"):
            d = p.get(name, {})
            self.branch.append({
                "distance": arr(d, "m_afDistance"), "adherence": arr(d, "m_afDirectionAdherence"),
                "whip": arr(d, "m_afWhip"), "turbulence": F(d.get("m_fTurbulence", 0.3)),
                "twitch": F(d.get("m_fTwitch", 0.75)), "twitch_freq": F(d.get("m_fTwitchFreqScale", 0.3))})
        self.leaf = []
        for name in ("LeafGroup1", "LeafGroup2"):
            d = p.get(name, {})
            self.leaf.append({
                "ripple": arr(d, "m_afRippleDistance"), "flip": arr(d, "m_afTumbleFlip"),
                "twist": arr(d, "m_afTumbleTwist"), "tumble_adherence": arr(d, "m_afTumbleDirectionAdherence"),
                "throw": arr(d, "m_afTwitchThrow"), "sharpness": F(d.get("m_fTwitchSharpness", 20.0)),
                "leeward": F(d.get("m_fLeewardScalar", 1.0))})
        self.anchor = vec(wind.get("BranchWindAnchor0", 0), wind.get("BranchWindAnchor1", 0),
                          wind.get("BranchWindAnchor2", 0))
        self.max_length = F(wind.get("m_fMaxBranchLevel1Length", 0))
        self.directional1 = bool(wind.get("BRANCH_DIRECTIONAL_1", False))
        self.directional2 = bool(wind.get("BRANCH_DIRECTIONAL_2", False))


def blend_position(t, start, end):
    if start == end:
        return F(1.0)
    return F(min(1.0, max(0.0, (t - start) / (end - start))))


class Wind:
    def __init__(self, params):
        self.p = params
        self.cur_strength = F(0)
        self.cur_dir = vec(1, 0, 0)
        self.last = -1.0
        self.target_strength = F(0)
        self.strength_start = 0.0
        self.strength_end = 0.0
        self.prev_strength = F(0)
        self.target_dir = vec(1, 0, 0)
        self.middle_dir = vec(1, 0, 0)
        self.dir_start = 0.0
        self.dir_end = 0.0
        self.prev_dir = vec(1, 0, 0)
        self.inc = np.zeros(10, dtype=F)
        self.total = np.zeros(10, dtype=F)
        self.out = np.zeros((15, 4), dtype=F)
        self.rest()

    def copy(self):
        other = Wind.__new__(Wind)
        other.__dict__ = {k: (v.copy() if isinstance(v, np.ndarray) else v) for k, v in self.__dict__.items()}
        return other

    def rest(self):
        anchor_w = self.out[5][3]
        self.out[:] = 0
        self.out[0] = vec(1, 0, 0, 0)
        self.out[1] = vec(0, 0, 1, 1)
        self.out[8][2] = 1
        self.out[11][2] = 1
        self.out[14] = vec(0, 0, 0, 1)
        self.out[5][3] = anchor_w

    def settled(self):
        return bool(np.all(self.cur_dir == self.target_dir)) and self.cur_strength == self.target_strength

    def at_rest(self):
        return self.target_strength == 0 and self.settled()

    def set_wind(self, d, strength):
        last = self.last
        if not np.all(d == self.target_dir):
            self.prev_dir = self.cur_dir.copy()
            self.dir_start = last
            self.target_dir = d.copy()
            self.middle_dir = norm0(((d + self.cur_dir).astype(F) * F(0.5)).astype(F))
            u = F(F(1) - F(F(dot(self.cur_dir, d) + F(1)) * F(0.5)))
            self.dir_end = last + float(F(self.p.direction_response * F(F(F(0.5) * F(F(1) - u)) + u)))
        if strength != self.target_strength:
            self.strength_start = last
            self.prev_strength = self.cur_strength
            j = F(abs(F(strength - self.cur_strength)))
            self.strength_end = last + float(F(self.p.strength_response * F(F(F(0.5) * F(F(1) - j)) + j)))
            self.target_strength = F(strength)

    def set_from_vector(self, v):
        length = F(np.sqrt(dot(v, v)))
        if not (length > F(1e-6)) or not np.isfinite(length):
            self.set_wind(self.target_dir, F(0))
        else:
            self.set_wind((v / length).astype(F), length)

    def L(self, x):
        return F(F(x[self.i1] * self.frac) + F(x[self.i0] * F(F(1) - self.frac)))

    def advance(self, enabled, t):
        dt = 0.0 if self.last == -1.0 else t - self.last
        self.last = t
        if not enabled:
            self.rest()
            return
        tau = blend_position(t, self.dir_start, self.dir_end)
        u = F(F(F(F(F(F(3) - F(F(2) * tau)) * tau) * tau) * F(0.5)) + F(tau * F(0.5)))
        if u < F(0.5):
            v = F(F(2) * u)
            d = (self.middle_dir * v).astype(F) + (self.prev_dir * F(F(1) - v)).astype(F)
        else:
            v = F(F(u - F(0.5)) * F(2))
            d = (self.target_dir * v).astype(F) + (self.middle_dir * F(F(1) - v)).astype(F)
        self.cur_dir = norm0(d.astype(F))
        sigma = blend_position(t, self.strength_start, self.strength_end)
        c = F(F(F(F(3) - F(F(2) * sigma)) * sigma) * sigma)
        self.cur_strength = F(F(self.prev_strength * F(F(1) - c)) + F(self.target_strength * c))
        s = F(min(F(1), max(F(0), self.cur_strength))) if np.isfinite(self.cur_strength) else F(0)
        a = F(s * F(9))
        i = int(a)
        if i + 1 >= 10:
            self.i0 = self.i1 = 9
            self.frac = F(0)
        elif i < 0:
            self.i0 = self.i1 = 0
            self.frac = F(0)
        else:
            self.i0, self.i1, self.frac = i, i + 1, F(a - F(i))
        p = self.p
        for k in range(10):
            self.inc[k] = F(float(self.L(p.osc[k])) * dt)
            self.total[k] = F(self.total[k] + self.inc[k])
        d = self.cur_dir
        av = norm0(vec(d[0], F(d[1] + p.anchor_offset), d[2]))
        A = ((av * F(p.max_length * p.anchor_scale)).astype(F) + p.anchor).astype(F)
        al = F(np.sqrt(dot(A, A)))
        au = (A / al).astype(F) if al != 0 else vec(0, 0, 0)
        m1 = p.max_length if p.directional1 else F(1)
        m2 = p.max_length if p.directional2 else F(1)
        o5, o8 = self.L(p.osc[5]), self.L(p.osc[8])
        t1 = F(0) if o5 < F(1.1920929e-7) else F(F(p.leaf[0]["sharpness"] * F(10)) / o5)
        t2 = F(0) if o8 < F(1.1920929e-7) else F(F(p.leaf[1]["sharpness"] * F(10)) / o8)
        b1, b2, g1, g2, tot, L = p.branch[0], p.branch[1], p.leaf[0], p.leaf[1], self.total, self.L
        self.out[0] = vec(d[0], d[1], d[2], s)
        self.out[1] = vec(tot[0], L(p.global_distance), F(1) if p.global_height == 0 else F(F(1) / p.global_height),
                          p.global_exponent)
        self.out[2] = vec(tot[1], L(b1["distance"]), tot[2], L(b2["distance"]))
        self.out[3] = vec(b1["twitch"], b1["twitch_freq"], b2["twitch"], b2["twitch_freq"])
        self.out[4] = vec(L(b1["whip"]), L(b2["whip"]), 0, 0)
        self.out[5] = vec(au[0], au[1], au[2], al)
        self.out[6] = vec(L(p.global_adherence), F(L(b1["adherence"]) * m1), F(L(b2["adherence"]) * m2), 0)
        self.out[7] = vec(b1["turbulence"], b2["turbulence"], 0, 0)
        self.out[8] = vec(tot[3], L(g1["ripple"]), g1["leeward"], 0)
        self.out[9] = vec(tot[4], L(g1["flip"]), L(g1["twist"]), L(g1["tumble_adherence"]))
        self.out[10] = vec(L(g1["throw"]), t1, tot[5], 0)
        self.out[11] = vec(tot[6], L(g2["ripple"]), g2["leeward"], 0)
        self.out[12] = vec(tot[7], L(g2["flip"]), L(g2["twist"]), L(g2["tumble_adherence"]))
        self.out[13] = vec(L(g2["throw"]), t2, tot[8], 0)
        self.out[14] = vec(tot[9], L(p.frond_distance), p.frond_tile, p.frond_lighting)


TOTAL_SLOTS = [5, 9, 11, 33, 37, 43, 45, 49, 55, 57]


def sheet(wind, offsets):
    if wind is None:
        return [0.0] * 61
    values = [1.0] + [float(x) for x in wind.out.reshape(60)]
    for k, slot in enumerate(TOTAL_SLOTS):
        values[slot] = float(offsets["off"][k])
    return values


def sample_point(center, extent):
    return vec(center[0], F(center[1] + F(F(F(center[1] + extent[1]) - F(center[1] - extent[1])) * F(0.25))),
               center[2])


class Zone:
    def __init__(self, position, forward, fields):
        self.position = position
        self.forward = forward
        self.mode = fields.get("m_Mode", 0)
        self.radius = F(fields.get("m_Radius", 20.0))
        self.main = F(fields.get("m_WindMain", 1.0))
        self.enabled = fields.get("m_Enabled", True)

    def direction(self, center, extent):
        p = sample_point(center, extent)
        if self.mode == 1:
            d = (p - self.position).astype(F)
            if not (F(F(1) - F(dot(d, d) / F(self.radius * self.radius))) > 0):
                return None
        else:
            d = self.forward
        return norm0(d)


def sum_by_mode(zones, center, extent, spherical):
    total = vec(0, 0, 0)
    for zone in zones:
        if not zone.enabled or (zone.mode == 1) != spherical:
            continue
        d = zone.direction(center, extent)
        if d is not None:
            total = (total + (d * zone.main).astype(F)).astype(F)
    return total


class Manager:
    def __init__(self, zones):
        self.zones = zones
        self.entries = []  # [wind, used]
        self.locals = []
        self.g = vec(0, 0, 0)
        self.g_time = F(0)
        self.g_valid = False
        self.time = F(0)

    def refresh(self):
        if self.g_valid and self.g_time == self.time:
            return
        self.g = sum_by_mode(self.zones, vec(0, 0, 0), vec(0, 0, 0), False)
        self.g_time = self.time
        self.g_valid = True

    def add(self, wind):
        wind.advance(False, float(self.time))
        self.entries.append([wind, False])

    def update(self, t):
        self.refresh()
        for entry in self.entries:
            if entry[1]:
                entry[0].set_from_vector(self.g)
                entry[0].advance(True, float(t))
                entry[1] = False
            else:
                entry[0].last = float(t)
        for record in self.locals:
            if not record["used"]:
                record["wind"].last = float(t)
                continue
            s = sum_by_mode(self.zones, record["center"], record["extent"], True)
            record["wind"].set_from_vector((self.g + s).astype(F))
            record["wind"].advance(True, float(t))
            record["used"] = False
        self.time = t

    def tree_wind(self, tree, center, extent, asset_wind):
        self.refresh()
        shared = next((e for e in self.entries if e[0] is asset_wind), None)
        candidate = None
        if shared is not None:
            if not (shared[0].at_rest() and not np.any(self.g)):
                shared[1] = True
                candidate = shared[0]
        s = sum_by_mode(self.zones, center, extent, True)
        selected = candidate
        if tree["local"] is None and np.any(s):
            record = {"wind": shared[0].copy(), "used": False, "center": center, "extent": extent}
            record["wind"].set_from_vector((self.g + s).astype(F))
            self.locals.append(record)
            tree["local"] = record
        if tree["local"] is not None:
            record = tree["local"]
            record["center"], record["extent"] = center, extent
            w = record["wind"]
            rest = (self.g - (w.target_dir * w.target_strength).astype(F)).astype(F)
            if w.settled() and dot(rest, rest) <= F(1e-10):
                self.locals.remove(record)
                tree["local"] = None
            else:
                record["used"] = True
                selected = w
        offsets = tree["offsets"]
        if selected is None:
            offsets["time"] = F(0)
            offsets["off"][:] = 0
        elif offsets["time"] != self.time:
            offsets["time"] = self.time
            offsets["off"][:] = (offsets["off"] + selected.inc).astype(F)
        return selected


def simulate(description):
    objects = {o["name"]: o for o in description["scenes"][0]["objects"]}
    fields = lambda name, cls: next((c.get("fields", {}) for c in objects[name]["components"] if c["class"] == cls), {})
    position = lambda name: vec(*fields(name, "Transform").get("m_LocalPosition", [0, 0, 0]))
    assert fields("Directional", "Transform").get("m_LocalRotation", [0, 0, 0]) == [0, 0, 0]
    directional = Zone(position("Directional"), vec(0, 0, 1), fields("Directional", "WindZone"))
    spherical = Zone(position("Spherical"), vec(0, 0, 1), fields("Spherical", "WindZone"))
    zones = [directional, spherical]
    asset = next(o for o in description["objects"] if o["class"] == "SpeedTreeWindAsset")
    wind = Wind(Params(asset["fields"]["m_Wind"]))
    manager = Manager(zones)
    manager.add(wind)
    half = vec(0.5, 0.5, 0.5)
    tree1 = {"local": None, "offsets": {"time": F(0), "off": np.zeros(10, dtype=F)}}
    tree2 = {"local": None, "offsets": {"time": F(0), "off": np.zeros(10, dtype=F)}}
    lod1_offset = position("Tree2 LOD1")
    t = 0.0
    frames = []
    for k in range(90):
        if k > 0:
            t += 1.0 / 30.0
        if k == 10:
            directional.enabled = True
        if k == 60:
            directional.enabled = False
        x = F(F(20) - F(F(0.25) * F(k)))
        manager.update(F(t))
        values = {}
        selected = manager.tree_wind(tree1, position("Tree1"), half, wind)
        values["Tree1"] = sheet(selected, tree1["offsets"])
        lo = np.minimum(vec(x, 0, 0) - half, vec(x, 0, 0) + lod1_offset - half).astype(F)
        hi = np.maximum(vec(x, 0, 0) + half, vec(x, 0, 0) + lod1_offset + half).astype(F)
        center = ((lo + hi) * F(0.5)).astype(F)
        extent = ((hi - lo) * F(0.5)).astype(F)
        selected = manager.tree_wind(tree2, center, extent, wind)
        values["Tree2 LOD0"] = values["Tree2 LOD1"] = sheet(selected, tree2["offsets"])
        frames.append((t, values, tree2["local"] is not None))
    return frames


def main():
    tool, probe, folder, work = (os.path.abspath(a) for a in sys.argv[1:5])
    with open(os.path.join(folder, "treewind.json")) as stream:
        description = json.load(stream)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    built = subprocess.run([tool, os.path.join(folder, "treewind.json"), os.path.join(work, "game")],
                           capture_output=True, text=True, cwd=folder)
    if built.returncode != 0:
        print(built.stdout + built.stderr)
        print("FAIL: treewind.json did not build")
        return 1
    data = os.path.join(work, "game", description["name"] + "_Data")
    run = subprocess.run([probe, data], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        print(run.stdout[-4000:] + run.stderr)
        print("FAIL: the probe exited with %d" % run.returncode)
        return 1
    printed = {}
    for line in run.stdout.splitlines():
        if not line.startswith("wind "):
            continue
        parts = line.split()
        k, name = int(parts[1]), " ".join(parts[3:-61]) if parts[-1] != "none" else " ".join(parts[3:-1])
        printed[(k, name)] = None if parts[-1] == "none" else [float(v) for v in parts[-61:]]
    expected = simulate(description)
    failures = []
    local_frames = 0
    enabled_frames = 0
    for k, (t, values, has_local) in enumerate(expected):
        local_frames += has_local
        for name, want in values.items():
            got = printed.get((k, name))
            if got is None:
                failures.append("frame %d %s: no values printed" % (k, name))
                continue
            enabled_frames += got[0] == 1.0
            for i, (a, b) in enumerate(zip(got, want)):
                if abs(a - b) > 1e-5 * max(abs(a), abs(b)) + 1e-6:
                    failures.append("frame %d %s value %d: printed %r, computed %r" % (k, name, i, a, b))
        if printed.get((k, "Tree2 LOD0")) != printed.get((k, "Tree2 LOD1")):
            failures.append("frame %d: the two levels of Tree2 printed different values" % k)
    if local_frames == 0 or enabled_frames == 0:
        failures.append("the scene never blew (%d frames with a local wind, %d enabled)" % (local_frames,
                                                                                          enabled_frames))
    if failures:
        print("\n".join("FAIL: " + failure for failure in failures[:40]))
        print("FAIL: %d differences" % len(failures))
        return 1
    print("tree wind: %d frames x 3 renderers agree (%d frames with a local wind, %d enabled sheets)" % (
        len(expected), local_frames, enabled_frames))
    return 0


if __name__ == "__main__":
    sys.exit(main())
