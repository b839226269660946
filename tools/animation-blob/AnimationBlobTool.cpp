// animation-blob round-trip <folder>: builds a clip muscle constant and an
// avatar skeleton, writes each with the project's writer natively
// ("<name>.native") and byte-swapped along the record's own type tree
// ("<name>.swapped"), reads both back (the native and the swapped reader,
// each into its own arena), writes each read record again natively
// ("<name>.native.rewrite", "<name>.swapped.rewrite") and prints the values
// read from the swapped stream, one "name value" a line, floats with nine
// significant digits. blob_dump.py decodes the written streams on its own
// and prints the same lines.
//
// animation-blob sample-clip <folder>: builds a looping muscle clip with
// streamed, sampled and constant curves, writes it natively ("muscle-clip.
// native") and byte-swapped ("muscle-clip.swapped"), reads both back and
// rewrites them natively (".native.rewrite", ".swapped.rewrite"), then
// samples the swapped read at ten normalized times (past the loop's end,
// backwards, before zero) and prints "time <k> <clip time>" and
// "value <k> <curve> <value>" lines. clip_sample.py decodes the stream and
// evaluates the curves on its own.
//
// animation-blob clip <folder>: an AnimationClip with a compressed rotation
// curve, a float curve of Hermite keys and that muscle clip, written by the
// clip's own transfer ("clip.native"), read back and written again
// ("clip.native.rewrite"); prints "legacy <k> <time> <value>" for the float
// curve of the read clip at ten times, then the sample-clip lines of its
// muscle clip. clip_sample.py decodes the object's stream on its own.
//
// animation-blob controller <folder>: an AnimatorController of two layers
// (a 1D tree over "Speed" on the first; a simple directional, a freeform
// directional and a freeform cartesian tree over "MoveX" and "MoveY" on the
// second) and a trigger "Jump", made by the data-folder builder's controller
// writer (tools/scene-builder/AnimationAssets.h), written by the controller's own transfer
// ("controller.native"), read back in the player's reader and written again
// ("controller.native.rewrite"). Prints "tree <name> <kind> <children>",
// then, evaluated from the read controller, "weights 1d <x> <w>..." for x in
// {-1, 0, 0.25, 1, 2} and "weights <name> <x> <y> <w>..." over a 5 x 5 grid
// of each 2D tree: the node weights of the root's children. blend_weights.py
// decodes the stream and computes the weights on its own.
//
// animation-blob read-clips <serialized file>: loads every object of a
// serialized file (a data folder's assets) through the player's store and
// prints each AnimationClip, sorted by name: "clip <name> <rate> <wrap>
// <compressed>", then per float, position and rotation curve "curve <kind>
// <i> <path> [<attribute>]" (kind "float", "position" or "rotation"), its
// keys "key <kind> <i> <k> <time>" followed by the value, in and out slopes
// (1, 3 or 4 numbers each) and its values at the sample times "value <kind>
// <i> <time> <value>".

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tools/scene-builder/AnimationAssets.h"

