#!/usr/bin/python3
"""Decodes the animation runtime records that `animation-blob round-trip`
writes, from their stored layout alone (fields in order at their natural
widths; little-endian natively, each 32-bit value byte-reversed when
swapped, bytes as they are; a float3 as three floats; arrays as a 32-bit
count and the elements; fixed-capacity arrays the same with the capacity as
the count; padding to 4 only where a record aligns), and prints the lines
the tool prints.

Usage: blob_dump.py <clip stream> <avatar stream> [--swapped]
       blob_dump.py check <animation-blob> <folder>   (the CTest check)
"""
import filecmp
import os
import struct
import subprocess
import sys


class Stream:
    def __init__(self, data, swapped):
        self.data = data
        self.at = 0
        self.order = ">" if swapped else "<"

    def _take(self, kind, size):
        if self.at + size > len(self.data):
            raise ValueError("stream ends at %d, %d bytes wanted" % (self.at, size))
        value = struct.unpack_from(self.order + kind, self.data, self.at)[0]
        self.at += size
        return value

    def u32(self):
        return self._take("I", 4)

    def i32(self):
        return self._take("i", 4)

    def f32(self):
        return self._take("f", 4)

    def byte(self):
        value = self.data[self.at]
        self.at += 1
        return value

    def align(self):
        self.at = (self.at + 3) & ~3

    def array(self, element):
        return [element() for _ in range(self.i32())]

    def fixed(self, capacity, element):
        count = self.i32()
        values = [element() for _ in range(count)]
        return values[:capacity]

    def float3(self):
        return (self.f32(), self.f32(), self.f32())

    def float4(self):
        return (self.f32(), self.f32(), self.f32(), self.f32())

    def xform(self):
        return {"t": self.float3(), "q": self.float4(), "s": self.float3()}

    def bools(self, count):
        values = [self.byte() for _ in range(count)]
        return values


def human_goal(s):
    return {"m_X": s.xform(), "m_WeightT": s.f32(), "m_WeightR": s.f32(), "m_HintT": s.float3(),
            "m_HintWeightT": s.f32()}


def hand_pose(s):
    return {"m_GrabX": s.xform(), "m_DoFArray": s.fixed(20, s.f32), "m_Override": s.f32(),
            "m_CloseOpen": s.f32(), "m_InOut": s.f32(), "m_Grab": s.f32()}


def human_pose(s):
    return {"m_RootX": s.xform(), "m_LookAtPosition": s.float3(), "m_LookAtWeight": s.float4(),
            "m_GoalArray": s.fixed(4, lambda: human_goal(s)), "m_LeftHandPose": hand_pose(s),
            "m_RightHandPose": hand_pose(s), "m_DoFArray": s.fixed(55, s.f32),
            "m_TDoFArray": s.fixed(8, s.float3)}


def clip_record(s):
    streamed = {"data": s.array(s.u32), "curveCount": s.u32()}
    dense = {"m_FrameCount": s.i32(), "m_CurveCount": s.u32(), "m_SampleRate": s.f32(),
             "m_BeginTime": s.f32(), "m_SampleArray": s.array(s.f32)}
    constant = {"data": s.array(s.f32)}
    binding = s.array(lambda: (s.u32(), s.u32(), s.u32()))
    return streamed, dense, constant, binding


BOOLS = ["m_Mirror", "m_LoopTime", "m_LoopBlend", "m_LoopBlendOrientation", "m_LoopBlendPositionY",
         "m_LoopBlendPositionXZ", "m_StartAtOrigin", "m_KeepOriginalOrientation", "m_KeepOriginalPositionY",
         "m_KeepOriginalPositionXZ", "m_HeightFromFeet"]


def line(out, name, value):
    out.append("%s %.9g" % (name, float(value)))


def read_clip(data, swapped):
    """A ClipMuscleConstant stream as a dict of its fields."""
    s = Stream(data, swapped)
    clip = read_clip_fields(s)
    if s.at != len(data):
        raise ValueError("clip: %d bytes left over" % (len(data) - s.at))
    return clip


def read_clip_fields(s):
    """The ClipMuscleConstant at the stream's position."""
    clip = {"m_DeltaPose": human_pose(s)}
    for name in ["m_StartX", "m_StopX", "m_LeftFootStartX", "m_RightFootStartX"]:
        clip[name] = s.xform()
    clip["m_AverageSpeed"] = s.float3()
    clip["m_Clip"] = clip_record(s)
    for name in ["m_StartTime", "m_StopTime", "m_OrientationOffsetY", "m_Level", "m_CycleOffset",
                 "m_AverageAngularSpeed"]:
        clip[name] = s.f32()
    clip["m_IndexArray"] = s.fixed(161, s.i32)
    clip["m_ValueArrayDelta"] = s.array(lambda: (s.f32(), s.f32()))
    clip["m_ValueArrayReferencePose"] = s.array(s.f32)
    clip.update(zip(BOOLS, s.bools(len(BOOLS))))
    s.align()
    return clip


