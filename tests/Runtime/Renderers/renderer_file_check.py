#!/usr/bin/python3
"""Checks the stored forms of the renderer-side classes from outside.

For each kind the probe writes one sample object into a serialized file;
its fields are walked here by the file's own type tree (which must end
exactly at the object's end), must come in the stored order with the
sample's values, and the file read by the player and written again must give
the same bytes.
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import stored_fields  # noqa: E402

KINDS = {
    "sorting-group": (
        ["m_GameObject", "m_Enabled", "m_SortingLayer", "m_SortingOrder"],
        {"m_Enabled": "0", "m_SortingLayer": "0", "m_SortingOrder": "-300"},
    ),
    # Every renderer field in its stored place, the flag bytes from the
    # record's bits, then the mesh renderer's own.
    "mesh-renderer": (
        ["m_GameObject", "m_Enabled", "m_CastShadows", "m_ReceiveShadows", "m_MotionVectors", "m_LightProbeUsage",
         "m_ReflectionProbeUsage", "m_LightmapIndex", "m_LightmapIndexDynamic", "m_LightmapTilingOffset",
         "m_LightmapTilingOffsetDynamic", "m_Materials", "m_StaticBatchInfo", "m_StaticBatchRoot", "m_ProbeAnchor",
         "m_LightProbeVolumeOverride", "m_SortingLayer", "m_SortingOrder", "m_AdditionalVertexStreams"],
        {"m_Enabled": "true", "m_CastShadows": "2", "m_ReceiveShadows": "0", "m_MotionVectors": "2",
         "m_LightProbeUsage": "2", "m_ReflectionProbeUsage": "0", "m_LightmapIndex": "3",
         "m_LightmapIndexDynamic": "65535", "m_LightmapTilingOffset.x": "0.5", "m_LightmapTilingOffset.y": "0.25",
         "m_LightmapTilingOffset.z": "0.125", "m_LightmapTilingOffsetDynamic.x": "1.0",
         "m_StaticBatchInfo.firstSubMesh": "1", "m_StaticBatchInfo.subMeshCount": "2", "m_SortingLayer": "0",
         "m_SortingOrder": "-3"},
    ),
    # The renderer fields first (only their ends are named here), then the
    # skinned renderer's own; the local bounds set, so not dirty.
    "skinned-mesh-renderer": (
        ["m_GameObject", "m_Enabled", "m_Materials", "m_SortingLayer", "m_SortingOrder", "m_Quality",
         "m_UpdateWhenOffscreen", "m_SkinnedMotionVectors", "m_Mesh", "m_Bones", "m_BlendShapeWeights", "m_RootBone",
         "m_AABB", "m_DirtyAABB"],
        {"m_Quality": "2", "m_UpdateWhenOffscreen": "true", "m_SkinnedMotionVectors": "false", "m_Mesh.m_FileID": "0",
         "m_RootBone.m_FileID": "0", "m_AABB.m_Center.x": "1.0", "m_AABB.m_Center.y": "2.0",
         "m_AABB.m_Center.z": "3.0", "m_AABB.m_Extent.x": "0.5", "m_AABB.m_Extent.y": "0.25",
         "m_AABB.m_Extent.z": "0.125", "m_DirtyAABB": "false"},
    ),
    # The renderer fields first (only their ends are named here), then the
    # sprite renderer's own.
    "sprite-renderer": (
        ["m_GameObject", "m_Enabled", "m_CastShadows", "m_Materials", "m_SortingLayer", "m_SortingOrder", "m_Sprite",
         "m_Color", "m_FlipX", "m_FlipY", "m_DrawMode", "m_Size", "m_AdaptiveModeThreshold", "m_SpriteTileMode"],
        {"m_Enabled": "true", "m_SortingOrder": "12", "m_Sprite.m_FileID": "0", "m_Color.r": "1.0", "m_Color.g": "0.5",
         "m_Color.b": "0.25", "m_Color.a": "0.75", "m_FlipX": "true", "m_FlipY": "false", "m_DrawMode": "2",
         "m_Size.x": "3.0", "m_Size.y": "1.5", "m_AdaptiveModeThreshold": "0.125", "m_SpriteTileMode": "1"},
    ),
}


def main():
    probe = sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for kind, (order, expected) in KINDS.items():
            first = os.path.join(folder, kind + "-first.assets")
            second = os.path.join(folder, kind + "-second.assets")
            subprocess.run([probe, kind, "write", first], check=True)
            values, found = stored_fields.read_fields(first)
            failures += ["%s: %s" % (kind, f) for f in stored_fields.compare(values, found, order, expected)]
            if not stored_fields.rewrites_identically([probe, kind], first, second):
                failures.append("%s: the reread file differs" % kind)
    for failure in failures:
        print("renderer file check failed: %s" % failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