namespace
{
// Nine significant digits tell any two floats apart. Integers take the same route, so one of ten
// digits is printed rounded: 3735928559 comes out as 3.73592856e+09, and a script that compares
// the lines has to format alike.
void Line(const char* name, double value)
{
    std::printf("%s %.9g\n", name, value);
}

void Line(const std::string& name, double value)
{
    Line(name.c_str(), value);
}

// Gives fields all over the record values that are easy to tell apart and leaves the rest as
// constructed. The record and all its arrays live in the arena, which must outlive every use of
// the clip.
ClipMuscleConstant* BuildClip(BlobAllocator& arena)
{
    ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
    clip->m_DeltaPose.m_RootX.t = math::float3(0.5f, -1.25f, 2.0f);
    // Elements inside the arrays are set, not the first ones, so a wrong element size or count
    // shifts the value to another printed name.
    clip->m_DeltaPose.m_GoalArray[1].m_WeightT = 0.75f;
    clip->m_DeltaPose.m_LeftHandPose.m_DoFArray[19] = -0.125f;
    clip->m_DeltaPose.m_DoFArray[2] = 0.3f;
    clip->m_DeltaPose.m_TDoFArray[7] = math::float3(7.0f, 8.0f, 9.0f);
    clip->m_StopX.q = math::float4(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    clip->m_AverageSpeed = math::float3(3.0f, 0.0f, 4.0f);
    clip->m_StartTime = 0.25f;
    clip->m_StopTime = 1.75f;
    clip->m_Level = 0.1f;
    clip->m_AverageAngularSpeed = 2.0f;
    // Print leaves out entries of -1, so these two, near both ends of the array, are the ones it
    // is meant to show.
    clip->m_IndexArray[0] = 4;
    clip->m_IndexArray[160] = 5;
    clip->m_LoopTime = true;
    clip->m_HeightFromFeet = true;
    // Each array is allocated together with its count, which the writer and the print loops go by.
    // Delta and reference pose are both given three entries because one loop fills them.
    BlobArray::Allocate(&arena, clip->m_ValueArrayDeltaCount, clip->m_ValueArrayDelta, 3);
    BlobArray::Allocate(&arena, clip->m_ValueArrayReferencePoseCount, clip->m_ValueArrayReferencePose, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        clip->m_ValueArrayDelta[i] = ValueDelta{float(i), float(i) + 0.5f};
        // 1/3, 1/4 and 1/5; the first and last have no exact binary form, so they also test the
        // printed precision.
        clip->m_ValueArrayReferencePose[i] = 1.0f / float(i + 3);
    }
    Clip* curves = BlobArray::AllocateRecord(&arena, clip->m_Clip);
    BlobArray::Allocate(&arena, curves->m_StreamedClip.m_DataCount, curves->m_StreamedClip.data, 2);
    // Plain test words, not key frames as BuildSampledClip makes them. This clip is written, read
    // and printed, but not sampled.
    curves->m_StreamedClip.data[0] = 0xDEADBEEFu;
    curves->m_StreamedClip.data[1] = 7u;
    curves->m_StreamedClip.curveCount = 1;
    curves->m_DenseClip.m_FrameCount = 2;
    curves->m_DenseClip.m_CurveCount = 2;
    curves->m_DenseClip.m_SampleRate = 30.0f;
    curves->m_DenseClip.m_BeginTime = 0.25f;
    // One sample for each curve in each frame: 2 frames of 2 curves make 4. The three numbers must
    // be kept in step by hand.
    BlobArray::Allocate(&arena, curves->m_DenseClip.m_SampleCount, curves->m_DenseClip.m_SampleArray, 4);
    for (uint32_t i = 0; i < 4; ++i)
        curves->m_DenseClip.m_SampleArray[i] = 0.1f * float(i + 1);
    BlobArray::Allocate(&arena, curves->m_ConstantClip.m_DataCount, curves->m_ConstantClip.data, 1);
    curves->m_ConstantClip.data[0] = 42.0f;
    ValueArrayConstant* binding = BlobArray::AllocateRecord(&arena, curves->m_Binding);
    BlobArray::Allocate(&arena, binding->m_Count, binding->m_ValueArray, 2);
    // Entry 0 keeps the values it was allocated with, so the output also shows an untouched entry
    // next to a set one.
    binding->m_ValueArray[1] = ValueConstant{0xABCDu, 7u, 1u};
    return clip;
}

AvatarConstant* BuildAvatar(BlobAllocator& arena)
{
    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    Skeleton* skeleton = BlobArray::AllocateRecord(&arena, avatar->m_AvatarSkeleton);
    // Each parent comes before its children and -1 marks the root: node 1 hangs under 0, and nodes
    // 2 and 3 both under 1.
    const int32_t parents[] = {-1, 0, 1, 1};
    const uint32_t ids[] = {0u, 0xded10611u, 0x8c21c2ceu, 0x12345678u};
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, 4);
    // Runs parallel to the nodes: the id at an index belongs to the node at the same index, so
    // both counts must be equal.
    BlobArray::Allocate(&arena, skeleton->m_IDCount, skeleton->m_ID, 4);
    for (uint32_t i = 0; i < 4; ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        // Gives -1, 0, 1 and 2, so the signed field is seen with a negative value as well.
        skeleton->m_Node[i].m_AxesId = int32_t(i) - 1;
        skeleton->m_ID[i] = ids[i];
    }
    BlobArray::Allocate(&arena, avatar->m_SkeletonNameIDCount, avatar->m_SkeletonNameIDArray, 2);
    avatar->m_SkeletonNameIDArray[0] = 0xded10611u;
    avatar->m_SkeletonNameIDArray[1] = 0x8c21c2ceu;
    BlobArray::Allocate(&arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, 3);
    avatar->m_HumanSkeletonIndexArray[0] = 1;
    avatar->m_HumanSkeletonIndexArray[1] = 2;
    avatar->m_HumanSkeletonIndexArray[2] = -1;
    // A human description over the 25 body bones in the trait's hierarchy.
    Human* human = BlobArray::AllocateRecord(&arena, avatar->m_Human);
    Skeleton* body = BlobArray::AllocateRecord(&arena, human->m_Skeleton);
    BlobArray::Allocate(&arena, body->m_NodeCount, body->m_Node, Human::kBoneCount);
    BlobArray::Allocate(&arena, body->m_IDCount, body->m_ID, Human::kBoneCount);
    for (uint32_t b = 0; b < Human::kBoneCount; ++b)
    {
        // Taken from the trait's table rather than written out here, so the skeleton follows that
        // hierarchy. With one node for each bone, in bone order, a bone's index below is its own
        // number.
        body->m_Node[b].m_ParentId = HumanTrait::GetParentBone(int32_t(b));
        body->m_ID[b] = 0x100u + b;
        human->m_HumanBoneIndex[b] = int32_t(b);
    }
    human->m_Scale = 1.5f;
    human->m_HasLeftHand = true;
    avatar->m_RootMotionBoneIndex = 2;
    return avatar;
}

void PrintFloat3(const std::string& name, const math::float3& v)
{
    Line(name + ".x", v.x);
    Line(name + ".y", v.y);
    Line(name + ".z", v.z);
}

// The names spell the path of each field, because the script that decodes the stream prints the
// same names. Renaming one here breaks that match. Only the chosen fields are printed.
void Print(const ClipMuscleConstant& clip)
{
    PrintFloat3("clip.m_DeltaPose.m_RootX.t", clip.m_DeltaPose.m_RootX.t);
    Line("clip.m_DeltaPose.m_RootX.q.w", clip.m_DeltaPose.m_RootX.q.w);
    Line("clip.m_DeltaPose.m_GoalArray[1].m_WeightT", clip.m_DeltaPose.m_GoalArray[1].m_WeightT);
    Line("clip.m_DeltaPose.m_LeftHandPose.m_DoFArray[19]", clip.m_DeltaPose.m_LeftHandPose.m_DoFArray[19]);
    Line("clip.m_DeltaPose.m_DoFArray[2]", clip.m_DeltaPose.m_DoFArray[2]);
    PrintFloat3("clip.m_DeltaPose.m_TDoFArray[7]", clip.m_DeltaPose.m_TDoFArray[7]);
    Line("clip.m_StopX.q.y", clip.m_StopX.q.y);
    Line("clip.m_StopX.s.z", clip.m_StopX.s.z);
    PrintFloat3("clip.m_AverageSpeed", clip.m_AverageSpeed);
    const Clip& curves = *clip.m_Clip;
    // This and the following loops run to the counts read from the stream, so a wrong count shows
    // as missing or extra lines.
    for (uint32_t i = 0; i < curves.m_StreamedClip.m_DataCount; ++i)
        Line("clip.m_Clip.m_StreamedClip.data[" + std::to_string(i) + "]", curves.m_StreamedClip.data[i]);
    Line("clip.m_Clip.m_StreamedClip.curveCount", curves.m_StreamedClip.curveCount);
    Line("clip.m_Clip.m_DenseClip.m_FrameCount", curves.m_DenseClip.m_FrameCount);
    Line("clip.m_Clip.m_DenseClip.m_SampleRate", curves.m_DenseClip.m_SampleRate);
    Line("clip.m_Clip.m_DenseClip.m_BeginTime", curves.m_DenseClip.m_BeginTime);
    for (uint32_t i = 0; i < curves.m_DenseClip.m_SampleCount; ++i)
        Line("clip.m_Clip.m_DenseClip.m_SampleArray[" + std::to_string(i) + "]", curves.m_DenseClip.m_SampleArray[i]);
    for (uint32_t i = 0; i < curves.m_ConstantClip.m_DataCount; ++i)
        Line("clip.m_Clip.m_ConstantClip.data[" + std::to_string(i) + "]", curves.m_ConstantClip.data[i]);
    const ValueArrayConstant& binding = *curves.m_Binding;
    for (uint32_t i = 0; i < binding.m_Count; ++i)
    {
        const std::string at = "clip.m_Clip.m_Binding.m_ValueArray[" + std::to_string(i) + "]";
        Line(at + ".m_ID", binding.m_ValueArray[i].m_ID);
        Line(at + ".m_Type", binding.m_ValueArray[i].m_Type);
        Line(at + ".m_Index", binding.m_ValueArray[i].m_Index);
    }
    Line("clip.m_StartTime", clip.m_StartTime);
    Line("clip.m_StopTime", clip.m_StopTime);
    Line("clip.m_Level", clip.m_Level);
    Line("clip.m_AverageAngularSpeed", clip.m_AverageAngularSpeed);
    // Skips the unset entries; for the clip of BuildClip that leaves index 0 with 4 and index 160
    // with 5.
    for (uint32_t i = 0; i < ClipMuscleConstant::kIndexCount; ++i)
        if (clip.m_IndexArray[i] != -1)
            Line("clip.m_IndexArray[" + std::to_string(i) + "]", clip.m_IndexArray[i]);
    for (uint32_t i = 0; i < clip.m_ValueArrayDeltaCount; ++i)
    {
        Line("clip.m_ValueArrayDelta[" + std::to_string(i) + "].m_Start", clip.m_ValueArrayDelta[i].m_Start);
        Line("clip.m_ValueArrayDelta[" + std::to_string(i) + "].m_Stop", clip.m_ValueArrayDelta[i].m_Stop);
    }
    for (uint32_t i = 0; i < clip.m_ValueArrayReferencePoseCount; ++i)
        Line("clip.m_ValueArrayReferencePose[" + std::to_string(i) + "]", clip.m_ValueArrayReferencePose[i]);
    Line("clip.m_LoopTime", clip.m_LoopTime);
    Line("clip.m_StartAtOrigin", clip.m_StartAtOrigin);
    Line("clip.m_KeepOriginalPositionY", clip.m_KeepOriginalPositionY);
    Line("clip.m_HeightFromFeet", clip.m_HeightFromFeet);
}

// RoundTrip picks this overload or the clip's by the type of its record, so another record type
// needs its own Print before it can be used there.
void Print(const AvatarConstant& avatar)
{
    const Skeleton& skeleton = *avatar.m_AvatarSkeleton;
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
    {
        Line("avatar.m_AvatarSkeleton.m_Node[" + std::to_string(i) + "].m_ParentId", skeleton.m_Node[i].m_ParentId);
        Line("avatar.m_AvatarSkeleton.m_Node[" + std::to_string(i) + "].m_AxesId", skeleton.m_Node[i].m_AxesId);
    }
    for (uint32_t i = 0; i < skeleton.m_IDCount; ++i)
        Line("avatar.m_AvatarSkeleton.m_ID[" + std::to_string(i) + "]", skeleton.m_ID[i]);
    for (uint32_t i = 0; i < avatar.m_SkeletonNameIDCount; ++i)
        Line("avatar.m_SkeletonNameIDArray[" + std::to_string(i) + "]", avatar.m_SkeletonNameIDArray[i]);
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
        Line("avatar.m_HumanSkeletonIndexArray[" + std::to_string(i) + "]", avatar.m_HumanSkeletonIndexArray[i]);
    const Human& human = *avatar.m_Human;
    for (uint32_t i = 0; i < human.m_Skeleton->m_NodeCount; ++i)
        Line("avatar.m_Human.m_Skeleton.m_Node[" + std::to_string(i) + "].m_ParentId",
             human.m_Skeleton->m_Node[i].m_ParentId);
    for (uint32_t b = 0; b < Human::kBoneCount; ++b)
    {
        Line("avatar.m_Human.m_HumanBoneIndex[" + std::to_string(b) + "]", human.m_HumanBoneIndex[b]);
        // The builder sets no masses, so these lines show whether the constructed values come
        // through unchanged.
        Line("avatar.m_Human.m_HumanBoneMass[" + std::to_string(b) + "]", human.m_HumanBoneMass[b]);
    }
    Line("avatar.m_Human.m_Scale", human.m_Scale);
    Line("avatar.m_Human.m_HasLeftHand", human.m_HasLeftHand);
    Line("avatar.m_RootMotionBoneIndex", avatar.m_RootMotionBoneIndex);
}

// Binary mode keeps bytes equal to a line feed from being translated on Windows. An existing file
// is replaced, and the stream closes at the end of the statement.
void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// Serializes a record natively, with the arena its data lives in, and copies the result into a
// standard vector for Save and the swapper.
template<class T>
std::vector<uint8_t> Write(T& record, BlobAllocator& arena)
{
    const dynamic_array<uint8_t> bytes = WriteBlobRecord(record, arena);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Writes, swaps, reads back both ways and rewrites one record; prints what
// the swapped read gave. False when a step fails.
template<class T>
bool RoundTrip(const std::filesystem::path& folder, const char* name, T& record, BlobAllocator& arena)
{
    const std::vector<uint8_t> native = Write(record, arena);
    TypeTree tree;
    BuildBlobRecordTypeTree<T>(tree);
    // The swapped stream is derived from the native one by walking the record's type tree, not by
    // a second writer. This also tests the tree: a wrong size in it makes the walk fail or the
    // swapped read go astray.
    fuzzobjects::TreeSwapper swapper(native);
    if (!swapper.Run(tree))
    {
        std::fprintf(stderr, "%s: the written stream does not follow its type tree\n", name);
        return false;
    }
    const std::vector<uint8_t>& swapped = swapper.Result();
    // Both streams are saved before they are read back, so they are there to look at when a read
    // fails.
    Save(folder / (std::string(name) + ".native"), native);
    Save(folder / (std::string(name) + ".swapped"), swapped);

    // One arena for each read, so the two results share no memory. The reserved size follows the
    // stream: 1000 bytes reserve 2064.
    ChainedBlobAllocator fromNative, fromSwapped;
    fromNative.Reserve(2 * native.size() + 64);
    fromSwapped.Reserve(2 * swapped.size() + 64);
    T* a = fromNative.Construct<T>();
    T* b = fromSwapped.Construct<T>();
    if (!ReadBlobRecord(*a, fromNative, native.data(), native.size(), kBlobReadNative, nullptr, name) ||
        !ReadBlobRecord(*b, fromSwapped, swapped.data(), swapped.size(), kBlobReadSwapped, nullptr, name))
        return false;
    // Both reads are rewritten natively, the swapped one too, so both rewrites can be compared
    // byte for byte with the ".native" file. The tool only saves them.
    Save(folder / (std::string(name) + ".native.rewrite"), Write(*a, fromNative));
    Save(folder / (std::string(name) + ".swapped.rewrite"), Write(*b, fromSwapped));
    Print(*b);
    return true;
}
} // namespace

// Three streamed curves keyed at 0, 0.6 and 1.3 seconds (closed far ahead),
// two sampled curves at 4 frames a second from 0.1 and two constants; the
// clip loops over 0..2 seconds.
ClipMuscleConstant* BuildSampledClip(BlobAllocator& arena)
{
    StreamedClipWords stream;
    // A frame lists just the curves that have a key at its time: all three at 0, curves 0 and 2 at
    // 0.6, curve 1 at 1.3.
    const StreamedClipKey first[] = {
        {0, 0.5f, -1.0f, 2.0f, 0.25f}, {1, 0.0f, 0.0f, 1.5f, -1.0f}, {2, -0.25f, 0.75f, 0.0f, 3.0f}};
    const StreamedClipKey second[] = {{0, 1.0f, 0.0f, -0.5f, 1.0f}, {2, 0.0f, -2.0f, 1.0f, 2.5f}};
    const StreamedClipKey third[] = {{1, 0.125f, -0.5f, 0.0f, 0.75f}};
    stream.AddFrame(0.0f, first, 3);
    stream.AddFrame(0.6f, second, 2);
    stream.AddFrame(1.3f, third, 1);
    // A closing frame without keys. Its huge time means that any time sampled after 1.3 still has
    // a frame ahead of it.
    stream.AddFrame(1e30f, nullptr, 0);
    // Fourteen values for 7 frames of 2 curves. At 4 frames a second from 0.1 the last frame lies
    // at 0.1 + 6 / 4 = 1.6 seconds, so the end of the 2-second loop is past the samples.
    const float samples[] = {0.0f, 1.0f, 0.5f, 2.0f, 1.5f, -1.0f, 2.5f, 0.25f, 3.0f, 4.0f, -0.5f, 1.25f, 2.0f, 0.0f};
    const float constants[] = {0.375f, -6.5f};
    ClipCurveData data;
    // `data` only borrows these pointers. The words are taken after the last AddFrame, since a
    // further frame could move them, and all the arrays must live until CreateClip has run.
    data.streamedWords = stream.GetWords().data();
    data.streamedWordCount = stream.GetWords().size();
    data.streamedCurveCount = 3;
    data.denseFrameCount = 7;
    data.denseCurveCount = 2;
    data.denseSampleRate = 4.0f;
    data.denseBeginTime = 0.1f;
    data.denseSamples = samples;
    data.constants = constants;
    data.constantCount = 2;
    ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
    clip->m_Clip.Set(CreateClip(data, arena));
    clip->m_StartTime = 0.0f;
    clip->m_StopTime = 2.0f;
    clip->m_LoopTime = true;
    return clip;
}

void PrintSamples(const ClipMuscleConstant& muscle, BlobAllocator& arena)
{
    const Clip& clip = *muscle.m_Clip;
    // The memory is carried from one sample to the next, so the order of the times below is part
    // of the test: they first run forward, then step back to 0.3 and below zero.
    ClipMemory* memory = CreateClipMemory(clip, arena);
    ClipOutput* output = CreateClipOutput(clip, arena);
    const float normalized[] = {0.0f, 0.1f, 0.35f, 0.5f, 0.72f, 0.9f, 1.05f, 1.6f, 0.3f, -0.2f};
    for (uint32_t k = 0; k < sizeof(normalized) / sizeof(normalized[0]); ++k)
    {
        float inCycle, cycle;
        // Without a cycle offset, 0.35 of the clip from 0 to 2 seconds is 0.7 seconds, and 1.05
        // wraps to 0.05, which is 0.1 seconds. The last argument is true only for the negative
        // time. The two cycle results are not printed.
        const float time = ComputeClipTime(normalized[k], muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset,
                                           muscle.m_LoopTime, 1.0f, inCycle, cycle, normalized[k] < 0.0f);
        SampleClipCurves(clip, time, *memory, *output);
        std::printf("time %u %.9g\n", k, double(time));
        // Covers streamed, sampled and constant curves together: 3 + 2 + 2 = 7 values a time for
        // the clip of BuildSampledClip.
        for (uint32_t i = 0; i < output->m_Count; ++i)
            std::printf("value %u %u %.9g\n", k, i, double(output->m_Values[i]));
    }
}

bool WriteClipObject(const std::filesystem::path& folder)
{
    // Has to come before the first holder, which creates an engine object.
    fuzzobjects::Initialize();
    fuzzobjects::TypedObjectHolder<AnimationClip> holder;
    AnimationClip& clip = *holder.object;
    clip.SetName("ToolClip");
    clip.m_Compressed = true;
    QuaternionCurve& rotation = clip.m_RotationCurves.emplace_back();
    rotation.path = "Root/Arm";
    // Two keys, from no rotation to 45 degrees about y: 0.3826834 and 0.9238795 are the sine and
    // cosine of 22.5 degrees.
    rotation.curve.AddKey(QuaternionKeyframe(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Quaternionf(0, 0.5f, 0, 0),
                                             Quaternionf(0, 0.5f, 0, 0)));
    rotation.curve.AddKey(QuaternionKeyframe(0.75f, Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f),
                                             Quaternionf(0, 0.25f, 0, 0), Quaternionf(0, 0.25f, 0, 0)));
    FloatCurve& curve = clip.m_FloatCurves.emplace_back();
    curve.attribute = "m_Intensity";
    curve.path = "Lamp";
    curve.curve.AddKey(Keyframe(0.0f, 1.0f, 0.0f, 2.0f));
    // The slopes on the two sides of the middle key differ, so a reader that mixed them up would
    // change the curve on both sides of 0.5.
    curve.curve.AddKey(Keyframe(0.5f, 2.5f, -1.0f, 0.5f));
    curve.curve.AddKey(Keyframe(1.25f, 0.5f, 0.0f, 0.0f));
    // Built in the clip's own allocator, so the muscle data lives as long as the clip that points
    // to it.
    clip.SetMuscleClip(BuildSampledClip(clip.GetBlobAllocator()), 2048);
    const std::vector<uint8_t> first = fuzzobjects::Write(clip);
    Save(folder / "clip.native", first);
    fuzzobjects::TypedObjectHolder<AnimationClip> again;
    // The later conditions guard what follows: the first float curve and the muscle clip of the
    // read object are used below without another check.
    if (!fuzzobjects::Read(*again.object, first, false) || !again.object->HasMuscleClip() ||
        again.object->m_FloatCurves.size() != 1)
        return false;
    Save(folder / "clip.native.rewrite", fuzzobjects::Write(*again.object));
    // The printed values come from the object that was read back, so they cover the transfer as
    // well as the evaluation.
    AnimationCurve& read = again.object->m_FloatCurves[0].curve;
    // Before the first key, on the keys at 0, 0.5 and 1.25, between them, and past the last.
    const float times[] = {-0.5f, 0.0f, 0.1f, 0.25f, 0.5f, 0.6f, 0.9f, 1.2f, 1.25f, 2.0f};
    for (uint32_t k = 0; k < sizeof(times) / sizeof(times[0]); ++k)
        std::printf("legacy %u %.9g %.9g\n", k, double(times[k]), double(read.Evaluate(times[k])));
    // Holds only the working memory of the sampling; the clip itself stays in the allocator of the
    // read object.
    ChainedBlobAllocator arena;
    PrintSamples(*again.object->GetMuscleClip(), arena);
    return true;
}

