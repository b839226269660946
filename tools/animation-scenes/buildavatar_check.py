"""The avatar builder scene from outside:

  buildavatar_check.py <orvex-build-data> <scenes folder> <scratch folder>

builds buildavatar.json (a game object whose script builds a 25-bone T-pose
hierarchy, a human avatar of it through AvatarBuilder.BuildHumanAvatar, reads
and writes human poses through a HumanPoseHandler and provokes the builder's
refusals) and plays it in batch mode; the log is checked by the rules of the
avatar builder check (tests/Runtime/Animation/AvatarBuilderCheck), which
derive every answer from the set-up's formulas and the script's hierarchy.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "physics-scenes"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "Runtime", "Animation", "AvatarBuilderCheck"))
import physics_scene  # noqa: E402
from avatar_builder_check import check  # noqa: E402

tool, scenes, scratch = sys.argv[1:4]
log = physics_scene.build_and_play(tool, scenes, scratch, "buildavatar.json", "BuildAvatar")
physics_scene.finish("buildavatar", log, check(log))