def dump_clip(data, swapped, out):
    clip = read_clip(data, swapped)
    pose, stop_x, speed = clip["m_DeltaPose"], clip["m_StopX"], clip["m_AverageSpeed"]
    streamed, dense, constant, binding = clip["m_Clip"]
    floats = clip
    index, deltas = clip["m_IndexArray"], clip["m_ValueArrayDelta"]
    reference, flags = clip["m_ValueArrayReferencePose"], clip

    for axis, value in zip("xyz", pose["m_RootX"]["t"]):
        line(out, "clip.m_DeltaPose.m_RootX.t." + axis, value)
    line(out, "clip.m_DeltaPose.m_RootX.q.w", pose["m_RootX"]["q"][3])
    line(out, "clip.m_DeltaPose.m_GoalArray[1].m_WeightT", pose["m_GoalArray"][1]["m_WeightT"])
    line(out, "clip.m_DeltaPose.m_LeftHandPose.m_DoFArray[19]", pose["m_LeftHandPose"]["m_DoFArray"][19])
    line(out, "clip.m_DeltaPose.m_DoFArray[2]", pose["m_DoFArray"][2])
    for axis, value in zip("xyz", pose["m_TDoFArray"][7]):
        line(out, "clip.m_DeltaPose.m_TDoFArray[7]." + axis, value)
    line(out, "clip.m_StopX.q.y", stop_x["q"][1])
    line(out, "clip.m_StopX.s.z", stop_x["s"][2])
    for axis, value in zip("xyz", speed):
        line(out, "clip.m_AverageSpeed." + axis, value)
    for i, value in enumerate(streamed["data"]):
        line(out, "clip.m_Clip.m_StreamedClip.data[%d]" % i, value)
    line(out, "clip.m_Clip.m_StreamedClip.curveCount", streamed["curveCount"])
    line(out, "clip.m_Clip.m_DenseClip.m_FrameCount", dense["m_FrameCount"])
    line(out, "clip.m_Clip.m_DenseClip.m_SampleRate", dense["m_SampleRate"])
    line(out, "clip.m_Clip.m_DenseClip.m_BeginTime", dense["m_BeginTime"])
    for i, value in enumerate(dense["m_SampleArray"]):
        line(out, "clip.m_Clip.m_DenseClip.m_SampleArray[%d]" % i, value)
    for i, value in enumerate(constant["data"]):
        line(out, "clip.m_Clip.m_ConstantClip.data[%d]" % i, value)
    for i, (ident, kind, position) in enumerate(binding):
        at = "clip.m_Clip.m_Binding.m_ValueArray[%d]" % i
        line(out, at + ".m_ID", ident)
        line(out, at + ".m_Type", kind)
        line(out, at + ".m_Index", position)
    for name in ["m_StartTime", "m_StopTime", "m_Level", "m_AverageAngularSpeed"]:
        line(out, "clip." + name, floats[name])
    for i, value in enumerate(index):
        if value != -1:
            line(out, "clip.m_IndexArray[%d]" % i, value)
    for i, (start, stop) in enumerate(deltas):
        line(out, "clip.m_ValueArrayDelta[%d].m_Start" % i, start)
        line(out, "clip.m_ValueArrayDelta[%d].m_Stop" % i, stop)
    for i, value in enumerate(reference):
        line(out, "clip.m_ValueArrayReferencePose[%d]" % i, value)
    for name in ["m_LoopTime", "m_StartAtOrigin", "m_KeepOriginalPositionY", "m_HeightFromFeet"]:
        line(out, "clip." + name, 1 if flags[name] else 0)


def read_skeleton(s):
    nodes = s.array(lambda: (s.i32(), s.i32()))
    ids = s.array(s.u32)
    # Axes: pre and post rotation (4 floats each), sign, limit min and max
    # (3 each), length, then the type.
    axes = s.array(lambda: ([s.f32() for _ in range(18)], s.u32()))
    return nodes, ids, axes


def read_pose(s):
    return s.array(s.xform)