namespace
{
// One blend tree to build and evaluate: the state's name, the tree kind as a number from 0 to 3 in
// the order of the list below, and one position for each child. The 1D tree uses x alone.
struct ToolTree
{
    const char* name;
    uint32_t kind;
    std::vector<Vector2fRecord> positions;
};

void PrintChildWeights(const BlendTreeWorkspace& workspace, uint32_t children)
{
    // Node 0 is the root, so the weights of its children start at 1. This holds for the trees
    // built here, whose children are all leaves directly under the root.
    for (uint32_t i = 1; i <= children; ++i)
        std::printf(" %.9g", double(workspace.m_Weights[i]));
    std::printf("\n");
}

bool WriteController(const std::filesystem::path& folder)
{
    fuzzobjects::Initialize();
    const std::vector<ToolTree> trees = {
        {"1d", 0, {{-0.5f, 0}, {0.5f, 0}, {1.5f, 0}}},
        {"simple", 1, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}}},
        {"polar", 2, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1.5f, 1.5f}}},
        {"cartesian", 3, {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}}},
    };
    // The 1D tree on the base layer, the 2D ones on "Upper" at half weight;
    // the leaves play the two clips in turn.
    ControllerDefinition definition;
    // The order matters: the float parameters get the value indices 0, 1 and 2, by which the
    // evaluation below sets Speed, MoveX and MoveY.
    definition.parameters = {
        {"Speed", kValueFloat}, {"MoveX", kValueFloat}, {"MoveY", kValueFloat}, {"Jump", kValueTrigger}};
    definition.layers.resize(2);
    definition.layers[1].name = "Upper";
    definition.layers[1].weight = 0.5f;
    for (size_t t = 0; t < trees.size(); ++t)
    {
        // The first tree goes to layer 0, the others to layer 1 in list order. The lookup after
        // the read repeats this rule, so tree t is state t - 1 of the second layer.
        StateDefinition& state = definition.layers[t == 0 ? 0 : 1].states.emplace_back();
        state.name = trees[t].name;
        state.motion.treeKind = trees[t].kind;
        state.motion.parameterX = t == 0 ? "Speed" : "MoveX";
        state.motion.parameterY = "MoveY";
        state.motion.positions = trees[t].positions;
        // Indices into the clip list filled below; five children get 0, 1, 0, 1, 0.
        for (size_t i = 0; i < trees[t].positions.size(); ++i)
            state.motion.childClips.push_back(uint32_t(i % 2));
    }

    // The clips stay empty, since only node weights are printed. They are kept in scope until the
    // end because the controller refers to them.
    fuzzobjects::TypedObjectHolder<AnimationClip> walk, run;
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(walk.object));
    clips.push_back(PPtr<AnimationClip>(run.object));
    fuzzobjects::TypedObjectHolder<AnimatorController> controller;
    controller.object->SetName("ToolController");
    std::string problem;
    if (!FillAnimatorController(*controller.object, definition, clips, problem))
    {
        std::fprintf(stderr, "the controller: %s\n", problem.c_str());
        return false;
    }
    const std::vector<uint8_t> first = fuzzobjects::Write(*controller.object);
    Save(folder / "controller.native", first);
    fuzzobjects::TypedObjectHolder<AnimatorController> again;
    // The controller is used only if it both read and reports itself valid; everything evaluated
    // below comes from this copy.
    if (!fuzzobjects::Read(*again.object, first, false) || !again.object->IsValid())
        return false;
    Save(folder / "controller.native.rewrite", fuzzobjects::Write(*again.object));

    const ControllerConstant& read = *again.object->GetControllerConstant(true);
    ChainedBlobAllocator work;
    ArenaRecordAllocator workRecords(work);
    // Made from the layout stored in the controller, so its float slots are the ones the trees'
    // parameters refer to. Layout and values go into the input together.
    ValueArray* values = CreateValueArray(*read.m_Values, work);
    BlendTreeInput input;
    input.m_ValuesConstant = read.m_Values.Get();
    input.m_Values = values;
    const float grid[] = {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f};
    for (size_t t = 0; t < trees.size(); ++t)
    {
        const StateMachineConstant& machine = *read.m_StateMachineArray[t == 0 ? 0 : 1];
        const StateConstant& state = *GetStateConstant(machine, t == 0 ? 0 : uint32_t(t - 1));
        const BlendTreeConstant& tree = *GetStateBlendTreeConstant(state, 0);
        const uint32_t children = tree.m_NodeArray[0]->m_ChildCount;
        std::printf("tree %s %u %u\n", again.object->GetStringFromID(state.m_NameID).c_str(),
                    tree.m_NodeArray[0]->m_BlendType, children);
        // Sized by the tree's own node count, root included, so each tree gets new buffers instead
        // of sharing one size.
        BlendTreeOutput* output = CreateBlendTreeOutput(tree.m_NodeCount, workRecords);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, workRecords);
        if (t == 0)
        {
            // The children sit at -0.5, 0.5 and 1.5, so -1 and 2 lie outside the range and test
            // its ends. 0.25 lies three quarters of the way from the first child to the second.
            for (float x : {-1.0f, 0.0f, 0.25f, 1.0f, 2.0f})
            {
                values->m_FloatValues[0] = x;
                EvaluateBlendTree(tree, input, *output, workspace, nullptr, 0);
                std::printf("weights 1d %.9g", double(x));
                PrintChildWeights(*workspace, children);
            }
            continue;
        }
        // 25 points, with x in the outer loop; the order of the printed lines follows from this.
        for (float x : grid)
            for (float y : grid)
            {
                values->m_FloatValues[1] = x;
                values->m_FloatValues[2] = y;
                EvaluateBlendTree(tree, input, *output, workspace, nullptr, 0);
                std::printf("weights %s %.9g %.9g", trees[t].name, double(x), double(y));
                PrintChildWeights(*workspace, children);
            }
    }
    return true;
}
} // namespace

