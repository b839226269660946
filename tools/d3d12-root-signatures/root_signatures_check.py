#!/usr/bin/env python3
"""The Direct3D 12 back end's root signatures against their layout rules:
runs d3d12-root-signatures (the back end's cache, each serialized blob read
back by vkd3d's own deserializer) and computes, from each key alone, the
table indices and the root parameters the layout rules give:

- stages in the order vertex, pixel, geometry, hull, domain; key bytes 0-4
  their shader-resource-view counts, 5-9 their constant-buffer counts,
  10-14 their sampler counts, byte 15 the unordered-access-view count (low
  seven bits) and the dispatch bit (bit 7: every table visible to all
  stages);
- per stage, a descriptor table of its views (register 0, offset 0) and its
  constant buffers (register 0, offset after the views) when it has either,
  then a table of its samplers (offset appended) when it has any, visible
  to the stage; last a table of the unordered-access views (offset
  appended) visible to all stages when there are any;
- the input-assembler flag, no static samplers.

  root_signatures_check.py <d3d12-root-signatures> [keys] [seed]
Exits 77 when the machine has no Direct3D 12.
"""
import subprocess
import sys

TABLE = 0
RANGE_SRV, RANGE_UAV, RANGE_CBV, RANGE_SAMPLER = 0, 1, 2, 3
APPEND = 0xFFFFFFFF
VISIBILITY_ALL = 0
# Vertex, pixel, geometry, hull, domain.
STAGE_VISIBILITY = [1, 5, 4, 2, 3]
NO_TABLE = 0xFF
ALLOW_INPUT_LAYOUT = 1


def expected_lines(key):
    dispatch = key[15] & 0x80
    parameters = []
    resource = [NO_TABLE] * 5
    sampler = [NO_TABLE] * 5
    for stage in range(5):
        visibility = VISIBILITY_ALL if dispatch else STAGE_VISIBILITY[stage]
        views, buffers, samplers = key[stage], key[5 + stage], key[10 + stage]
        ranges = []
        if views:
            ranges.append((RANGE_SRV, views, 0, 0, 0))
        if buffers:
            ranges.append((RANGE_CBV, buffers, 0, 0, views))
        if ranges:
            resource[stage] = len(parameters)
            parameters.append((visibility, ranges))
        if samplers:
            sampler[stage] = len(parameters)
            parameters.append((visibility, [(RANGE_SAMPLER, samplers, 0, 0, APPEND)]))
    unordered = key[15] & 0x7F
    unordered_table = NO_TABLE
    if unordered:
        unordered_table = len(parameters)
        parameters.append((VISIBILITY_ALL, [(RANGE_UAV, unordered, 0, 0, APPEND)]))
    lines = ["tables " + " ".join(str(i) for i in resource + sampler + [unordered_table]),
             "signature flags %d static samplers 0 parameters %d" % (ALLOW_INPUT_LAYOUT, len(parameters))]
    for visibility, ranges in parameters:
        lines.append("parameter %d %d ranges %d" % (TABLE, visibility, len(ranges)))
        lines += ["range %d %d %d %d %d" % r for r in ranges]
    return lines


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    keys = sys.argv[2] if len(sys.argv) > 2 else "200"
    seed = sys.argv[3] if len(sys.argv) > 3 else "1"
    run = subprocess.run([sys.argv[1], keys, seed], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace")
    if run.returncode == 2:
        print(run.stdout)
        return 77
    if run.returncode != 0:
        print(run.stdout)
        print("FAIL: the probe exited %d" % run.returncode)
        return 1
    lines = run.stdout.splitlines()
    # Blocks of a key line and what follows it up to the next key line.
    blocks = []
    again = None
    for line in lines:
        if line.startswith("key "):
            blocks.append((bytes.fromhex(line[4:]), []))
        elif line.startswith("again "):
            again = [int(v) for v in line.split()[1:]]
        elif blocks:
            blocks[-1][1].append(line)
    failures = []
    if len(blocks) < int(keys) * 9 // 10:
        failures.append("only %d distinct keys of %s" % (len(blocks), keys))
    for key, got in blocks:
        want = expected_lines(key)
        if got != want:
            failures.append("key %s:\n  got  %s\n  want %s" % (key.hex(), "\n       ".join(got),
                                                              "\n       ".join(want)))
    dispatch = sum(1 for key, _ in blocks if key[15] & 0x80)
    if not 0 < dispatch < len(blocks):
        failures.append("%d of %d keys are dispatches: both kinds must be there" % (dispatch, len(blocks)))
    if again != [len(blocks), 0]:
        failures.append("asking again: %r, expected %d keys and no serialization" % (again, len(blocks)))
    if failures:
        print("\n".join(failures[:10]))
        print("FAIL: %d of %d root signatures differ" % (len(failures), len(blocks)))
        return 1
    print("%d root signatures read back as their keys' layouts (%d dispatches)" % (len(blocks), dispatch))
    return 0


if __name__ == "__main__":
    sys.exit(main())