def read_human(s):
    human = {"root": s.xform(), "skeleton": read_skeleton(s), "pose": read_pose(s)}
    human["hands"] = [s.fixed(15, s.i32), s.fixed(15, s.i32)]
    human["handles"] = s.array(lambda: (s.xform(), s.u32(), s.u32()))
    human["colliders"] = s.array(lambda: (s.xform(), [s.u32() for _ in range(4)], [s.f32() for _ in range(4)]))
    human["bones"] = s.fixed(25, s.i32)
    human["masses"] = s.fixed(25, s.f32)
    human["collider_index"] = s.fixed(25, s.i32)
    human["tuning"] = [s.f32() for _ in range(8)]
    human["flags"] = s.bools(3)
    s.align()
    return human


def dump_avatar(data, swapped, out):
    s = Stream(data, swapped)
    nodes, ids, axes_array = read_skeleton(s)
    read_pose(s)
    read_pose(s)
    name_ids = s.array(s.u32)
    described = read_human(s)
    human = s.array(s.i32)
    s.array(s.i32)
    root_motion = s.i32()
    s.xform()
    read_skeleton(s)
    read_pose(s)
    s.array(s.i32)
    s.align()
    if s.at != len(data):
        raise ValueError("avatar: %d bytes left over" % (len(data) - s.at))
    for i, (parent, axes) in enumerate(nodes):
        line(out, "avatar.m_AvatarSkeleton.m_Node[%d].m_ParentId" % i, parent)
        line(out, "avatar.m_AvatarSkeleton.m_Node[%d].m_AxesId" % i, axes)
    for i, value in enumerate(ids):
        line(out, "avatar.m_AvatarSkeleton.m_ID[%d]" % i, value)
    for i, (values, kind) in enumerate(axes_array):
        line(out, "avatar.m_AvatarSkeleton.m_AxesArray[%d].m_Length" % i, values[17])
        line(out, "avatar.m_AvatarSkeleton.m_AxesArray[%d].m_Type" % i, kind)
    for i, value in enumerate(name_ids):
        line(out, "avatar.m_SkeletonNameIDArray[%d]" % i, value)
    for i, value in enumerate(human):
        line(out, "avatar.m_HumanSkeletonIndexArray[%d]" % i, value)
    for i, (parent, _) in enumerate(described["skeleton"][0]):
        line(out, "avatar.m_Human.m_Skeleton.m_Node[%d].m_ParentId" % i, parent)
    for b in range(25):
        line(out, "avatar.m_Human.m_HumanBoneIndex[%d]" % b, described["bones"][b])
        line(out, "avatar.m_Human.m_HumanBoneMass[%d]" % b, described["masses"][b])
    line(out, "avatar.m_Human.m_Scale", described["tuning"][0])
    line(out, "avatar.m_Human.m_HasLeftHand", described["flags"][0])
    line(out, "avatar.m_RootMotionBoneIndex", root_motion)


def dump(clip_path, avatar_path, swapped):
    out = []
    with open(clip_path, "rb") as f:
        dump_clip(f.read(), swapped, out)
    with open(avatar_path, "rb") as f:
        dump_avatar(f.read(), swapped, out)
    return out


def check(tool, folder):
    printed = subprocess.run([tool, "round-trip", folder], capture_output=True, text=True, check=True)
    tool_lines = printed.stdout.splitlines()
    failures = []
    for name in ("clip", "avatar"):
        a = os.path.join(folder, name + ".native.rewrite")
        b = os.path.join(folder, name + ".swapped.rewrite")
        if not filecmp.cmp(a, b, shallow=False):
            failures.append("%s: the rewrites of the native and the swapped read differ" % name)
        if not filecmp.cmp(a, os.path.join(folder, name + ".native"), shallow=False):
            failures.append("%s: the rewrite differs from the first writing" % name)
    for swapped in (False, True):
        suffix = ".swapped" if swapped else ".native"
        decoded = dump(os.path.join(folder, "clip" + suffix), os.path.join(folder, "avatar" + suffix), swapped)
        if decoded != tool_lines:
            diff = [(x, y) for x, y in zip(decoded, tool_lines) if x != y][:5]
            failures.append("%s decode disagrees with the tool (%d vs %d lines): %s"
                            % (suffix, len(decoded), len(tool_lines), diff))
    for failure in failures:
        print(failure)
    print("%d values decoded the same from both streams" % len(tool_lines))
    print("%d passed, %d failed" % (5 - len(failures), len(failures)))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check(sys.argv[2], sys.argv[3])
    if len(sys.argv) in (3, 4):
        for text in dump(sys.argv[1], sys.argv[2], len(sys.argv) == 4 and sys.argv[3] == "--swapped"):
            print(text)
        return 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