// Takes the sampled clip through the same steps as RoundTrip, but under other file names and with
// sampled values printed instead of fields.
bool SampleClip(const std::filesystem::path& folder)
{
    ChainedBlobAllocator arena;
    ClipMuscleConstant* built = BuildSampledClip(arena);
    const std::vector<uint8_t> native = Write(*built, arena);
    TypeTree tree;
    BuildBlobRecordTypeTree<ClipMuscleConstant>(tree);
    fuzzobjects::TreeSwapper swapper(native);
    if (!swapper.Run(tree))
        return false;
    Save(folder / "muscle-clip.native", native);
    Save(folder / "muscle-clip.swapped", swapper.Result());
    ChainedBlobAllocator fromNative, fromSwapped;
    ClipMuscleConstant* a = fromNative.Construct<ClipMuscleConstant>();
    ClipMuscleConstant* b = fromSwapped.Construct<ClipMuscleConstant>();
    if (!ReadBlobRecord(*a, fromNative, native.data(), native.size(), kBlobReadNative, nullptr, "sample-clip") ||
        !ReadBlobRecord(*b, fromSwapped, swapper.Result().data(), swapper.Result().size(), kBlobReadSwapped, nullptr,
                        "sample-clip"))
        return false;
    Save(folder / "muscle-clip.native.rewrite", Write(*a, fromNative));
    Save(folder / "muscle-clip.swapped.rewrite", Write(*b, fromSwapped));
    // The record is checked before it is sampled, because sampling follows the counts and arrays
    // that were read. The returned text completes the sentence printed below; null means no
    // complaint.
    if (const char* problem = CheckClipMuscleConstant(*b))
    {
        std::fprintf(stderr, "the muscle clip %s\n", problem);
        return false;
    }
    PrintSamples(*b, fromSwapped);
    return true;
}

