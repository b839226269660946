#!/usr/bin/env python3
"""Rewrites the mixed fixtures of every format version, 2 to 17, in both byte
orders with "serialized-dump rewrite" and reads source and result with the
independent reader of tools/serialized: the result must be a file of the
same format and byte order, give the same objects (path id, class, script
type index, stripped flag, bytes), the same script types and externals,
and be dumped again by the tool itself.

  serialized_rewrite_check.py <serialized-dump> <fixture folder>"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "tools",
                                "serialized"))
import serialized_dump  # noqa: E402


def objects(info):
    result = []
    for entry in info["objects"]:
        start = info["data_offset"] + entry["start"]
        result.append((entry["path_id"], entry["class"], entry["script_index"], entry["stripped"],
                       info["data"][start:start + entry["size"]].hex()))
    return result


def main():
    dump, folder = sys.argv[1], sys.argv[2]
    failures = []
    for version in range(2, 18):
        for order in ("le", "be"):
            source = os.path.join(folder, "mixed-v%d-%s.serialized" % (version, order))
            rewritten = source + ".rewritten"
            run = subprocess.run([dump, "rewrite", source, rewritten], capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("v%d %s: rewrite failed: %s" % (version, order, run.stderr.strip()))
                continue
            before = serialized_dump.parse(source)
            try:
                after = serialized_dump.parse(rewritten)
            except serialized_dump.FormatError as error:
                failures.append("v%d %s: rewritten file unreadable: %s" % (version, order, error))
                continue
            name = "v%d %s" % (version, order)
            for field in ("version", "big_endian", "type_trees", "script_types", "externals"):
                if before[field] != after[field]:
                    failures.append("%s: %s %r became %r" % (name, field, before[field], after[field]))
            if objects(before) != objects(after):
                failures.append("%s: objects %r became %r" % (name, objects(before), objects(after)))
            if after["type_trees"] and any(record["tree"] is None for record in after["types"]):
                failures.append("%s: a type record without its tree" % name)
            again = subprocess.run([dump, "dump", rewritten], capture_output=True, text=True)
            if again.returncode != 0:
                failures.append("%s: the tool refuses its own file: %s" % (name, again.stderr.strip()))
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print("rewrite: formats 2 to 17 in both byte orders give the same objects")


if __name__ == "__main__":
    main()
