"""The stored fields of a probe's object, read from outside.

A probe writes one object into a serialized file; its fields are walked by
the file's own type tree (tools/serialized/serialized_dump.py, which also
demands that they end exactly at the object's end). `read_fields` gives the
values by dotted name and the order of the top-level fields as they came
(`top` maps a dotted name to the part that counts as one field);
`rewrites_identically` has the probe read the file through the player's
reader and write it again, and compares the bytes.
"""

import io
import os
import subprocess
import sys
from contextlib import redirect_stdout

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "serialized"))
import serialized_dump  # noqa: E402


def read_fields(path, top=lambda name: name.split(".")[0]):
    text = io.StringIO()
    with redirect_stdout(text):
        serialized_dump.fields(path)
    values = {}
    order = []
    for line in text.getvalue().splitlines()[1:]:
        head, value = line.strip().split(" = ", 1)
        name = head.split(" ")[1]
        values[name] = value
        if not order or order[-1] != top(name):
            order.append(top(name))
    return values, order


def compare(values, order, wanted_order, expected):
    """The failures: the order of the wanted fields, then each expected value."""
    failures = []
    order = [name for name in order if name in wanted_order]
    if order != wanted_order:
        failures.append("field order %s" % order)
    for name, value in expected.items():
        if values.get(name) != value:
            failures.append("%s = %s, expected %s" % (name, values.get(name), value))
    return failures


def rewrites_identically(command, first, second):
    """`command` + ["reread", first, second] must write the same bytes."""
    subprocess.run(command + ["reread", first, second], check=True)
    with open(first, "rb") as a, open(second, "rb") as b:
        return a.read() == b.read()
