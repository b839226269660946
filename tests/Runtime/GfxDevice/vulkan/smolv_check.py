#!/usr/bin/env python3
"""SMOL-V against the shader compiler: every GLSL file given is compiled with
glslangValidator for Vulkan 1.0, encoded with the tools' encoder, decoded
with the player's decoder (`smolv decode`), and the decoded module must equal
the compiler's byte for byte and pass spirv-val; a fragment stage whose
uniform block the player's push-constant rewrite moves (128 bytes of room)
must pass spirv-val after the rewrite too. Exit 77 (skipped) when the
compiler or validator is not installed.

  smolv_check.py <smolv tool> <work folder> <glsl files>...
"""
import os
import shutil
import subprocess
import sys


def main():
    tool, work, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
    for program in ("glslangValidator", "spirv-val"):
        if shutil.which(program) is None:
            print("skipped: %s is not installed" % program)
            return 77
    os.makedirs(work, exist_ok=True)
    failures = 0
    total_spirv = total_smolv = 0
    for source in sources:
        name = os.path.basename(source)
        spv = os.path.join(work, name + ".spv")
        smolv = os.path.join(work, name + ".smolv")
        decoded = os.path.join(work, name + ".decoded.spv")
        subprocess.run(["glslangValidator", "-V", "--target-env", "vulkan1.0", "-o", spv, source],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run([tool, "encode", spv, smolv], check=True)
        subprocess.run([tool, "decode", smolv, decoded], check=True)
        original = open(spv, "rb").read()
        if open(decoded, "rb").read() != original:
            print("FAIL %s: the decoded module differs from the compiler's" % name)
            failures += 1
            continue
        val = subprocess.run(["spirv-val", "--target-env", "vulkan1.0", decoded],
                             capture_output=True, text=True)
        if val.returncode != 0:
            print("FAIL %s: spirv-val: %s" % (name, val.stderr.strip()))
            failures += 1
            continue
        if name.endswith(".frag"):
            rewritten = os.path.join(work, name + ".push.spv")
            out = subprocess.run([tool, "push-constants", decoded, "128", rewritten], check=True,
                                 capture_output=True, text=True).stdout.split()
            if out[0] != "-1":
                val = subprocess.run(["spirv-val", "--target-env", "vulkan1.0", rewritten],
                                     capture_output=True, text=True)
                if val.returncode != 0:
                    print("FAIL %s: the push-constant rewrite: spirv-val: %s" % (name, val.stderr.strip()))
                    failures += 1
                    continue
                print("ok %s: block %s (%s bytes) moved to push constants" % (name, out[0], out[1]))
        size = os.path.getsize(smolv)
        total_spirv += len(original)
        total_smolv += size
        if size >= len(original):
            print("FAIL %s: the encoding (%d bytes) is not smaller than the module (%d)" % (name, size, len(original)))
            failures += 1
            continue
        print("ok %s: %d bytes of SPIR-V in %d of SMOL-V" % (name, len(original), size))
    print("%d passed, %d failed" % (len(sources) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