// These overloads let PrintReadCurve handle each value type alike. Each number brings its own
// leading space, so they can be chained after any start of a line.
void PrintComponents(float v)
{
    std::printf(" %.9g", double(v));
}

void PrintComponents(const Vector3f& v)
{
    std::printf(" %.9g %.9g %.9g", double(v.x), double(v.y), double(v.z));
}

void PrintComponents(const Quaternionf& q)
{
    std::printf(" %.9g %.9g %.9g %.9g", double(q.x), double(q.y), double(q.z), double(q.w));
}

// The times each read curve is evaluated at: before the first key, on keys,
// between them and past the last.
const float kReadSampleTimes[] = {-0.25f, 0.0f, 0.1f, 0.3f, 0.5f, 0.75f, 1.0f, 1.2f, 1.25f, 2.0f};

// Prints the keys first and then the values at the fixed times. A curve without keys gives no
// "key" lines but is still evaluated at all ten times.
template<class T>
void PrintReadCurve(const char* kind, size_t i, AnimationCurveTpl<T>& curve)
{
    for (int k = 0; k < curve.GetKeyCount(); ++k)
    {
        const KeyframeTpl<T>& key = curve.GetKey(k);
        std::printf("key %s %zu %d %.9g", kind, i, k, double(key.time));
        PrintComponents(key.value);
        PrintComponents(key.inSlope);
        PrintComponents(key.outSlope);
        std::printf("\n");
    }
    for (float t : kReadSampleTimes)
    {
        std::printf("value %s %zu %.9g", kind, i, double(t));
        PrintComponents(curve.Evaluate(t));
        std::printf("\n");
    }
}

