#!/usr/bin/env python3
"""Checks the instantiation probe's listing from outside: the clone lines
mirror the source subtree that starts at "Root" (same pre-order, names kept
except the root's "(Clone)"), every id is new, the copied root hangs under the
named parent, fathers are the copies' own, and each reference that named an
object of the copied set names its copy while the others are unchanged."""
import subprocess
import sys


def parse(line):
    head, *fields = line.split()
    return head, dict(field.split("=", 1) for field in fields)


def main():
    output = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    sources, clones, parent = [], [], None
    for line in output.splitlines():
        if line.startswith("parent="):
            parent = int(line.split("=", 1)[1])
            continue
        kind, fields = parse(line)
        record = {k: (v if k == "name" else int(v)) for k, v in fields.items()}
        (sources if kind == "source" else clones).append(record)

    start = next(i for i, r in enumerate(sources) if r["name"] == "Root")
    copied = sources[start:start + len(clones)]
    assert len(copied) == len(clones) == 4, (len(copied), len(clones))
    mapping = {}
    for s, c in zip(copied, clones):
        mapping[s["go"]] = c["go"]
        mapping[s["link"]] = c["link"]

    source_ids = {r[k] for r in sources for k in ("go", "link")}
    clone_ids = {r[k] for r in clones for k in ("go", "link")}
    assert not source_ids & clone_ids, "a clone reuses a source id"
    assert all(i < 0 for i in clone_ids), "clone ids must be run-time ids"

    inside = outside = 0
    for index, (s, c) in enumerate(zip(copied, clones)):
        expected_name = s["name"] + "(Clone)" if index == 0 else s["name"]
        assert c["name"] == expected_name, (c["name"], expected_name)
        expected_parent = parent if index == 0 else mapping[s["parent"]]
        assert c["parent"] == expected_parent, (c["name"], c["parent"], expected_parent)
        if s["ref"] in mapping:
            inside += 1
            assert c["ref"] == mapping[s["ref"]], (c["name"], "inside reference not remapped")
        else:
            outside += 1
            assert c["ref"] == s["ref"], (c["name"], "outside reference changed")
    assert inside >= 2 and outside >= 2, "the fixture must refer both inside and outside"
    print("instantiation probe check passed")


if __name__ == "__main__":
    main()
