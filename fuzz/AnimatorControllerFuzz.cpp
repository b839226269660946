// AnimatorController and AnimatorOverrideController objects read from
// bytes. The first byte picks the reader (bit 0: the converting reader led
// by the class's own type tree; bit 1: swapped byte order) and the class
// (bit 2: the override controller); the rest is the object's data. Whatever
// the data: a controller that keeps a constant has one that passes the
// controller constant check, its working memory is made, and every blend
// tree of every state weighs its children at three parameter values into
// entries of positive weight, in leaf order; an override controller answers
// its queries and builds its clip set without a wrapped controller; either
// written back reads again to the same writing.

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Core/BlendTreeWeights.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
void EvaluateTrees(const StateConstant& state, ControllerMemory& memory, const ValueArrayConstant* parameters)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    ValueArray* values = memory.m_Values.Get();
    for (uint32_t t = 0; t < state.m_BlendTreeCount; ++t)
    {
        const BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[t];
        BlendTreeOutput* output = CreateBlendTreeOutput(tree.m_NodeCount, records);
        BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(tree.m_NodeCount, records);
        BlendTreeInput input;
        input.m_ValuesConstant = parameters;
        input.m_Values = values;
        FUZZ_CHECK(output != nullptr && workspace != nullptr);
        for (float x : {-1.0f, 0.25f, 3.0f})
        {
            if (values != nullptr)
                for (uint32_t i = 0; i < values->m_FloatCount; ++i)
                    values->m_FloatValues[i] = x * float(i + 1);
            EvaluateBlendTree(tree, input, *output, workspace, nullptr, 0);
            uint32_t entries = 0;
            int64_t previous = -1;
            for (const BlendClipEntry* leaf = output->m_Leaves; leaf->m_ClipIndex != -1; ++leaf, ++entries)
            {
                FUZZ_CHECK(leaf->m_Weight > 0.0f && int64_t(leaf->m_LeafIndex) > previous);
                previous = leaf->m_LeafIndex;
            }
            FUZZ_CHECK(entries <= tree.m_NodeCount);
        }
    }
}

void CheckKept(AnimatorController& controller)
{
    const ControllerConstant* constant = controller.GetControllerConstant(true);
    if (constant == nullptr)
        return;
    FUZZ_CHECK(CheckControllerConstant(*constant, controller.GetAnimationClips().size()) == nullptr);
    ChainedBlobAllocator arena;
    ControllerMemory* memory = CreateControllerMemory(*constant, arena);
    FUZZ_CHECK(memory != nullptr);
    for (uint32_t m = 0; m < constant->m_StateMachineCount; ++m)
    {
        const StateMachineConstant& machine = *constant->m_StateMachineArray[m];
        for (uint32_t s = 0; s < machine.m_StateConstantCount; ++s)
            EvaluateTrees(*GetStateConstant(machine, s), *memory, constant->m_Values.Get());
    }
    for (uint32_t i = 0; i < controller.GetTOS().size() && i < 4; ++i)
        controller.GetStringFromID(i);
}

void CheckOverride(AnimatorOverrideController& controller)
{
    controller.GetControllerConstant(true);
    controller.GetAnimationClips();
    controller.CopyAnimationClips();
    controller.GetStateMachineBehaviourVectorDescription();
    controller.AwakeAfterLoad(0);
    // A wrapped controller without a constant (or none) drops the pairs.
    uint32_t pairs = 1;
    controller.GetClipOverrides(pairs);
    if (controller.GetControllerConstant(true) == nullptr)
        FUZZ_CHECK(pairs == 0 && controller.GetAnimationSetBindings() == nullptr);
}

