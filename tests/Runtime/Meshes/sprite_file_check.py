#!/usr/bin/python3
"""Checks the Sprite's stored form from outside.

The probe writes one sprite into a serialized file; its fields are walked
here by the file's own type tree (tools/serialized/serialized_dump.py, which
also demands that they end exactly at the object's end), the fields must come
in the stored order with the sample's values, and the file read by the
player and written again must give the same bytes.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import stored_fields  # noqa: E402

ORDER = ["m_Name", "m_Rect", "m_Offset", "m_Border", "m_PixelsToUnits", "m_Pivot", "m_Extrude", "m_IsPolygon",
         "m_RD.texture", "m_RD.alphaTexture", "m_RD.m_SubMeshes", "m_RD.m_IndexBuffer", "m_RD.m_VertexData",
         "m_RD.textureRect", "m_RD.textureRectOffset", "m_RD.atlasRectOffset", "m_RD.settingsRaw",
         "m_RD.uvTransform"]

EXPECTED = {
    "m_Name": '"Probe"',
    "m_Rect.x": "2.0", "m_Rect.y": "4.0", "m_Rect.width": "20.0", "m_Rect.height": "10.0",
    "m_Border.x": "1.0", "m_Border.w": "4.0",
    "m_PixelsToUnits": "10.0",
    "m_Pivot.x": "0.25", "m_Pivot.y": "0.5",
    "m_Extrude": "3",
    "m_IsPolygon": "true",
    "m_RD.m_SubMeshes": "count=1",
    "m_RD.settingsRaw": "65",
}


def main():
    probe = sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        first = os.path.join(folder, "first.assets")
        second = os.path.join(folder, "second.assets")
        subprocess.run([probe, "write", first], check=True)
        values, order = stored_fields.read_fields(
            first, lambda name: ".".join(name.split(".")[:2]) if name.startswith("m_RD.") else name.split(".")[0])
        failures += stored_fields.compare(values, order, ORDER, EXPECTED)
        index = values.get("m_RD.m_IndexBuffer", "")
        if not index.startswith("count=12 ") or "[0 0 1 0 2 0 2 0 1 0 3 0]" not in index:
            failures.append("index bytes %s" % index)
        if not stored_fields.rewrites_identically([probe], first, second):
            failures.append("the reread file differs")
    for failure in failures:
        print("sprite file check failed: %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
