"""The splash screen checked from outside.

From the splash rules alone this computes, at 30 clock values, what the
fixture of the harness (one 1-second logo of 100 x 50 pixels, logo style 1,
the engine logo on and drawn in its strip, the dolly zoom, background
(0.8, 0.6, 0.4, 1) at overlay opacity 1, a 1920 x 1080 screen, the linear
colour space) must draw: the clear colour, the background quad's colour
and alpha, the logo's rectangle, its growth and alpha, and the strip's
rectangle and alpha. It runs the harness on renderer 21 and on renderer 17
and compares: rectangles within 1e-3 pixels, colours within 1/512. Only
renderer 21 takes the gamma-to-linear step of the colours.

Usage: splash_screen_check.py <splash-harness>
"""

import math
import os
import subprocess
import sys

W, H = 1920.0, 1080.0
LOGO = (100.0, 50.0)          # sprite rectangle of the game's logo
ENGINE = (128.0, 32.0)        # the engine logo sprite's rectangle
IMAGE = (256.0, 128.0)        # texture of both sprites
SPRITE_ORIGIN = (64.0, 32.0)  # the sprites' texture rectangle corner
BACKGROUND = (0.8, 0.6, 0.4, 1.0)
TIMES = [round(0.09 * i, 2) for i in range(30)]   # 0 .. 2.61 s


def to_linear(v):
    if v <= 0.04045:
        return v / 12.92
    if v < 1.0:
        return ((v + 0.055) / 1.055) ** 2.4
    return 1.0 if v == 1.0 else v ** 2.2


def device_color(c, renderer):
    if renderer in (16, 21):
        return (to_linear(c[0]), to_linear(c[1]), to_linear(c[2]), c[3])
    return c


def background_color():
    r, g, b, a = BACKGROUND
    m = max(r, g, b)
    if m <= 0.5:
        return BACKGROUND
    h = (1 - 0.5 / m) * 1.0
    return (r * (1 - h), g * (1 - h), b * (1 - h), a * (1 - h) + h)


def scaled(rect, k):
    x, y, w, h = rect
    return (x + (w - w * k) / 2, y + (h - h * k) / 2, w * k, h * k)


def fit(rect, aspect):
    x, y, w, h = rect
    if w > h * aspect:
        nw = h * aspect
        return (x + (w - nw) / 2, y, nw, h)
    nh = w / aspect
    return (x, y + (h - nh) / 2, w, nh)


def uv(sprite):
    return (SPRITE_ORIGIN[0] / IMAGE[0], SPRITE_ORIGIN[1] / IMAGE[1], sprite[0] / IMAGE[0], sprite[1] / IMAGE[1])


def expected(renderer):
    """Per clock value: (state, clear colour or None, [(colour, rect, uv)])."""
    total = 2.0                # max(1, 2), the only logo
    logo_zoom = 0.6 * 0.05     # dolly
    start = TIMES[0]
    phase_start, phase = start, 2.0
    state = 1
    frames = []
    for now in TIMES:
        # The caller picks the clear before the frame's update runs.
        clear = BACKGROUND if state <= 1 else None
        # The update before each frame.
        if now - phase_start >= phase:
            if state == 1:     # past the only logo: the fade-out
                state, phase, phase_start = 2, 0.5, now
            elif state == 2:
                state, phase_start = 3, now
        quads = []
        if state != 3:
            c = device_color(background_color(), renderer)
            alpha = c[3]
            if state == 2:
                t = min(max(min(now - phase_start, 0.5) * 2, 0.0), 1.0)
                alpha = 1 - (3 * t * t - 2 * t * t * t)
            quads.append(((c[0], c[1], c[2], alpha), (0.0, 0.0, W, H), (0.0, 0.0, 1.0, 1.0)))
        if state == 1:
            s = min(W, H)
            area = ((W - s) / 4, (H - s) / 4, (W + s) / 2, (H + s) / 2)
            rest = phase_start + phase - now
            f = min(now - phase_start, rest) / 0.8
            k = 0.8 / (rest * logo_zoom + 1)
            upper = (area[0], area[1] + 0.25 * area[3], area[2], 0.75 * area[3])
            if f > 0:
                c = device_color((1.0, 1.0, 1.0, min(f, 1.0)), renderer)
                quads.append((c, fit(scaled(upper, k), LOGO[0] / LOGO[1]), uv(LOGO)))
            rest = start + total - now
            f = min(now - start, rest) / 0.8
            if f > 0:
                strip = (area[0], area[1] + 0.15 * area[3], area[2], 0.1 * area[3])
                c = device_color((1.0, 1.0, 1.0, min(f, 1.0)), renderer)
                quads.append((c, fit(strip, ENGINE[0] / ENGINE[1]), uv(ENGINE)))
        frames.append((state, clear, quads))
    return frames