// The index starts again at 0 for each kind of curve, so only kind and index together name a curve
// within its clip.
void PrintReadClip(AnimationClip& clip)
{
    std::printf("clip %s %.9g %d %d\n", clip.GetName(), double(clip.m_SampleRate), int(clip.m_WrapMode),
                int(clip.m_Compressed));
    for (size_t i = 0; i < clip.m_FloatCurves.size(); ++i)
    {
        FloatCurve& entry = clip.m_FloatCurves[i];
        std::printf("curve float %zu %s %s\n", i, entry.path.c_str(), entry.attribute.c_str());
        PrintReadCurve("float", i, entry.curve);
    }
    for (size_t i = 0; i < clip.m_PositionCurves.size(); ++i)
    {
        std::printf("curve position %zu %s\n", i, clip.m_PositionCurves[i].path.c_str());
        PrintReadCurve("position", i, clip.m_PositionCurves[i].curve);
    }
    for (size_t i = 0; i < clip.m_RotationCurves.size(); ++i)
    {
        std::printf("curve rotation %zu %s\n", i, clip.m_RotationCurves[i].path.c_str());
        PrintReadCurve("rotation", i, clip.m_RotationCurves[i].curve);
    }
}

int ReadClips(const char* path)
{
    // The file system and the asynchronous reader are set up before the store, which loads through
    // them, and the object system before any object can be made from the file.
    CreateFileSystem();
    InitializeAsyncReadManager();
    fuzzobjects::Initialize();
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    // Stays 1 when the file cannot be opened and also when it holds no clip, so an empty result is
    // not taken for success.
    int result = 1;
    // Zero means success here.
    if (store->LoadFileCompletely(path) == 0)
    {
        std::vector<Object*> clips;
        Object::FindObjectsOfType(AnimationClip::GetTypeStatic(), clips);
        // Sorted by the bytes of the name, so the output does not depend on the order in which
        // objects are found. Clips of the same name may come out in either order.
        std::sort(clips.begin(), clips.end(),
                  [](Object* a, Object* b) { return std::strcmp(a->GetName(), b->GetName()) < 0; });
        for (Object* clip : clips)
            PrintReadClip(*static_cast<AnimationClip*>(clip));
        result = clips.empty() ? 1 : 0;
    }
    else
        std::fprintf(stderr, "cannot open %s\n", path);
    return result;
}

