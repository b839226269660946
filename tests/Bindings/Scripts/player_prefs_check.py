"""Player preferences persist between two runs of the game under a fresh
home folder: the first run stores an int, a float and a string and deletes a
fourth key; the second reads them back and finds the deleted key gone. The
preferences file appears under that home folder."""

import os
import re
import shutil

import game_script

args = game_script.arguments(__doc__)
home = game_script.scratch_folder("prefs-home-")
try:
    env = dict(os.environ)
    env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    status, log = game_script.play(args, timeout=60, env=dict(env, PREFS_RUN="write"))
    if status != 0 or not re.search(r"^PlayerPrefsRuns: written$", log, re.M):
        game_script.fail("the writing run (exit %d)" % status, log)
    stored = [os.path.join(root, name) for root, _, names in os.walk(home) for name in names]
    if not stored:
        game_script.fail("no preferences file under " + home, log)
    status, log = game_script.play(args, timeout=60, env=dict(env, PREFS_RUN="read"))
    expected = "PlayerPrefsRuns: int=42 float=2.5 string=gr\u00fc\u00dfe/../\u65e5\u672c deleted=False"
    if status != 0 or not re.search("^" + re.escape(expected) + "$", log, re.M):
        game_script.fail("the reading run (exit %d) did not print %r" % (status, expected), log)
    print("player preferences: read back in a second run; stored in " + ", ".join(stored))
finally:
    shutil.rmtree(home, ignore_errors=True)