TypeTree* s_ControllerTree = nullptr;
TypeTree* s_OverrideTree = nullptr;
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_ControllerTree = MakeClassTypeTree<AnimatorController>(),
                  s_OverrideTree = MakeClassTypeTree<AnimatorOverrideController>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    if ((mode & 4) != 0)
        ReadCheckAndRewrite<AnimatorOverrideController>(*s_OverrideTree, stored, mode & 3, CheckOverride);
    else
        ReadCheckAndRewrite<AnimatorController>(*s_ControllerTree, stored, mode & 3, CheckKept);
    return 0;
}

// The stored object for each reader ("<prefix><mode>", mode | `classBit`):
// the swapped readers get it swapped along the class's tree.
template<class T>
void SeedEachReader(const std::filesystem::path& folder, const char* prefix, uint8_t classBit, T& object)
{
    const std::vector<uint8_t> native = fuzzobjects::Write(object);
    TypeTree* classTree = MakeClassTypeTree<T>();
    TreeSwapper swapper(native);
    FUZZ_CHECK(swapper.Run(*classTree));
    ORVEX_DELETE(classTree, kMemTypeTree);
    for (uint8_t readMode = 0; readMode < 4; ++readMode)
        FuzzSeed(folder, "animator_controller", (prefix + std::to_string(readMode)).c_str(),
                 FuzzWith(uint8_t(classBit | readMode), (readMode & 2) != 0 ? swapper.Result() : native));
}

