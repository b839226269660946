#!/usr/bin/env python3
"""Runs d3d12-compute-probe and checks the words it read back against the
kernels' formulas computed here: element i of both stores is 3i + 1; the
append buffer holds 2i + 5 for each of the 192 threads of its three groups,
in any order, and its copied count is 192.
Usage: compute_probe_check.py <d3d12-compute-probe> <scratch folder>"""
import os
import shutil
import struct
import subprocess
import sys

ELEMENTS = 4096
APPENDED = 3 * 64


def words(path):
    with open(path, 'rb') as handle:
        data = handle.read()
    return list(struct.unpack('<%dI' % (len(data) // 4), data))


def main():
    probe, scratch = sys.argv[1], sys.argv[2]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    run = subprocess.run([probe, scratch], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if run.returncode == 2:
        print(run.stdout)
        print('no Direct3D 12 device here')
        return 77
    if run.returncode != 0:
        print(run.stdout)
        print('the probe failed (%d)' % run.returncode)
        return 1
    failures = []
    expected = [3 * i + 1 for i in range(ELEMENTS)]
    for name in ('direct', 'indirect'):
        got = words(os.path.join(scratch, name + '.out'))
        wrong = [i for i in range(ELEMENTS) if i >= len(got) or got[i] != expected[i]]
        if wrong:
            failures.append('%s: %d elements differ, first %d' % (name, len(wrong), wrong[0]))
    appended = words(os.path.join(scratch, 'append.out'))
    if appended[0] != APPENDED:
        failures.append('append: count %d, expected %d' % (appended[0], APPENDED))
    values = sorted(appended[1:1 + APPENDED])
    if values != [2 * i + 5 for i in range(APPENDED)]:
        failures.append('append: the appended values are not 2i + 5 for i < %d' % APPENDED)
    if any(appended[1 + APPENDED:]):
        failures.append('append: words past the count were written')
    shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print('compute agrees')
    return 0


if __name__ == '__main__':
    sys.exit(main())
