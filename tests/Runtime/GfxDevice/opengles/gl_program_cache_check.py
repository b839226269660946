"""The OpenGL device's program binary cache folder, read from outside after
the GL default-shader probe ran on an empty cache (vk_default_shader_check.py
calls check() for its OpenGL back ends):

- "version" is 20 bytes: the 32-bit little-endian word 1, then the MD5 this
  script computes of the build version, the build platform's name in a
  15-byte field and the OS text the probe printed;
- every other file's name is 32 lower-case hexadecimal digits, the MD5 this
  script computes of the five stage texts (vertex, fragment, geometry, hull,
  domain, one after the other) the probe wrote under that name, and holds
  more than the 4-byte format word;
- every program the probe keyed has its file, and there is at least one.

Standard library only.
"""
import hashlib
import os
import re
import struct

# The build platform's name as the cache's signature takes it.
PLATFORM = b"WindowsPlayer"
PLATFORM_FIELD = 15
STAGES = ("vertex", "fragment", "geometry", "hull", "domain")


def signature(version, os_text):
    digest = hashlib.md5(version.encode() + PLATFORM.ljust(PLATFORM_FIELD, b"\0") + os_text.encode()).digest()
    return struct.pack("<I", 1) + digest


def check(folder, stages_folder, os_text, version):
    """The failures (empty when the folder is as the cache must leave it)."""
    failures = []
    try:
        names = sorted(os.listdir(folder))
    except OSError as error:
        return ["the cache folder %s cannot be read: %s" % (folder, error)]
    version_path = os.path.join(folder, "version")
    if not os.path.isfile(version_path):
        failures.append("no version file in " + folder)
    else:
        stored = open(version_path, "rb").read()
        if stored != signature(version, os_text):
            failures.append("version holds %s, not %s" % (stored.hex(), signature(version, os_text).hex()))
    keyed = {name.rsplit(".", 1)[0] for name in os.listdir(stages_folder)} if os.path.isdir(stages_folder) else set()
    programs = [name for name in names if name != "version"]
    if not programs:
        failures.append("no program file in " + folder)
    for name in programs:
        if not re.fullmatch(r"[0-9a-f]{32}", name):
            failures.append("%s is not a program file's name" % name)
            continue
        if name not in keyed:
            failures.append("%s: the probe wrote no stage texts for it" % name)
            continue
        texts = b"".join(open(os.path.join(stages_folder, name + "." + stage), "rb").read() for stage in STAGES)
        if hashlib.md5(texts).hexdigest() != name:
            failures.append("%s is not the MD5 of its stage texts (%s)" % (name, hashlib.md5(texts).hexdigest()))
        if os.path.getsize(os.path.join(folder, name)) <= 4:
            failures.append("%s holds no binary" % name)
    for name in sorted(keyed - set(programs)):
        failures.append("%s: keyed by the probe but not stored" % name)
    return failures
