"""The render pipeline check from outside: plays the sample with
RenderPipelineCheck.PipelineScript on the cube, which installs a test
pipeline and renders the sample's camera from the script, and compares
each "name: value" line printed with the value expected here. The pipeline
gets that one camera (far plane 100);
its culling parameters have the six frustum planes, lights and occlusion
culling asked for, the far plane as shadow distance and no probe sorting.
Culling without planes gives empty arrays with the error logged; the light
index buffer check and the out-of-range light are logged; face 6 of a point
shadow is refused with identity matrices and no planes. The renderer
draw's sort part comes from the camera (no sorting, perspective, its
position); a renderer draw without a culling result and a shadow draw of a
light past the visible lights log their errors and the submit goes on. The context and the
culling result kept past the pipeline call (also inside a later call), and
a made-up context, are refused with InvalidOperationException; a null camera or buffer with
NullReferenceException. No managed record may differ in size from the
engine's.
"""

import re
import sys

import game_script

EXPECTED = {
    "before": "True",
    "set": "True",
    "cameras": "1 Main Camera",
    "parameters": "True 6 6 100 0",
    "no planes": "0 0",
    "culled": "True True",
    "bounds out of range": "False",
    "point face 6": "False 0 1 1 1",
    "sort settings": "0 False -10",
    "released buffer": "NullReference",
    "submit": "ok",
    "executed after release": "7,8,9",
    "null camera": "NullReference",
    "null buffer": "NullReference",
    "earlier context in a later call": "InvalidOperation",
    "earlier culling in a later call": "InvalidOperation",
    "pipeline called": "True",
    "kept context": "InvalidOperation",
    "kept culling": "InvalidOperation",
    "made up context": "InvalidOperation",
    "removed": "True",
}

LOGGED = [
    r"Culling parameters has no valid culling planes",
    r"Out of range light index",
    r"FillLightIndices Compute buffer size must be big enough to hold the full light index count\.",
    r"A valid CullResults must be assigned to DrawRenderers",
    r"Light index must be a valid shadow casting light",
]


def main():
    args = game_script.arguments("Scriptable render loop calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    if re.search(r"The managed \S+ is \d+ bytes", log):
        failures.append("a managed record differs in size from the engine's")
    return game_script.report("RenderPipeline", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
