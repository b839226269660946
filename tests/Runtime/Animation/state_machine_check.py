#!/usr/bin/python3
"""Checks a layer state machine's step from outside.

A fixture controller layer (states "A" and "B" playing one clip-less tree
each, so one normalized length lasts 1 s at speed 1; an exit-time
transition A -> B; B -> A on the trigger "Back"; an any-state transition to
A on the bool "Reset") is stepped by the probe for 120 frames of 1/60 s
under a parameter schedule. This script computes the same table from the
state machine's rules alone: exit times crossed per loop with their
overshoot, triggers consumed by the transition that takes them, the
any-state list before the state lists and the interruption source's
lists after it, a skipped self transition, transition progress in
normalized time, the slot weights of the layer's mixer (with its
rearrangement after a transition and at an interruption) and the event
masks. Times must agree within 1e-5, indices, flags and masks exactly.

Usage: state_machine_check.py <state-machine-probe>
"""
import subprocess
import sys

import numpy as np

SPEED = 1.1
EXIT_TIME = 0.75
DURATION_AB = 0.25
DURATION_BA = 0.25
DURATION_ANY = 0.5
SOURCE_AB = 2  # destination: the any-state list, then B's list
FRAMES = 120
DT = np.float32(1.0 / 60.0)
BACK_FRAMES = {62}
RESET_FRAMES = {90, 91, 110, 111}

A, B = 0, 1


class Layer:
    def __init__(self):
        self.cur = A
        self.nxt = 0
        self.in_tr = False
        self.interrupted = False
        self.clean = False
        self.t_cur = 0.0
        self.t_nxt = 0.0
        self.dur_cur = 0.0
        self.dur_nxt = 0.0
        self.tt = 0.0
        self.tdur = 0.0
        self.active = None  # (name, source state or -1, interruption source)
        self.goto_seconds = None
        # The mixer's slots hold mixers 0, 1, 2; which have weight.
        self.slots = [0, 1, 2]
        self.weighted = [False, False, False]
        self.held = 2
        self.w = [1.0, 0.0, 0.0]
        self.auto = 0.0
        self.back = False
        self.first = True


def crossed_exit(t0, t1, e):
    """Exit time e <= 1 is reached once per loop: (passes, overshoot)."""
    i0, i1 = np.trunc(t0), np.trunc(t1)
    if t0 - i0 < e <= t1 - i0:
        return True, t1 - i0 - e
    if i0 != i1 and t0 - i1 < e <= t1 - i1:
        return True, t1 - i1 - e
    return False, 0.0


def state_list(layer, state, reset):
    """The transitions of a state or of the any-state list (None):
    (name, destination, passes, overshoot, duration, interruption source)."""
    if state is None:
        return [("any", A, reset, 0.0, DURATION_ANY, 0)]
    if state == A:
        return [("ab", B, None, None, DURATION_AB, SOURCE_AB)]
    return [("ba", A, layer.back, 0.0, DURATION_BA, 0)]