// animator_controller: mode byte, then a stored AnimatorController for each
// reader: one of two layers over a state machine with a 1D and a freeform
// tree, names and a behaviour table; a never-loaded one; and an override
// controller for each reader.
void SeedAnimatorController(const std::filesystem::path& folder)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    // Leaves 1 and 2 under a 1D root for state 0; a three-child freeform
    // directional root for state 1.
    auto node = [&](uint32_t clip)
    {
        BlendTreeNodeConstant* n = arena.Construct<BlendTreeNodeConstant>();
        n->m_ClipID = clip;
        return n;
    };
    auto tree = [&](std::initializer_list<BlendTreeNodeConstant*> nodes)
    {
        BlendTreeConstant* t = arena.Construct<BlendTreeConstant>();
        BlobArray::Allocate(&arena, t->m_NodeCount, t->m_NodeArray, uint32_t(nodes.size()));
        uint32_t i = 0;
        for (BlendTreeNodeConstant* n : nodes)
            t->m_NodeArray[i++].Set(n);
        return t;
    };
    BlendTreeNodeConstant* root1d = node(kNoClip);
    root1d->m_BlendEventID = 5;
    BlobArray::Allocate(&arena, root1d->m_ChildCount, root1d->m_ChildIndices, 2);
    root1d->m_ChildIndices[0] = 1;
    root1d->m_ChildIndices[1] = 2;
    Blend1dDataConstant* d1 = BlobArray::AllocateRecord(&arena, root1d->m_Blend1dData);
    BlobArray::Allocate(&arena, d1->m_ChildThresholdCount, d1->m_ChildThresholdArray, 2);
    d1->m_ChildThresholdArray[1] = 1.0f;
    BlendTreeConstant* walk = tree({root1d, node(0), node(1)});

    BlendTreeNodeConstant* root2d = node(kNoClip);
    root2d->m_BlendType = 2;
    root2d->m_BlendEventID = 5;
    root2d->m_BlendEventYID = 6;
    BlobArray::Allocate(&arena, root2d->m_ChildCount, root2d->m_ChildIndices, 3);
    Blend2dDataConstant* d2 = BlobArray::AllocateRecord(&arena, root2d->m_Blend2dData);
    const float px[] = {0.0f, 1.0f, 0.0f}, py[] = {0.0f, 0.0f, 1.0f};
    BlobArray::Allocate(&arena, d2->m_ChildPositionCount, d2->m_ChildPositionArray, 3);
    BlobArray::Allocate(&arena, d2->m_ChildMagnitudeCount, d2->m_ChildMagnitudeArray, 3);
    BlobArray::Allocate(&arena, d2->m_ChildPairVectorCount, d2->m_ChildPairVectorArray, 9);
    BlobArray::AllocateFilled(&arena, d2->m_ChildPairAvgMagInvCount, d2->m_ChildPairAvgMagInvArray, 9, 1.0f);
    BlobArray::Allocate(&arena, d2->m_ChildNeighborListCount, d2->m_ChildNeighborListArray, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        root2d->m_ChildIndices[i] = i + 1;
        d2->m_ChildPositionArray[i] = Vector2fRecord{px[i], py[i]};
        d2->m_ChildMagnitudeArray[i] = std::sqrt(px[i] * px[i] + py[i] * py[i]);
        MotionNeighborList& list = d2->m_ChildNeighborListArray[i];
        BlobArray::Allocate(&arena, list.m_NeighborCount, list.m_NeighborArray, 2);
        list.m_NeighborArray[0] = (i + 1) % 3;
        list.m_NeighborArray[1] = (i + 2) % 3;
        for (uint32_t j = 0; j < 3; ++j)
            d2->m_ChildPairVectorArray[i + j * 3] = Vector2fRecord{px[j] - px[i], py[j] - py[i]};
    }
    BlendTreeConstant* strafe = tree({root2d, node(0), node(1), node(0)});

    const BlendTreeConstant* walkTrees[] = {walk};
    const BlendTreeConstant* strafeTrees[] = {strafe};
    const StateConstant* states[] = {CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0, walkTrees,
                                                         1, 11, 11, 11, 0, true, records),
                                     CreateStateConstant(nullptr, 0, 1.0f, 0, true, true, false, 0, 0.0f, 0,
                                                         strafeTrees, 1, 12, 12, 12, 0, true, records)};
    const StateMachineConstant* machines[] = {
        CreateStateMachineConstant(states, 2, 0, nullptr, 0, nullptr, 0, 1, records)};
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records), CreateLayerConstant(0, 0, records)};
    ValueArrayConstant* parameters = arena.Construct<ValueArrayConstant>();
    BlobArray::Allocate(&arena, parameters->m_Count, parameters->m_ValueArray, 3);
    const uint32_t ids[] = {5, 6, 7}, types[] = {kValueFloat, kValueFloat, kValueTrigger}, slots[] = {0, 1, 0};
    for (uint32_t i = 0; i < 3; ++i)
        parameters->m_ValueArray[i] = ValueConstant{ids[i], types[i], slots[i]};
    ValueArray* defaults = CreateValueArray(*parameters, arena);
    ControllerConstant* constant = CreateControllerConstant(layers, 2, machines, 1, parameters, defaults, records);

    NameHashTable names;
    names[11] = CoreString("Walk");
    names[12] = CoreString("Strafe");
    TypedObjectHolder<AnimationClip> clip;
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip.object));
    clips.push_back(PPtr<AnimationClip>());
    TypedObjectHolder<AnimatorController> controller;
    controller.object->SetControllerConstant(constant, names, clips);
    StateMachineBehaviourVectorDescription description;
    description.m_StateMachineBehaviourRanges.push_back({StateKey{11, 0}, StateRange{0, 1}});
    description.m_StateMachineBehaviourIndices.push_back(0);
    dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
    behaviours.push_back(PPtr<Object>());
    controller.object->SetStateMachineBehaviours(description, behaviours);
    SeedEachReader<AnimatorController>(folder, "two-layers-", 0, *controller.object);

    TypedObjectHolder<AnimatorController> plain;
    FuzzSeed(folder, "animator_controller", "never-loaded", FuzzWith(0, fuzzobjects::Write(*plain.object)));

    // An override controller of one pair whose controller is not loaded.
    TypedObjectHolder<AnimatorOverrideController> override;
    override.object->SetController(PPtr<RuntimeAnimatorController>(controller.object));
    override.object->SetClip(clips[0], clips[0], true);
    SeedEachReader<AnimatorOverrideController>(folder, "override-", 4, *override.object);
}
FUZZ_SEEDS(SeedAnimatorController)
