#!/usr/bin/env python3
"""Checks a managed script's JsonUtility output from outside.

Runs json-script-probe with the engine assembly and the check script's
assembly and compares what the script prints: the compact text, its round
trips through FromJson (from the compact and from the pretty text), an
object read from changed text, and the pretty text, which must also pass
python3 -m json.tool, as must the compact text.
"""
import subprocess
import sys

COMPACT = '{"a":5,"v":{"x":1.0,"y":2.0,"z":3.0},"b":true}'
CHANGED = '{"a":7,"v":{"x":1.0,"y":-4.0,"z":3.0},"b":false}'
PRETTY = ('{\n    "a": 5,\n    "v": {\n        "x": 1.0,\n        "y": 2.0,\n        "z": 3.0\n    },\n'
          '    "b": true\n}')


def json_tool_accepts(text):
    result = subprocess.run([sys.executable, '-m', 'json.tool'], input=text, capture_output=True, text=True)
    return result.returncode == 0


def main():
    probe, engine, script = sys.argv[1:4]
    run = subprocess.run([probe, engine, script], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        print('probe failed with %d\n%s\n%s' % (run.returncode, run.stdout, run.stderr))
        return 1
    marker = '--- JsonUtility ---\n'
    if marker not in run.stdout:
        print('the script printed no texts:\n' + run.stdout)
        return 1
    lines = run.stdout.split(marker, 1)[1].split('\n')
    failures = []
    if len(lines) < 5:
        failures.append('too few lines:\n' + run.stdout)
    else:
        expected = [('compact', COMPACT), ('from compact', COMPACT), ('from pretty', COMPACT),
                    ('from changed text', CHANGED)]
        for (what, text), line in zip(expected, lines):
            if line != text:
                failures.append('%s: %r, expected %r' % (what, line, text))
        pretty = '\n'.join(lines[4:]).rstrip('\n')
        if pretty != PRETTY:
            failures.append('pretty: %r, expected %r' % (pretty, PRETTY))
        for what, text in (('compact', lines[0]), ('pretty', pretty)):
            if not json_tool_accepts(text):
                failures.append('python3 -m json.tool refuses the %s text' % what)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