def step(layer, frame, reset, margins):
    d = 1.0  # a tree without clips lasts one unit
    duration = d / SPEED
    dn = float(DT) * SPEED / d
    events = {"cur": 128, "nxt": 128, "int": 128}
    interrupted_now = False
    if layer.clean:
        if layer.held != 0:
            s = layer.slots
            left = s[0]
            layer.slots = [s[1], s[0], s[2]]
            layer.weighted[left] = False
        else:
            s = layer.slots
            layer.slots = [s[1], s[2], s[0]]
            layer.held = 2
        layer.w[1] = layer.w[2] = 0.0
        layer.interrupted = False
        layer.clean = False
    layer.w[0], layer.w[1] = 1.0, 0.0
    t0 = layer.t_cur
    if not layer.interrupted:
        layer.weighted[layer.slots[0]] = True
        layer.dur_cur = duration
        layer.t_cur += dn
        events["cur"] = 25 if layer.first else 28
    was = layer.in_tr
    layer.auto = 1.0 if layer.interrupted or layer.weighted[layer.slots[0]] else 0.0

    active = layer.active
    if active is None:
        passes = 2
    else:
        passes = {0: 0, 1: 2, 2: 2, 3: 3, 4: 3}[active[2]]
    taken = None
    for k in range(passes):
        if k == 0:
            owner, from_next = None, False
        elif active is None:
            owner, from_next = layer.cur, False
        else:
            from_next = {1: False, 2: True, 3: k == 2, 4: k == 1}[active[2]]
            owner = layer.nxt if from_next else layer.cur
        if was and active is not None:
            # Every transition here interrupts in order: only those above
            # the active one in its own list (none: each list has one).
            relation = 0 if active[1] == -1 else (1 if active[1] == layer.cur else 2)
            own = {0: 0}.get(relation)
            if own is None:
                own = {1: 1 if relation == 1 else -1, 2: 1 if relation == 2 else -1,
                       3: relation, 4: 1 if relation == 2 else 2}[active[2]]
            if own != -1 and own < k:
                continue
            if own == k and relation != 2:
                continue
        if from_next:
            t1, t_prev = layer.t_nxt, layer.t_nxt - float(DT) * SPEED
        else:
            t1, t_prev = layer.t_cur, t0
        for name, destination, passing, offset, tdur, source in state_list(layer, owner, reset):
            if passing is None:
                passing, offset = crossed_exit(t_prev, t1, EXIT_TIME)
                margins.append(min(abs(t_prev - np.trunc(t_prev) - EXIT_TIME), abs(t1 - np.trunc(t1) - EXIT_TIME)))
            if not passing:
                continue
            if not layer.in_tr and destination == layer.cur:
                continue  # a self transition without permission
            if name == "ba":
                layer.back = False  # consumed: the caller resets it
            taken = (name, destination, offset, tdur, source, -1 if owner is None else owner)
            break
        if taken:
            break
    if taken:
        name, destination, offset, tdur, source, owner = taken
        layer.in_tr = True
        layer.nxt = destination
        layer.active = (name, owner, source)
        layer.tdur = tdur
        layer.tt = 0.0
        layer.goto_seconds = offset * layer.dur_cur
        events["nxt"] = 25
        interrupted_now = was
    if interrupted_now:
        events["int"] = 26
        if not layer.interrupted:
            s = layer.slots
            layer.slots = [s[layer.held], s[1], s[0]]
            layer.w[2] = 0.0
            layer.held = 0
        layer.interrupted = True

    if layer.in_tr:
        base = layer.dur_cur if layer.dur_cur != 0 else 1.0
        progress = 0.0 if taken else float(DT) / base
        offset = taken[2] if taken else 0.0
        layer.tt += 1.0 if layer.tdur == 0 else (offset + progress) / layer.tdur
        w = min(max(layer.tt, 0.0), 1.0)
        layer.dur_nxt = duration
        if taken:
            layer.t_nxt = layer.goto_seconds / duration
        else:
            layer.t_nxt += dn
        layer.weighted[layer.slots[1]] = True
        if events["nxt"] == 128:
            events["nxt"] = 25 if layer.first else 28
        c = layer.weighted[layer.slots[0]]
        n = layer.weighted[layer.slots[1]]
        if (c and n) or (layer.interrupted and n):
            layer.w[0], layer.w[1] = 1.0 - w, w
        elif c or layer.interrupted:
            layer.auto = 1.0 - w
            layer.w[0], layer.w[1] = 1.0, 0.0
        elif n:
            layer.auto = w
            layer.w[0], layer.w[1] = 0.0, 1.0
        else:
            layer.w[0], layer.w[1] = 1.0 - w, w
        if layer.tt >= 1.0:
            events["cur"] = 26
            layer.t_cur = layer.t_nxt
            layer.dur_cur = layer.dur_nxt
            layer.cur = layer.nxt
            layer.active = None
            layer.tt = 0.0
            layer.in_tr = False
            layer.clean = True
    layer.first = False
    return [frame, layer.cur, layer.nxt, int(layer.in_tr), layer.tt, layer.t_cur, layer.t_nxt,
            layer.w[0], layer.w[1], layer.w[2], layer.auto, events["cur"], events["nxt"], events["int"],
            int(interrupted_now)]


def main():
    probe = sys.argv[1]
    lines = ["%r %r %r %r %r %d %d %r" % (SPEED, EXIT_TIME, DURATION_AB, DURATION_BA, DURATION_ANY, SOURCE_AB,
                                          FRAMES, float(DT))]
    for frame in range(FRAMES):
        lines.append("%d %d" % (frame in BACK_FRAMES, frame in RESET_FRAMES))
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True).stdout
    # The table's rows; the engine's own log lines may come between them.
    rows = [line.split() for line in out.splitlines()]
    rows = [row for row in rows if len(row) == 15 and row[0].isdigit()]
    if len(rows) != FRAMES:
        print("probe printed %d rows, expected %d" % (len(rows), FRAMES))
        return 1

    layer = Layer()
    margins = []
    failures = 0
    exact = (0, 1, 2, 3, 11, 12, 13, 14)
    seen = set()
    for frame in range(FRAMES):
        if frame in BACK_FRAMES:
            layer.back = True
        expected = step(layer, frame, frame in RESET_FRAMES, margins)
        got = rows[frame]
        for i, value in enumerate(expected):
            if i in exact:
                ok = int(got[i]) == int(value)
            else:
                ok = abs(float(got[i]) - float(value)) <= 1e-5
            if not ok:
                failures += 1
                if failures <= 10:
                    print("frame %d column %d: probe %s, expected %r" % (frame, i, got[i], value))
        seen.add((expected[1], expected[3], expected[14]))
    # The schedule must reach every phase: A and B idle, both transitions,
    # the interruption.
    for phase in [(A, 0, 0), (B, 0, 0), (A, 1, 0), (B, 1, 0), (A, 1, 1)]:
        if phase not in seen:
            print("the schedule never reached", phase)
            failures += 1
    # No exit-time decision may hang on rounding.
    close = [m for m in margins if m < 1e-4]
    if close:
        print("an exit time is crossed within %g of a frame" % min(close))
        failures += 1
    print("%d frames compared, %d mismatches" % (FRAMES, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
