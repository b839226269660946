"""The stored forms of the 2D settings and the 2D rigid body checked from
outside: each is written by the tools' serialized-file writer
(physics2d-harness --write), loaded through the persistent object store and
written again (--rewrite); the two files must be byte-identical, and
serialized_dump.py's field walk must show the values the harness set.

  stored_form_check.py <physics2d-harness> <serialized_dump.py> <scratch folder>
"""

import os
import subprocess
import sys

EXPECTED = {
    "Physics2DSettings": {
        "m_Gravity.x": 0.5, "m_Gravity.y": -20.0, "m_VelocityIterations": 6,
        "m_DefaultContactOffset": 0.02, "m_QueriesHitTriggers": "false",
    },
    "Rigidbody2D": {
        "m_BodyType": 1, "m_Mass": 2.5, "m_GravityScale": -3.0, "m_Interpolate": 1, "m_Constraints": 5,
    },
}


def same(text, wanted):
    """Numbers within float precision, anything else as text."""
    if isinstance(wanted, str) or text is None:
        return text == wanted
    try:
        return abs(float(text) - wanted) <= 1e-6 * max(1.0, abs(wanted))
    except ValueError:
        return False


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return result.stdout


def main(argv):
    harness, reader, folder = argv[1:4]
    os.makedirs(folder, exist_ok=True)
    failures = []
    for class_name, fields in EXPECTED.items():
        first = os.path.join(folder, "%s-first.assets" % class_name)
        second = os.path.join(folder, "%s-second.assets" % class_name)
        run([harness, "--write", first, class_name])
        run([harness, "--rewrite", first, second])
        with open(first, "rb") as a, open(second, "rb") as b:
            if a.read() != b.read():
                failures.append("%s: the file written again differs" % class_name)
        walked = {}
        for line in run([sys.executable, reader, "fields", second, "1"]).splitlines()[1:]:
            parts = line.strip().split(" ", 2)
            if len(parts) == 3 and " = " in parts[2]:
                walked[parts[1]] = parts[2].split(" = ", 1)[1]
        for path, value in fields.items():
            if not same(walked.get(path), value):
                failures.append("%s: %s = %r, expected %r" % (class_name, path, walked.get(path), value))
    if failures:
        print("\n".join(failures))
        return 1
    print("stored forms of %s read back byte for byte" % ", ".join(EXPECTED))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
