"""The stored compute shader from outside: writes the sample with type trees
(sample-data --type-trees), walks the compute shader of its resources
(globalgamemanagers.assets, path id 5) with the python reader
(serialized_dump.py fields) and checks the walked fields against what the
sample puts there.

  compute_stored_check.py <sample-data> <serialized_dump.py> <scratch folder>
"""

import os
import re
import shutil
import subprocess
import sys

EXPECTED = [
    ("m_Name", '"compute"'),
    ("variants", "count=2"),
    ("variants[0].targetRenderer", "4"),
    ("variants[1].targetRenderer", "2"),
    ("variants[0].kernels[0].name", '"CSMain"'),
    ("variants[0].kernels[0].cbs[0].name", '"Params"'),
    ("variants[0].kernels[0].cbs[0].generatedName", '"<noninit>"'),
    ("variants[0].kernels[0].textures[0].name", '"_Source"'),
    ("variants[0].kernels[0].inBuffers[0].name", '"_Input"'),
    ("variants[0].kernels[0].outBuffers[0].name", '"_Result"'),
    ("variants[0].kernels[0].builtinSamplers", "count=0"),
    ("variants[0].constantBuffers[0].byteSize", "32"),
    ("variants[0].constantBuffers[0].params[1].name", '"_Offset"'),
    ("variants[0].constantBuffers[0].params[1].offset", "16"),
    ("variants[0].constantBuffers[0].params[1].colCount", "4"),
    ("variants[1].resourcesResolved", "false"),
]


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    tool, reader, scratch = argv[1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        subprocess.run([tool, "--type-trees", scratch], check=True, stdout=subprocess.DEVNULL)
        walked = subprocess.run([sys.executable, reader, "fields",
                                 os.path.join(scratch, "Sample_Data", "globalgamemanagers.assets"), "5"],
                                check=True, stdout=subprocess.PIPE, text=True).stdout
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    values = dict(re.findall(r"^  \d+ (\S+) .*? = (.*)$", walked, re.M))
    failures = []
    if not walked.startswith("object 5 ComputeShader ComputeShader"):
        failures.append("object 5 is not the compute shader")
    for name, expected in EXPECTED:
        if values.get(name) != expected:
            failures.append("%s: %r, expected %r" % (name, values.get(name), expected))
    code = values.get("variants[0].kernels[0].code", "")
    if not code.endswith("[%s]" % " ".join(str(b) for b in b"cs:sample")):
        failures.append("kernel code: %r" % code)
    if not values.get("variants[0].kernels[0].threadGroupSize", "").endswith("[64 1 1]"):
        failures.append("thread group size: %r" % values.get("variants[0].kernels[0].threadGroupSize"))
    if failures:
        print(walked)
        print("\n".join(failures))
        return 1
    print("the stored compute shader reads from outside as written")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
