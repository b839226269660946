// AnimationClip objects read from bytes. The first byte picks the reader
// (bit 0: the converting reader led by the class's own type tree; bit 1:
// swapped byte order); the rest is the object's data. Whatever the data:
// a muscle clip kept passes its check and samples at eight times (forwards,
// the same time again, backwards, before the start, past the end) with its
// root motion and human pose, and the clip written back reads again to the
// same writing (compressed clips: to the same rotation curve count).

#include <limits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipMotion.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
TypeTree* s_ClipTree = nullptr;

typedef TypedObjectHolder<AnimationClip> ClipHolder;

void Setup()
{
    Initialize();
    s_ClipTree = MakeClassTypeTree<AnimationClip>();
}

void SampleKept(AnimationClip& clip)
{
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (muscle == nullptr)
        return;
    FUZZ_CHECK(CheckClipMuscleConstant(*muscle) == nullptr);
    ChainedBlobAllocator arena(kMemTempAlloc);
    const Clip& curves = *muscle->m_Clip;
    ClipMemory* memory = CreateClipMemory(curves, arena);
    ClipMemory* previousMemory = CreateClipMemory(curves, arena);
    ClipOutput* output = CreateClipOutput(curves, arena);
    ClipOutput* previous = CreateClipOutput(curves, arena);
    FUZZ_CHECK(memory != nullptr && previousMemory != nullptr && output != nullptr && previous != nullptr);
    const float times[] = {0.0f, 0.4f, 0.4f, 1.7f, 0.2f, -2.0f, 1e7f, std::numeric_limits<float>::quiet_NaN()};
    float last = 0.0f;
    for (float time : times)
    {
        SampleClipCurves(curves, last, *previousMemory, *previous);
        SampleClipCurves(curves, time, *memory, *output);
        if (output->m_Count == 0)
            continue;
        ClipMotionInput input;
        input.m_PreviousNormalizedTime = last;
        input.m_NormalizedTime = time;
        MotionOutput motion;
        ComputeClipMotion(*muscle, input, previous->m_Values.Get(), output->m_Values.Get(), motion, true);
        HumanPose pose;
        GetClipHumanPose(*muscle, input, output->m_Values.Get(), motion, pose);
        last = time;
    }
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    bool compressed = false;
    size_t rotationCurves = 0;
    {
        ClipHolder first;
        ReadByMode(*first.object, *s_ClipTree, stored, mode);
        SampleKept(*first.object);
        native = Write(*first.object);
        compressed = first.object->m_Compressed;
        rotationCurves = first.object->m_RotationCurves.size();
    }
    {
        ClipHolder again;
        FUZZ_CHECK(Read(*again.object, native, false));
        SampleKept(*again.object);
        if (!compressed)
            FUZZ_CHECK(Write(*again.object) == native);
        else
            FUZZ_CHECK(again.object->m_RotationCurves.size() == rotationCurves);
    }
    return 0;
}

namespace
{
// animation_clip: mode byte (bit 0 converting reader, bit 1 swapped), then
// a stored AnimationClip: a legacy clip with every curve kind and an event
// for each reader, a compressed one, and generic and human muscle clips.
void FillClip(AnimationClip& clip, bool compressed, int muscle)
{
    clip.SetName("SeedClip");
    clip.m_Legacy = muscle == 0;
    clip.m_Compressed = compressed;
    QuaternionCurve& rotation = clip.m_RotationCurves.emplace_back();
    rotation.path = "Root/Arm";
    rotation.curve.AddKey(
        QuaternionKeyframe(0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0.1f, 0, 0), Quaternionf(0, 0.1f, 0, 0)));
    rotation.curve.AddKey(QuaternionKeyframe(0.5f, Quaternionf(0, 0.2588f, 0, 0.9659f), Quaternionf(0, 0, 0, 0),
                                             Quaternionf(0, 0.3f, 0, 0)));
    Vector3Curve& position = clip.m_PositionCurves.emplace_back();
    position.path = "Root";
    position.curve.AddKey(Vector3Keyframe(0.0f, Vector3f(0, 1, 0)));
    FloatCurve& value = clip.m_FloatCurves.emplace_back();
    value.attribute = "m_Intensity";
    value.curve.AddKey(Keyframe(0.25f, 3.0f, 0.0f, 0.0f));
    PPtrCurve& reference = clip.m_PPtrCurves.emplace_back();
    reference.attribute = "m_Sprite";
    reference.curve.push_back(PPtrKeyframe{0.5f, {}});
    AnimationEvent& event = clip.m_Events.emplace_back();
    event.time = 0.25f;
    event.functionName = "Footstep";
    if (muscle != 0)
    {
        BlobAllocator& arena = clip.GetBlobAllocator();
        StreamedClipWords stream;
        const StreamedClipKey keys[] = {{0, 0, 0, 1, 0}, {1, 0, 0.5f, 0, 1}};
        stream.AddFrame(0.0f, keys, 2);
        stream.AddFrame(1e30f, nullptr, 0);
        const float samples[] = {0, 1, 2, 3};
        const float constants[] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
        ClipCurveData data;
        data.streamedWords = stream.GetWords().data();
        data.streamedWordCount = stream.GetWords().size();
        data.streamedCurveCount = 2;
        data.denseFrameCount = 2;
        data.denseCurveCount = 2;
        data.denseSampleRate = 2.0f;
        data.denseSamples = samples;
        data.constants = constants;
        data.constantCount = 5;
        ClipMuscleConstant* constant = arena.Construct<ClipMuscleConstant>();
        constant->m_Clip.Set(CreateClip(data, arena));
        constant->m_StopTime = 1.0f;
        constant->m_LoopTime = true;
        if (muscle == 2)
        {
            // Root T from curves 0..2, root Q from the constants, a muscle.
            for (int32_t i = 0; i < 7; ++i)
                constant->m_IndexArray[7 + i] = 2 + i;
            constant->m_IndexArray[42] = 1;
            BlobArray::Allocate(&arena, constant->m_ValueArrayDeltaCount, constant->m_ValueArrayDelta, 9);
        }
        clip.SetMuscleClip(constant, 2048);
        GenericBinding& binding = clip.GetBindingConstant().genericBindings.emplace_back();
        binding.typeID = 4;
        binding.attribute = 1;
    }
}

// The clip's seeds for each reader; the swapped writing must read back to
// the native one.
void SeedClip(const std::filesystem::path& folder, const char* name, bool compressed, int muscle)
{
    ClipHolder holder;
    FillClip(*holder.object, compressed, muscle);
    const std::vector<uint8_t> native = SeedEachReader(folder, "animation_clip", name, *holder.object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*holder.object, tree, 0);
    TreeSwapper swapper(native);
    FUZZ_CHECK(swapper.Run(tree));
    ClipHolder swapped;
    FUZZ_CHECK(Read(*swapped.object, swapper.Result(), true));
    FUZZ_CHECK(Write(*swapped.object) == native);
}
} // namespace

void SeedAnimationClip(const std::filesystem::path& folder)
{
    SeedClip(folder, "legacy", false, 0);
    SeedClip(folder, "compressed", true, 0);
    SeedClip(folder, "generic-muscle", false, 1);
    SeedClip(folder, "human-muscle", false, 2);
}
FUZZ_SEEDS(SeedAnimationClip)
