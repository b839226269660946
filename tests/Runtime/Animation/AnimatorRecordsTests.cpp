/*
 * Runtime records of the animation core are created, used and destroyed here to pin down which
 * optional parts they contain and who frees them. Constants are built in an arena, while the
 * records under test mostly come from an allocator that tracks its live blocks, so a count of zero
 * at the end proves that the destroy functions gave everything back. The cases vary the kind of
 * avatar, the node flags and the state machines, then compare the pointers and counts that result.
 * Root motion, copying and the evaluation of a one-clip tree are checked by value as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace
{
// Hands out real blocks and takes them back; anything freed that it did not
// hand out, or freed twice, counts as a bad free.
class FreeingAllocator : public BlobAllocator
{
public:
    FreeingAllocator() : BlobAllocator(kMemTempAlloc) {}
    ~FreeingAllocator() override
    {
        // Blocks a test left behind are freed here, so a failed expectation on Live() does not
        // also leak.
        for (void* block : m_Live)
            std::free(block);
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Alignments below 16 are raised to 16 and the size is rounded up to a multiple of 16, so
        // a request for 20 bytes takes 32.
        void* block = std::aligned_alloc(alignment < 16 ? 16 : alignment, (size + 15) & ~size_t(15));
        // Blocks start out zeroed, so a field that a constructor or create function does not set
        // reads as zero or null.
        std::memset(block, 0, size);
        m_Live.insert(block);
        return block;
    }
    void Deallocate(void* block) override
    {
        // Null is ignored, as std::free does, and does not count as a bad free.
        if (block == nullptr)
            return;
        // Erasing returns 0 for a pointer that is not live. Such a pointer is only counted and
        // never reaches std::free, so the test can report it instead of corrupting the heap.
        if (m_Live.erase(block) == 0)
            ++badFrees;
        else
            std::free(block);
    }
    size_t Live() const { return m_Live.size(); }
    int badFrees = 0;

private:
    std::set<void*> m_Live;
};

// An avatar of three nodes, human (a two-node human skeleton) when asked.
AvatarConstant* MakeAvatar(BlobAllocator& arena, bool human, float scale = 1.0f)
{
    AvatarConstant* avatar = AllocateAvatarConstant(arena);
    // The number of entries is the number of nodes: three here and two for the human skeleton
    // below. The different sizes let a test tell from a pose's count which skeleton it was made
    // for.
    avatar->m_AvatarSkeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0, 1}));
    if (human)
    {
        Human* description = BlobArray::AllocateRecord(&arena, avatar->m_Human);
        description->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1, 0}));
        // The scale is stored only for a human avatar; without one the argument has no effect.
        description->m_Scale = scale;
    }
    return avatar;
}

// The linear and angular parts are rates per second; dt is the time they are applied for.
MotionVelocity Velocity(float dt, math::float4 linear, math::float4 angular = math::float4(0, 0, 0, 0))
{
    MotionVelocity velocity;
    velocity.m_DeltaTime = dt;
    velocity.m_Linear = linear;
    velocity.m_Angular = angular;
    return velocity;
}

void ExpectNear(const math::float3& got, float x, float y, float z)
{
    EXPECT_NEAR(got.x, x, 1e-5f);
    EXPECT_NEAR(got.y, y, 1e-5f);
    EXPECT_NEAR(got.z, z, 1e-5f);
}
} // namespace

TEST(AvatarMemoryRecords, RootMotionMovesTheRootInItsOwnFrame)
{
    ChainedBlobAllocator arena;
    AvatarMemory* memory = CreateAvatarMemory(arena);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_FALSE(memory->m_SkeletonPoseOutputReady);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_EQ(memory->m_AvatarX.q.w, 1.0f);

    // The square root of 0.5 is both the sine and the cosine of 45 degrees, the half angle of a
    // quarter turn, so (0, h, 0, h) is 90 degrees about y.
    const float h = std::sqrt(0.5f);
    const math::float4 quarterY(0.0f, h, 0.0f, h);
    struct Case
    {
        bool human;
        float scale;
        float movedZ;
    };
    // A quarter turn about y sends +x to -z; the human's scale counts only
    // with a human skeleton.
    for (const Case& c : {Case{false, 0.5f, -1.0f}, Case{true, 1.0f, -1.0f}, Case{true, 0.5f, -0.5f}})
    {
        AvatarConstant* avatar = MakeAvatar(arena, c.human, c.scale);
        // Each case works on its own copy, so the movement of one does not add to the next.
        AvatarMemory moved = *memory;
        moved.m_AvatarX.q = quarterY;
        moved.m_AvatarX.s = math::float3(2.0f, 2.0f, 2.0f);
        moved.m_AvatarX.t = math::float3(1.0f, 2.0f, 3.0f);
        // The step is velocity 1 * 0.5 s * root scale 2 = 1 along the root's own x, which the turn
        // makes -z, so z goes from 3 to 2. A human scale of 0.5 halves the step and z ends at 2.5.
        IntegrateRootMotion(*avatar, Velocity(0.5f, math::float4(1, 0, 0, 0)), moved);
        ExpectNear(moved.m_AvatarX.t, 1.0f, 2.0f, 3.0f + c.movedZ);
        EXPECT_EQ(moved.m_AvatarX.q, quarterY);
        EXPECT_EQ(moved.m_AvatarX.s, math::float3(2.0f, 2.0f, 2.0f));
    }

    // Nothing moves without velocities; a turn of pi per second over half
    // a second is a quarter turn after the current rotation.
    AvatarConstant* plain = MakeAvatar(arena, false);
    AvatarMemory still = *memory;
    IntegrateRootMotion(*plain, Velocity(0.5f, math::float4(0, 0, 0, 0)), still);
    // Compared exactly, without a tolerance: a step with zero velocities must not let the
    // transform drift.
    EXPECT_EQ(still.m_AvatarX, memory->m_AvatarX);
    IntegrateRootMotion(*plain, Velocity(0.5f, math::float4(0, 0, 0, 0), math::float4(0, 3.14159265f, 0, 0)), still);
    // The rotation was still the identity, so the result is the turn itself: pi * 0.5 s is 90
    // degrees, giving y and w both equal to h.
    EXPECT_NEAR(still.m_AvatarX.q.y, h, 1e-5f);
    EXPECT_NEAR(still.m_AvatarX.q.w, h, 1e-5f);

    // The copy is one block equal to the record.
    size_t size = 0;
    // The pivot and the flag are given values unlike those of a new record, so a copy that was
    // merely default-constructed would fail below.
    still.m_Pivot = math::float3(4.0f, 5.0f, 6.0f);
    still.m_FirstEval = false;
    const AvatarMemory* copy = CopyBlob(still, arena, size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, sizeof(AvatarMemory));
    EXPECT_EQ(copy->m_AvatarX, still.m_AvatarX);
    EXPECT_EQ(copy->m_Pivot, still.m_Pivot);
    EXPECT_FALSE(copy->m_FirstEval);
}

// The avatar records by kind of avatar; everything is freed again, once.
TEST(AnimatorRuntimeRecords, AvatarRecordsFollowTheKindOfAvatar)
{
    ChainedBlobAllocator arena;
    for (bool human : {false, true})
    {
        SCOPED_TRACE(human);
        FreeingAllocator allocator;
        // The avatar lives in the arena and only the runtime records use the tracking allocator,
        // so Live() counts nothing but what the destroy calls below must return.
        const AvatarConstant* avatar = MakeAvatar(arena, human);
        AvatarWorkspace* workspace = CreateAvatarWorkspace(*avatar, allocator);
        ASSERT_NE(workspace, nullptr);
        EXPECT_EQ(workspace->m_BodySkeletonPose != nullptr, human);
        EXPECT_EQ(workspace->m_BodySkeletonPoseTwist != nullptr, human);
        if (human)
        {
            EXPECT_EQ(workspace->m_BodySkeletonPoseGlobal->m_Count, 2u);
        }
        AvatarOutput* output = CreateAvatarOutput(*avatar, false, allocator);
        EXPECT_EQ(output->m_SkeletonPose->m_Count, 3u);
        EXPECT_NE(output->m_SkeletonPoseGlobal, nullptr);
        EXPECT_EQ(output->m_HumanPose != nullptr, human);
        EXPECT_EQ(output->m_HumanPoseBase != nullptr, human);
        EXPECT_EQ(output->m_Values, nullptr);
        EXPECT_EQ(output->m_MotionOutput, nullptr);
        AvatarOutput* humanOnly = CreateAvatarOutput(*avatar, true, allocator);
        // With the flag set, an avatar without a human gets no skeleton pose at all, and a human
        // one gets the pose but not its global counterpart.
        EXPECT_EQ(humanOnly->m_SkeletonPose != nullptr, human);
        EXPECT_EQ(humanOnly->m_SkeletonPoseGlobal, nullptr);
        AvatarInput* input = CreateAvatarInput(allocator);
        EXPECT_EQ(input->m_TargetIndex, -1);
        EXPECT_EQ(input->m_TargetTime, 1.0f);

        // The Animator's bindings come and go without the rest.
        ValueArrayConstant* values = CreateValueArrayConstant(kValueFloat, 3, arena);
        // A new output has no bindings, so they are attached by hand. They come from the allocator
        // that is later passed to the release, which has to recognise them as its own.
        output->m_Values = CreateValueArray(*values, allocator);
        output->m_ValuesMask = CreateValueArrayMask(*values, allocator);
        output->m_MotionOutput = allocator.Construct<MotionOutput>();
        // The release must also clear the pointers it frees. DestroyAvatarOutput runs on the same
        // output later and would otherwise free these blocks a second time, which badFrees would
        // show.
        ReleaseAvatarBindings(output, allocator);
        EXPECT_EQ(output->m_Values, nullptr);
        EXPECT_EQ(output->m_MotionOutput, nullptr);
        EXPECT_NE(output->m_SkeletonPose, nullptr);

        DestroyAvatarOutput(humanOnly, allocator);
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarInput(input, allocator);
        EXPECT_EQ(allocator.Live(), 0u);
        EXPECT_EQ(allocator.badFrees, 0);
    }
}

TEST(AnimatorRuntimeRecords, NodeStatesHoldWhatTheirFlagsAskFor)
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueFloat, 2, arena);
    struct Case
    {
        bool rootMotion, human, singlePose;
        bool motion, pose, basePose;
    };
    // Columns are the three flags, then the expected parts. A motion output exists for root motion
    // or a human, a human pose for a human, and the base pose for a human unless a single pose is
    // asked for.
    const Case cases[] = {
        {false, false, false, false, false, false},
        {true, false, false, true, false, false},
        {false, true, false, true, true, true},
        {false, true, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        FreeingAllocator allocator;
        AnimationNodeState* state = CreateAnimationNodeState(*constant, c.rootMotion, c.human, c.singlePose, allocator);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->m_Values->m_FloatCount, 2u);
        EXPECT_EQ(state->m_ValuesMask->m_FloatCount, 2u);
        EXPECT_EQ(state->m_MotionOutput != nullptr, c.motion);
        EXPECT_EQ(state->m_HumanPose != nullptr, c.pose);
        EXPECT_EQ(state->m_HumanPoseBase != nullptr, c.basePose);

        // Reset clears the counters only with a motion output.
        state->m_EvaluationCount = 3;
        state->m_HumanEvaluationCount = 4;
        if (state->m_HumanPose != nullptr)
            state->m_HumanPose->m_DoFArray[0] = 0.5f;
        ResetAnimationNodeState(*state, c.human);
        // In the first row there is no motion output, so the count stays at 3; in the other rows
        // it returns to 0.
        EXPECT_EQ(state->m_EvaluationCount, c.motion ? 0 : 3);
        if (state->m_HumanPose != nullptr)
        {
            EXPECT_EQ(state->m_HumanPose->m_DoFArray[0], 0.0f);
        }

        // The copy is made with the same flags as the source, so both have the same optional parts
        // when one is copied onto the other.
        AnimationNodeState* copy = CreateAnimationNodeState(*constant, c.rootMotion, c.human, c.singlePose, allocator);
        state->m_Values->m_FloatValues[1] = 7.0f;
        state->m_ValuesMask->m_FloatValues[1] = true;
        HumanPoseMask all;
        // All 32 bits of two words and the low six of the third are set, 70 in total, so the mask
        // holds back none of those entries from the copy.
        all.word0 = all.word1 = 0xFFFFFFFFu;
        all.word2 = 0x3F;
        if (state->m_HumanPose != nullptr)
            state->m_HumanPose->m_DoFArray[4] = 0.25f;
        CopyAnimationNodeState(*state, *copy, c.rootMotion, c.human, all);
        EXPECT_EQ(copy->m_Values->m_FloatValues[1], 7.0f);
        EXPECT_TRUE(copy->m_ValuesMask->m_FloatValues[1]);
        if (copy->m_HumanPose != nullptr)
        {
            // The reset above zeroed the pose of the source, so 0.25 can only be the value written
            // just before the copy.
            EXPECT_EQ(copy->m_HumanPose->m_DoFArray[4], 0.25f);
        }

        DestroyAnimationNodeState(copy, allocator);
        DestroyAnimationNodeState(state, allocator);
        EXPECT_EQ(allocator.Live(), 0u);
        EXPECT_EQ(allocator.badFrees, 0);
    }
}

TEST(AnimatorRuntimeRecords, EveryReleaseAcceptsNull)
{
    FreeingAllocator allocator;
    FreeIfNotNull(nullptr, allocator);
    DestroyAvatarInput(nullptr, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);
    DestroyAvatarOutput(nullptr, allocator);
    DestroyAnimationNodeState(nullptr, allocator);
    ReleaseAvatarBindings(nullptr, allocator);
    DestroySkeletonPose(nullptr, allocator);
    DestroyValueArray(nullptr, allocator);
    DestroyValueArrayMask(nullptr, allocator);
    // The functions below take a record allocator instead. It wraps the same tracking allocator,
    // so a bad free through either route reaches the one counter.
    ArenaRecordAllocator records(allocator);
    DestroySingleClipBlendTree(nullptr, records);
    DestroyBlendTreeWorkspace(nullptr, records);
    DestroyBlendTreeOutput(nullptr, records);
    DestroyControllerConstant(nullptr, records);
    EXPECT_EQ(allocator.badFrees, 0);
}

// The one-clip tree: one leaf of the clip, duration factor 1, no children.
TEST(AnimatorRuntimeRecords, TheSingleClipTreeIsOneLeaf)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    BlendTreeConstant* tree = CreateSingleClipBlendTree(5, records);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_NodeCount, 1u);
    const BlendTreeNodeConstant& leaf = *tree->m_NodeArray[0];
    EXPECT_EQ(leaf.m_ClipID, 5u);
    EXPECT_EQ(leaf.m_BlendType, 0u);
    EXPECT_EQ(leaf.m_BlendEventID, 0xFFFFFFFFu);
    EXPECT_EQ(leaf.m_ChildCount, 0u);
    EXPECT_EQ(leaf.m_Duration, 1.0f);
    BlendTreeOutput* output = CreateBlendTreeOutput(1, records);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(1, records);
    BlendTreeInput input;
    // The tree is evaluated with a default input. With a single leaf there is nothing to share the
    // weight with, so clip 5 gets all of it.
    EvaluateBlendTree(*tree, input, *output, workspace, nullptr, 0);
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, 5);
    EXPECT_EQ(output->m_Leaves[0].m_Weight, 1.0f);
}

// The controller workspace: per state machine an output and a workspace
// sized for its largest tree, the widest motion-set count, one trigger flag
// per bool slot shared by every machine; the blend output one zeroed entry
// per layer; all of it freed again.
TEST(AnimatorRuntimeRecords, TheControllerWorkspaceCoversEveryStateMachine)
{
    // The first machine has one motion set by default and the second is built with two, which
    // gives the workspace different widths to choose from.
    smtest::MachineBuilder first, second(2);
    for (smtest::MachineBuilder* machine : {&first, &second})
    {
        // Both machines declare the same parameters, because the controller below is given only
        // the first one's values.
        machine->Parameter(1, kValueFloat);
        machine->Parameter(2, kValueTrigger);
        machine->Parameter(3, kValueBool);
    }
    first.State(10, {0});
    // The first machine's tree has one node and this one's has four, so each workspace must be
    // sized from its own machine.
    second.State(20, {kNoClip, 0, 1, 0});
    first.Finish(nullptr);
    second.Finish(nullptr);
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    const StateMachineConstant* machines[] = {first.constant, second.constant};
    // There is one layer for two machines. Machine workspaces are therefore counted by machine and
    // blend entries by layer, and a mix-up of the two would show.
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
    ControllerConstant* controller =
        CreateControllerConstant(layers, 1, machines, 2, first.valuesConstant, first.values, records);

    smtest::CountingAllocator allocator;
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, allocator);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_StateMachineCount, 2u);
    // The count is the larger of 1 and 2. Index 1 below is thus the last valid timing weight.
    EXPECT_EQ(workspace->m_MotionSetCount, 2u);
    EXPECT_EQ(workspace->m_MotionSetTimingWeights[1], 0.0f);
    // The trigger and the bool each take a bool slot and the float takes none, which makes two
    // flags.
    EXPECT_EQ(workspace->m_TriggerResetFlagCount, 2u);
    for (uint32_t m = 0; m < 2; ++m)
    {
        ASSERT_NE(workspace->m_StateMachineOutputs[m], nullptr);
        const StateMachineWorkspace& machine = *workspace->m_StateMachineWorkspaces[m];
        // This compares addresses, not contents: a flag set through one machine's workspace is
        // seen by the others.
        EXPECT_EQ(machine.m_TriggerResetFlags, workspace->m_TriggerResetFlags);
        EXPECT_EQ(machine.m_ValuesConstant, first.valuesConstant);
        // Node counts are 1 and 4 and motion sets 1 and 2, so the values of the larger machine
        // must not spill over to the smaller one.
        EXPECT_EQ(machine.m_MaxNodeCount, m == 0 ? 1u : 4u);
        EXPECT_EQ(machine.m_BlendTrees->m_MotionSetCount, m == 0 ? 1u : 2u);
    }
    ControllerBlendOutput* blend = CreateControllerBlendOutput(*controller, allocator);
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->m_Weight, 1.0f);
    ASSERT_EQ(blend->m_LayerCount, 1u);
    EXPECT_EQ(blend->m_LayerEntries[0].m_ClipIndex, 0);
    DestroyControllerBlendOutput(blend, allocator);
    DestroyControllerBlendOutput(nullptr, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    // Only the workspace and the blend output came from this allocator, since the constants are in
    // the arena, so the count must drop to zero without the controller being destroyed.
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_FALSE(allocator.badFree);
}