// Exits with 2 on wrong usage, 1 when a step fails and 0 otherwise. Every mode takes exactly one
// argument after its name.
int main(int argc, char** argv)
{
    const bool roundTrip = argc == 3 && std::strcmp(argv[1], "round-trip") == 0;
    const bool sampleClip = argc == 3 && std::strcmp(argv[1], "sample-clip") == 0;
    const bool clipObject = argc == 3 && std::strcmp(argv[1], "clip") == 0;
    const bool readClips = argc == 3 && std::strcmp(argv[1], "read-clips") == 0;
    const bool controller = argc == 3 && std::strcmp(argv[1], "controller") == 0;
    if (!roundTrip && !sampleClip && !clipObject && !readClips && !controller)
    {
        std::fprintf(stderr, "usage: animation-blob round-trip|sample-clip|clip|controller <folder>\n"
                             "       animation-blob read-clips <serialized file>\n");
        return 2;
    }
    // Comes before anything that uses the engine's memory, in every mode.
    InitializeCore();
    // Handled before the folder is created, because its argument names an existing file and not a
    // folder to write to.
    if (readClips)
        return ReadClips(argv[2]);
    const std::filesystem::path folder(argv[2]);
    std::filesystem::create_directories(folder);
    if (sampleClip)
        return SampleClip(folder) ? 0 : 1;
    if (clipObject)
        return WriteClipObject(folder) ? 0 : 1;
    if (controller)
        return WriteController(folder) ? 0 : 1;
    // One arena holds both records and serves their first writing, so it has to last until both
    // round trips are done.
    ChainedBlobAllocator arena;
    ClipMuscleConstant* clip = BuildClip(arena);
    AvatarConstant* avatar = BuildAvatar(arena);
    // The clip goes first; if it fails, the avatar is neither written nor printed.
    if (!RoundTrip(folder, "clip", *clip, arena) || !RoundTrip(folder, "avatar", *avatar, arena))
        return 1;
    return 0;
}
