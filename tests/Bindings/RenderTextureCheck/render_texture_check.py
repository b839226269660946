"""The render texture check from outside: plays the sample with
RenderTextureCheck.RenderTextureScript on the cube, compares each
"name: value" line it prints with the value expected here, and looks for
the errors the refused setters, the release of the active texture and the
second release of a temporary log.
"""

import sys

import game_script

EXPECTED = {
    "described": "64x32 depth 16 created False",
    "anti aliasing": "1",
    "create": "True True",
    "width": "64",
    "active": "True",
    "released": "False True",
    "reused": "True",
    "relative": "True",
    "temporary overloads": "24 0, 16 False 1",
    # Only the 24-bit depth buffer has stencil; the batch-mode screen has no
    # depth buffer at all.
    "stencil": "True False False",
    "shape": "True 4 False, True 3 False, 2",
    # Bits up to 0 store no depth buffer, 1..16 a 16-bit one, more 24 bits.
    "depth bits": "0 16 24 24 24 0",
    "temporary minus 8": "0",
    # 0 counts as a power of two; enabled is always true.
    "power of two": "True True, False",
    # A texture without surfaces has no id to be found by; a created one is
    # found by the id it is sampled under, until its release.
    "global shape": "False True",
    "global shape released": "True",
    "destroyed buffer": "True",
    "destroyed member": "NullReference",
    # Asking for a buffer creates the texture.
    "buffers": "True True",
    # A null colour array counts as none: logged, nothing changes.
    "target buffers": "ok",
    "blit material": "Argument: material is null",
    "multitap": "Argument: material is null",
}

LOGGED = [
    r"Invalid antiAliasing value \(must be 1, 2, 4 or 8\)",
    r"Setting width of already created render texture is not supported!",
    r"RenderTexture.GenerateMips failed: render texture does not have mip maps \(set useMipMap to true\).",
    r"Releasing render texture that is set to be RenderTexture.active!",
    r"Attempting to release RenderTexture that were not gotten as a temp buffer",
    r"Invalid color buffer count for SetTargetBuffers",
    # Two colour buffers of different sizes; a texture's colour buffer with
    # the screen's depth buffer.
    r"Camera.SetTargetBuffers can only accept RenderBuffers with same size.",
    r"You're trying to mix color and depth buffers from RenderTexture and from screen.",
]


def main():
    args = game_script.arguments("Render texture calls of a game script")
    status, log = game_script.play(args, until=r"^Done$")
    failures = game_script.printed_and_logged(log, EXPECTED, LOGGED)
    return game_script.report("Render texture", status, log, failures)


if __name__ == "__main__":
    sys.exit(main())
