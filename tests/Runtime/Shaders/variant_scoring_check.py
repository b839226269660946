#!/usr/bin/python3
"""Checks variant selection from outside: random requests, variant lists and
excluded lists, each scored here on its own and by variant-probe.

A variant's score is the number of requested keywords it has, minus 16 for
each keyword it has that was not requested; the first variant of the highest
score wins, variants equal to an excluded set are passed over, and -1 means
no variant is left.

usage: variant_scoring_check.py <variant-probe> [cases]
"""
import random
import subprocess
import sys


def choose(request, variants, excluded):
    best, best_score = -1, None
    for i, variant in enumerate(variants):
        score = len(request & variant) - 16 * len(variant - request)
        if best_score is not None and score <= best_score:
            continue
        if variant in excluded:
            continue
        best, best_score = i, score
    return best


def random_set(rng, pool):
    return frozenset(rng.sample(pool, rng.randint(0, min(5, len(pool)))))


def text(keywords):
    return ",".join(str(k) for k in sorted(keywords)) or "-"


def main():
    probe = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    rng = random.Random(0x5EED)
    cases, lines = [], []
    for _ in range(count):
        # A small pool makes ties, shared keywords and repeats common.
        pool = rng.sample(range(256), rng.randint(1, 10))
        request = random_set(rng, pool)
        variants = [random_set(rng, pool) for _ in range(rng.randint(0, 8))]
        excluded = set(rng.sample(variants, rng.randint(0, len(variants)))) if variants else set()
        if rng.random() < 0.2:
            excluded.add(random_set(rng, pool))
        cases.append((request, variants, excluded))
        lines.append("%s|%s|%s" % (text(request), ";".join(text(v) for v in variants),
                                   ";".join(text(e) for e in excluded)))
    out = subprocess.run([probe], input="\n".join(lines) + "\n", check=True, capture_output=True,
                         text=True).stdout.split()
    assert len(out) == count, (len(out), count)
    disagreements = [(lines[i], out[i], choose(*cases[i])) for i in range(count) if int(out[i]) != choose(*cases[i])]
    for line, probed, expected in disagreements[:10]:
        print("disagreement: %s probe %s expected %d" % (line, probed, expected))
    print("%d cases, %d disagreements" % (count, len(disagreements)))
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