def run(harness, renderer):
    env = dict(os.environ)
    env["ORVEX_SPLASH_RENDERER"] = str(renderer)
    env["ORVEX_SPLASH_TIMES"] = ",".join(repr(t) for t in TIMES)
    out = subprocess.run([harness], env=env, capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        print(out.stdout + out.stderr)
        raise SystemExit("the harness failed on renderer %d" % renderer)
    frames = []
    for line in out.stdout.splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "frame":
            frames.append((int(words[2]), [], []))
        elif words[0] == "clear" and frames:
            frames[-1][1].append([float(w) for w in words[1:]])
        elif words[0] == "quad" and frames:
            frames[-1][2].append([float(w) for w in words[1:]])
    return frames


def compare(renderer, got, want):
    failures = []
    if len(got) != len(want):
        return ["renderer %d: %d frames, expected %d" % (renderer, len(got), len(want))]
    for now, (g, w) in zip(TIMES, zip(got, want)):
        where = "renderer %d at %.2f s" % (renderer, now)
        if g[0] != w[0]:
            failures.append("%s: state %d, expected %d" % (where, g[0], w[0]))
        clears = [tuple(w[1])] if w[1] is not None else []
        if len(g[1]) != len(clears) or any(
                abs(a - b) > 1 / 512 for c, e in zip(g[1], clears) for a, b in zip(c, e)):
            failures.append("%s: clears %s, expected %s" % (where, g[1], clears))
        if len(g[2]) != len(w[2]):
            failures.append("%s: %d quads, expected %d" % (where, len(g[2]), len(w[2])))
            continue
        for i, (quad, (color, rect, tex)) in enumerate(zip(g[2], w[2])):
            drawn = [2 * c for c in quad[:4]]
            if any(abs(a - b) > 1 / 512 for a, b in zip(drawn, color)):
                failures.append("%s quad %d: colour %s, expected %s" % (where, i, drawn, color))
            v = [quad[4 + 5 * n: 9 + 5 * n] for n in range(4)]
            x, y, rw, rh = rect
            corners = [(x, y), (x, y + rh), (x + rw, y + rh), (x + rw, y)]
            u0, v0, uw, vh = tex
            uvs = [(u0, v0), (u0, v0 + vh), (u0 + uw, v0 + vh), (u0 + uw, v0)]
            for n in range(4):
                if abs(v[n][2] - corners[n][0]) > 1e-3 or abs(v[n][3] - corners[n][1]) > 1e-3:
                    failures.append("%s quad %d corner %d: %s, expected %s" % (where, i, n, v[n][2:4], corners[n]))
                if abs(v[n][0] - uvs[n][0]) > 1e-5 or abs(v[n][1] - uvs[n][1]) > 1e-5:
                    failures.append("%s quad %d uv %d: %s, expected %s" % (where, i, n, v[n][:2], uvs[n]))
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    harness = sys.argv[1]
    failures = []
    results = {}
    for renderer in (21, 17):
        got = run(harness, renderer)
        results[renderer] = got
        failures += compare(renderer, got, expected(renderer))
    # The gamma-to-linear step shows only on 21: the background differs.
    first21 = results[21][1][2][0][0] if results[21] and results[21][1][2] else None
    first17 = results[17][1][2][0][0] if results[17] and results[17][1][2] else None
    if first21 is None or first17 is None or not first21 < first17 - 0.05:
        failures.append("the background's red is not darker on 21 than on 17: %s %s" % (first21, first17))
    for failure in failures[:40]:
        print(failure)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
