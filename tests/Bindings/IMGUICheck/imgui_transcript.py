"""The grammar of the GUI input check's transcript, checked on its own:
every line is one event other than Layout and Repaint, written as

  <type> at <x>,<y> [button <b>] [key <code> char <n> shift <bool>]
      ids <a>,<b>,<c> focus <0|1|2|none|other> hot <bool>

with mouse types carrying a button and key types a key; the three ids are
distinct and ascending, and equal on every line (the same code asks for them
in every pass); no line is an "error:" line of the script's own checks
(a pass without its Layout, ids that differ from that Layout's, two repaints
of a display in one frame).

  imgui_transcript.py <transcript>   (exit 0 when it follows the grammar)
"""

import re
import sys

LINE = re.compile(r"^(?P<type>[A-Za-z]+) at -?\d+,-?\d+"
                  r"(?P<button> button \d+)?"
                  r"(?P<key> key [A-Za-z0-9]+ char \d+ shift (True|False))?"
                  r" ids (?P<ids>\d+,\d+,\d+) focus (0|1|2|none|other) hot (True|False)$")
MOUSE = {"MouseDown", "MouseUp", "MouseMove", "MouseDrag"}
KEY = {"KeyDown", "KeyUp"}


def grammar_failures(lines):
    failures = []
    first_ids = None
    for number, line in enumerate(lines, 1):
        if line.startswith("error:"):
            failures.append("line %d: %s" % (number, line))
            continue
        match = LINE.match(line)
        if match is None:
            failures.append("line %d does not follow the grammar: %s" % (number, line))
            continue
        kind = match.group("type")
        if (kind in MOUSE) != bool(match.group("button")) or (kind in KEY) != bool(match.group("key")):
            failures.append("line %d: %s events carry %s" % (number, kind, "a button" if kind in MOUSE else "a key"))
        ids = [int(i) for i in match.group("ids").split(",")]
        if not ids[0] < ids[1] < ids[2]:
            failures.append("line %d: the ids are not distinct and ascending" % number)
        if first_ids is None:
            first_ids = ids
        elif ids != first_ids:
            failures.append("line %d: ids %s, not %s as on the first line" % (number, ids, first_ids))
    return failures


def main():
    with open(sys.argv[1]) as text:
        failures = grammar_failures([line.rstrip("\n") for line in text if line.strip()])
    print("\n".join(failures) if failures else "the transcript follows the grammar")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
