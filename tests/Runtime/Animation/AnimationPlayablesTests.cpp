/*
 * Checks the animation playables one at a time by evaluating them directly, with no director
 * stepping the graph. A test typically builds a binding-set fake, wires leaf poses or a clip into
 * the playable under test, evaluates it into a node output and compares the values, the written
 * mask and the motion record. The fixture supplies a graph and small clips built in memory.
 * Playables that look up clips, avatars or controller layers need those records in the binding set
 * before AllocateMemory, and AllocateMemory before Evaluate. Several tests evaluate twice into one
 * output, so what the first pass left there is part of the second check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/StateMachinePlayables.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Support/EngineFixture.h"

using aptest::Add;
using aptest::BindingSetFake;
using aptest::Feed;
using aptest::PosePlayable;

namespace
{
// Holds what outlives a single evaluation: the graph that owns the playables, the clips to destroy
// by hand, and an arena for binding records. Tests keep their fakes and set-clip entries as
// locals.
class AnimationPlayables : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The object model has to run before Produce can create clips, so it starts first and
        // stops last.
        StartObjectModel();
        m_Graph = std::make_unique<smtest::ScopedGraph>();
    }
    void TearDown() override
    {
        // The graph goes first because its clip playables still point at the clips destroyed next.
        m_Graph.reset();
        for (AnimationClip* clip : m_Clips)
            DestroyAndFreeObject(clip);
        StopObjectModel();
    }
    PlayableGraph& Graph() { return *m_Graph->Get(); }

    // A leaf that flags floats 0 and 1 and position 0, so the fake it is evaluated against needs
    // at least two floats and one position for all three to be written.
    PosePlayable* Pose(float f0, float f1, math::float3 p0)
    {
        PosePlayable* pose = Add<PosePlayable>(Graph());
        pose->Float(0, f0);
        pose->Float(1, f1);
        pose->Position(0, p0);
        return pose;
    }

    // Creates a clip and records it in m_Clips, which is how TearDown finds it; a clip made any
    // other way would not be destroyed by the fixture.
    AnimationClip* Produce()
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip);
        return clip;
    }

    // A clip of `length` seconds whose curves are constants, bound one to
    // each float slot in order.
    AnimationClip* ConstantClip(float length, const std::vector<float>& constants)
    {
        AnimationClip* clip = Produce();
        // The muscle record and the curve data come from the clip's own allocator, so they live as
        // long as the clip and not just as long as the test body.
        ChainedBlobAllocator& arena = clip->GetBlobAllocator();
        ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = length;
        // Only the constant curves are filled in, so curve i has the value constants[i] at every
        // time.
        ClipCurveData data;
        data.constants = constants.data();
        data.constantCount = uint32_t(constants.size());
        muscle->m_Clip.Set(CreateClip(data, arena));
        clip->SetMuscleClip(muscle, 1024);
        return clip;
    }

    // The clip's curve i bound to float slot i of `slots` (-1 past the
    // curves).
    AnimationSetClip Bound(AnimationClip* clip, uint32_t curves, uint32_t slots)
    {
        // The binding records live in the fixture's arena, but the entry is returned by value.
        // Callers store its address in the binding set, so their local copy must stay in scope
        // while the playable uses it.
        ClipBindings* bindings = m_Arena.Construct<ClipBindings>();
        int16_t* indices = m_Arena.Construct<int16_t>(slots);
        // One curve over two slots gives {0, -1}: slot 0 reads curve 0 and slot 1 has no curve.
        for (uint32_t i = 0; i < slots; ++i)
            indices[i] = i < curves ? int16_t(i) : int16_t(-1);
        bindings->m_FloatIndex.Set(indices);
        AnimationSetClip entry;
        entry.clip = clip;
        entry.bindings = bindings;
        entry.curveCount = curves;
        return entry;
    }

    // TearDown empties the graph and the clips before any member is destroyed, so the arena being
    // declared last, and thus destroyed first, leaves no playable holding freed bindings.
    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    std::vector<AnimationClip*> m_Clips;
    ChainedBlobAllocator m_Arena;
};

// Unit quaternion for a turn about y, built from the half angle: 90 degrees gives about (0, 0.707,
// 0, 0.707).
math::float4 AboutY(float radians)
{
    return math::float4(0.0f, std::sin(radians / 2.0f), 0.0f, std::cos(radians / 2.0f));
}
} // namespace

TEST_F(AnimationPlayables, MixerBlendsTheMissingWeightFromTheDefaultsUnlessItNormalizes)
{
    struct Case
    {
        float wa, wb;
        bool normalize;
        float float0, positionY;
    };
    // Defaults: floats 10 and 11, position (1, 2, 3).
    const Case cases[] = {
        {0.25f, 0.25f, false, 0.25f * 2 + 0.25f * 6 + 0.5f * 10, 0.25f * 0 + 0.25f * 2 + 0.5f * 2},
        {0.25f, 0.25f, true, 0.5f * 2 + 0.5f * 6, 0.5f * 0 + 0.5f * 2},
        {0.75f, 0.5f, true, 0.6f * 2 + 0.4f * 6, 0.4f * 2},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new fake, mixer and state, so no mask or value carries over. The mixers
        // of earlier cases stay in the graph until TearDown but are not connected to this one.
        BindingSetFake fake(2, 1, 0);
        AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>(Graph());
        mixer->m_NormalizeWeights = c.normalize;
        Feed(Graph(), Pose(2, 4, math::float3(0, 0, 0)), mixer, c.wa);
        Feed(Graph(), Pose(6, 8, math::float3(0, 2, 0)), mixer, c.wb);
        AnimationNodeOutput output{fake.NewState(), false};
        mixer->Evaluate(fake.constant, fake.input, output);
        EXPECT_NEAR(output.m_State->m_Values->m_FloatValues[0], c.float0, 1e-5f) << c.wa << " " << c.normalize;
        EXPECT_NEAR(output.m_State->m_Values->m_PositionValues[0].y, c.positionY, 1e-5f);
        EXPECT_TRUE(output.m_State->m_ValuesMask->m_FloatValues[0] && output.m_State->m_ValuesMask->m_PositionValues[0]);
    }
}

// Covers the two ends of mixing: one input at weight 1 is passed on untouched, including its foot
// IK flag, and with all weights at 0 the mask comes out cleared.
TEST_F(AnimationPlayables, MixerPassesALoneFullWeightInputThroughAndWritesNothingWithoutWeights)
{
    BindingSetFake fake(2, 0, 1);
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>(Graph());
    PosePlayable* pose = Add<PosePlayable>(Graph());
    pose->Float(0, 3.0f);
    // Not normalized: a blend would normalize it, a pass-through keeps it.
    pose->Rotation(0, math::float4(0.0f, 0.0f, 0.0f, 2.0f));
    pose->footIK = true;
    // A silent input takes index 0, so the pass-through has to find the one weighted input at
    // index 1 and not simply use the first.
    Feed(Graph(), Add<PosePlayable>(Graph()), mixer, 0.0f);
    Feed(Graph(), pose, mixer, 1.0f);
    AnimationNodeOutput output{fake.NewState(), false};
    mixer->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 3.0f);
    EXPECT_EQ(output.m_State->m_Values->m_QuaternionValues[0].w, 2.0f);
    // The pose never flagged float 1, and the pass-through keeps it unflagged where a blend with
    // missing weight could have drawn on the default.
    EXPECT_FALSE(output.m_State->m_ValuesMask->m_FloatValues[1]);
    EXPECT_TRUE(output.m_FootIK);

    mixer->SetInputWeight(1, 0.0f);
    // Set by hand so that the next check can only pass if Evaluate itself clears the mask; an
    // early return that left the output alone would fail.
    output.m_State->m_ValuesMask->m_FloatValues[0] = true;
    mixer->Evaluate(fake.constant, fake.input, output);
    EXPECT_FALSE(output.m_State->m_ValuesMask->m_FloatValues[0]);
    EXPECT_TRUE(mixer->ContainsMixer());
}

// Three layers over the defaults: a full base, an additive one at half weight and one at weight 0.
// Float 0 ends at 2 + 0.5 * 4 = 4, and position y at 2 + 0.5 * 1 = 2.5.
TEST_F(AnimationPlayables, LayerMixerAddsAnAdditiveLayerAndSkipsASilentOne)
{
    BindingSetFake fake(2, 1, 0);
    AnimationLayerMixerPlayable* layers = Add<AnimationLayerMixerPlayable>(Graph());
    PosePlayable* base = Add<PosePlayable>(Graph());
    base->Float(0, 2.0f);
    PosePlayable* additive = Add<PosePlayable>(Graph());
    additive->Float(0, 4.0f);
    additive->Position(0, math::float3(0, 1, 0));
    PosePlayable* silent = Add<PosePlayable>(Graph());
    silent->Float(0, 100.0f);
    silent->Float(1, 100.0f);
    Feed(Graph(), base, layers, 1.0f);
    Feed(Graph(), additive, layers, 0.5f);
    Feed(Graph(), silent, layers, 0.0f);
    // Layer records appear with the inputs, so a layer can be marked additive only after it has
    // been fed.
    layers->GetLayer(1)->m_Additive = true;
    layers->AllocateMemory(fake.bindings);

    AnimationNodeOutput output{fake.NewState(), false};
    layers->Evaluate(fake.constant, fake.input, output);
    const AnimationNodeState& state = *output.m_State;
    EXPECT_FLOAT_EQ(state.m_Values->m_FloatValues[0], 2.0f + 0.5f * 4.0f);
    // The additive layer alone wrote the position: on top of the default.
    EXPECT_FLOAT_EQ(state.m_Values->m_PositionValues[0].y, 2.0f + 0.5f * 1.0f);
    // A layer at weight 0 is not evaluated at all, so its 100s cannot leak in and its cost is
    // saved.
    EXPECT_EQ(silent->evaluations, 0);
    EXPECT_TRUE(additive->lastInput.m_Additive);
    EXPECT_FALSE(base->lastInput.m_Additive);
    // The mask ends flagging what some layer wrote.
    EXPECT_TRUE(state.m_ValuesMask->m_FloatValues[0]);
    // Only the silent layer would have written float 1, so its flag must stay off.
    EXPECT_FALSE(state.m_ValuesMask->m_FloatValues[1]);

    // The weight setter keeps the layer record in step.
    layers->SetInputWeight(1, 0.0f);
    // Index 1 is the additive layer, whose record held 0.5 until this call. Evaluation and layer
    // queries would disagree if the input weight and the record drifted apart.
    EXPECT_EQ(layers->GetLayer(1)->m_Weight, 0.0f);
}

// First checks the per-layer root motion flags computed from the skeleton masks, then checks that
// a layer mixer obeys such a flag when it evaluates.
TEST_F(AnimationPlayables, LayerRootMotionFollowsTheRootBoneInTheSkeletonMask)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator records(arena);
    // Builds a mask with a single entry, enough to give one path a weight.
    auto mask = [&](uint32_t path, float weight)
    {
        SkeletonMask* m = arena.Construct<SkeletonMask>();
        BlobArray::Allocate(&arena, m->m_Count, m->m_Data, 1);
        m->m_Data[0].m_PathHash = path;
        m->m_Data[0].m_Weight = weight;
        return m;
    };
    // One bone whose ID equals the path of position slot 0, so the same mask entry governs both
    // the root bone and that transform value.
    Skeleton* skeleton = arena.Construct<Skeleton>();
    BlobArray::Allocate(&arena, skeleton->m_IDCount, skeleton->m_ID, 1);
    skeleton->m_ID[0] = aptest::kTransformID;
    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_RootMotionBoneIndex = 0;

    struct Case
    {
        SkeletonMask* mask0;
        SkeletonMask* mask1;
        uint8_t root0, root1;
    };
    // Without a mask, or with one that does not name the root bone (path 77), layer 0 carries root
    // motion and layer 1 does not, whatever the weights. When the root bone is named, its weight
    // decides: 0 turns layer 0 off and 0.5 turns layer 1 on.
    const Case cases[] = {
        {nullptr, nullptr, 1, 0},
        {mask(aptest::kTransformID, 0.0f), mask(aptest::kTransformID, 0.5f), 0, 1},
        {mask(77, 0.0f), mask(77, 1.0f), 1, 0},
    };
    for (const Case& c : cases)
    {
        LayerConstant* layer0 = CreateLayerConstant(0, 0, records);
        LayerConstant* layer1 = CreateLayerConstant(0, 0, records);
        layer0->m_SkeletonMask.Set(c.mask0);
        layer1->m_SkeletonMask.Set(c.mask1);
        const LayerConstant* list[] = {layer0, layer1};
        ControllerConstant* controller = CreateControllerConstant(list, 2, nullptr, 0, nullptr, nullptr, records);
        // Started at 9, a value the function should never produce, so an entry it failed to write
        // would show up.
        uint8_t root[2] = {9, 9};
        ApplyRootMotionMask(avatar, *controller, root, 2);
        EXPECT_EQ(root[0], c.root0);
        EXPECT_EQ(root[1], c.root1);
    }

    // One controller layer whose mask gives the root bone weight 0: its
    // float is written, its transform and its root motion are not.
    BindingSetFake fake(1, 1, 0, true);
    // The binding set and the evaluation constant hold separate avatar pointers, one read when
    // memory is allocated and the other during evaluation, so both are set.
    fake.bindings.m_Avatar = avatar;
    fake.constant.m_Avatar = avatar;
    LayerConstant* layer = CreateLayerConstant(0, 0, records);
    layer->m_SkeletonMask.Set(mask(aptest::kTransformID, 0.0f));
    const LayerConstant* list[] = {layer};
    ControllerConstant* controller = CreateControllerConstant(list, 1, nullptr, 0, nullptr, nullptr, records);
    AnimationLayerMixerPlayable* layers = Add<AnimationLayerMixerPlayable>(Graph());
    PosePlayable* pose = Add<PosePlayable>(Graph());
    pose->Float(0, 5.0f);
    pose->Position(0, math::float3(7, 7, 7));
    pose->hasMotion = true;
    pose->motionX.t = math::float3(1, 0, 0);
    Feed(Graph(), pose, layers, 1.0f);
    // The controller goes in before AllocateMemory, so the layer's mask and root motion flag are
    // already settled when the check below reads them.
    layers->SetControllerConstant(controller);
    layers->AllocateMemory(fake.bindings);
    EXPECT_FALSE(layers->GetLayerRootMotion(0));

    AnimationNodeOutput output{fake.NewState(), false};
    layers->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 5.0f);
    EXPECT_TRUE(output.m_State->m_ValuesMask->m_FloatValues[0]);
    EXPECT_FALSE(output.m_State->m_ValuesMask->m_PositionValues[0]);
    // The pose moves by 1 along x, so 0 here means that the layer's motion was dropped and not
    // merely scaled.
    EXPECT_EQ(output.m_State->m_MotionOutput->m_MotionX.t.x, 0.0f);

    // The override lets it count.
    fake.constant.m_RootMotionOverride = true;
    // Only the constant changed between the two calls; the layer's own flag is still off, and the
    // motion now arrives in full.
    layers->Evaluate(fake.constant, fake.input, output);
    EXPECT_FLOAT_EQ(output.m_State->m_MotionOutput->m_MotionX.t.x, 1.0f);
}

// The turn is applied before the position is added: 90 degrees about y takes (1, 0, 0) to (0, 0,
// -1), and adding (0, 0, 5) gives z = 4. In the opposite order the offset itself would be turned
// and end up along x.
TEST_F(AnimationPlayables, OffsetTurnsTheMotionThenAddsItsPosition)
{
    // No value slots are needed, but the root motion flag is: the state must carry a motion output
    // for the pose to write to and the checks to read.
    BindingSetFake fake(0, 0, 0, true);
    AnimationOffsetPlayable* offset = Add<AnimationOffsetPlayable>(Graph());
    PosePlayable* pose = Add<PosePlayable>(Graph());
    pose->hasMotion = true;
    pose->motionX.t = math::float3(1, 0, 0);
    Feed(Graph(), pose, offset, 1.0f);
    offset->SetRotation(AboutY(float(M_PI) / 2.0f));
    offset->SetPosition(math::float3(0, 0, 5));
    AnimationNodeOutput output{fake.NewState(), false};
    offset->Evaluate(fake.constant, fake.input, output);
    const math::xform& x = output.m_State->m_MotionOutput->m_MotionX;
    EXPECT_NEAR(x.t.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.t.z, 4.0f, 1e-6f);
    EXPECT_NEAR(x.q.y, std::sin(float(M_PI) / 4.0f), 1e-6f);

    // The setter stores a unit rotation: a zero quaternion, which has no direction to normalize,
    // becomes the identity, and (0, 0, 0, 3) is scaled down to it.
    offset->SetRotation(math::float4(0, 0, 0, 0));
    EXPECT_EQ(offset->GetRotation(), math::float4(0, 0, 0, 1));
    offset->SetRotation(math::float4(0, 0, 0, 3));
    EXPECT_EQ(offset->GetRotation(), math::float4(0, 0, 0, 1));
    // Its time reaches its inputs.
    offset->SetTime(2.0);
    EXPECT_EQ(pose->GetTime(), 2.0);
}

// The playable remembers the last motion transform between evaluations, so both calls must go to
// the same instance. The first has nothing to subtract from and reports zero.
TEST_F(AnimationPlayables, MotionToDeltaGivesNoVelocityUntilItHasAPreviousTransform)
{
    BindingSetFake fake(0, 0, 0, true);
    AnimationMotionXToDeltaPlayable* delta = Add<AnimationMotionXToDeltaPlayable>(Graph());
    PosePlayable* pose = Add<PosePlayable>(Graph());
    pose->hasMotion = true;
    pose->motionX.t = math::float3(1, 0, 0);
    Feed(Graph(), pose, delta, 1.0f);
    fake.avatar.m_DeltaTime = 0.5f;
    AnimationNodeOutput output{fake.NewState(), false};
    delta->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_MotionOutput->m_Velocity.m_Linear, math::float4());
    EXPECT_TRUE(pose->lastInput.m_AccumulateCycles);

    // Moved 0.25 along x in a frame turned 90 degrees: the delta is taken
    // in the previous frame and kept per step (not blending velocities).
    pose->motionX.t = math::float3(1.25f, 0, 0);
    delta->Evaluate(fake.constant, fake.input, output);
    // 1.25 - 1 = 0.25 is the distance covered in the step. Divided by the 0.5 second step it would
    // read 0.5, so this also shows that no division has happened yet.
    EXPECT_FLOAT_EQ(output.m_State->m_MotionOutput->m_Velocity.m_Linear.x, 0.25f);
    EXPECT_EQ(output.m_State->m_MotionOutput->m_Velocity.m_DeltaTime, 0.5f);
}

// With a step of 0.5, a delta of 1 becomes a velocity of 1 / 0.5 = 2. With linear velocity
// blending the value is already a velocity and stays 1. A step of 0 gives 0 instead of dividing by
// it.
TEST_F(AnimationPlayables, FinishFillsTheDefaultsAndTurnsDeltasBackIntoVelocities)
{
    struct Case
    {
        float step;
        bool linearBlending;
        float linearX;
    };
    const Case cases[] = {{0.0f, false, 0.0f}, {0.5f, false, 2.0f}, {0.5f, true, 1.0f}};
    for (const Case& c : cases)
    {
        BindingSetFake fake(2, 1, 0, true);
        AnimationNodeOutput output{fake.NewState(), false};
        // Puts the output into its cleared state first, so that the only flagged slot is the one
        // set by hand below.
        ClearAnimationNodeOutput(fake.constant, fake.input, output);
        output.m_State->m_Values->m_FloatValues[0] = 4.0f;
        output.m_State->m_ValuesMask->m_FloatValues[0] = true;
        // Left unflagged on purpose: the junk value must be replaced by the default 11, which
        // shows that the mask and not the value decides what gets filled.
        output.m_State->m_Values->m_FloatValues[1] = -99.0f;
        // The 7 in w marks the component that the conversion must not touch.
        output.m_State->m_MotionOutput->m_Velocity.m_Linear = math::float4(1, 0, 0, 7);
        fake.avatar.m_DeltaTime = c.step;
        fake.avatar.m_LinearVelocityBlending = c.linearBlending;
        FinishAnimationNodeOutput(fake.constant, fake.input, output);
        EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 4.0f);
        EXPECT_EQ(output.m_State->m_Values->m_FloatValues[1], 11.0f);
        EXPECT_EQ(output.m_State->m_Values->m_PositionValues[0], math::float3(1, 2, 3));
        EXPECT_FLOAT_EQ(output.m_State->m_MotionOutput->m_Velocity.m_Linear.x, c.linearX) << c.step;
        EXPECT_EQ(output.m_State->m_MotionOutput->m_Velocity.m_Linear.w, 7.0f);
    }
}

// Wires pose -> plain -> mixer -> top, where plain is not an animation playable. The search for an
// input goes down through plain to the pose, and the search for a root goes up past it to the
// topmost mixer.
TEST_F(AnimationPlayables, FindAnimationInputLooksThroughOtherPlayables)
{
    AnimationMixerPlayable* mixer = Add<AnimationMixerPlayable>(Graph());
    Playable* plain = ORVEX_NEW(Playable, kMemDirector);
    Graph().AddPlayable(plain);
    PosePlayable* pose = Add<PosePlayable>(Graph());
    Feed(Graph(), pose, plain, 1.0f);
    Feed(Graph(), plain, mixer, 1.0f);
    EXPECT_EQ(FindAnimationInput(mixer, 0), pose);
    // The mixer has one input, so index 1 is out of range and yields null.
    EXPECT_EQ(FindAnimationInput(mixer, 1), nullptr);
    plain->DisconnectInput(0);
    // The mixer's input 0 is still connected, but nothing animated lies beneath it any more.
    EXPECT_EQ(FindAnimationInput(mixer, 0), nullptr);

    AnimationMixerPlayable* top = Add<AnimationMixerPlayable>(Graph());
    Feed(Graph(), mixer, top, 1.0f);
    EXPECT_EQ(FindAnimationRoot(mixer, kAnimationPlayableOutputType), top);
    EXPECT_EQ(FindAnimationRoot(plain, kAnimationPlayableOutputType), top);
    EXPECT_TRUE(top->HasInputsChanged());
    // Clearing on the top reaches the mixer below it too. Null for the constant and the state is
    // accepted here since no pose hold in this chain needs them.
    top->ClearInputsChanged(nullptr, nullptr);
    EXPECT_FALSE(top->HasInputsChanged() || mixer->HasInputsChanged());
}

// The capture happens in ClearInputsChanged, which is handed the live state, and Evaluate only
// plays back what was stored. Setting m_HoldPose requests one capture.
TEST_F(AnimationPlayables, APoseSnapshotCapturesTheStateHandedDownOnceAsked)
{
    BindingSetFake fake(2, 0, 0);
    AnimationPoseHoldPlayable* snapshot = Add<AnimationPoseHoldPlayable>(Graph());
    snapshot->AllocateMemory(fake.bindings);
    AnimationNodeState* live = fake.NewState();
    live->m_Values->m_FloatValues[0] = 4.5f;
    live->m_ValuesMask->m_FloatValues[0] = true;

    // Not asked: nothing captured.
    snapshot->ClearInputsChanged(&fake.constant, live);
    AnimationNodeOutput output{fake.NewState(), false};
    snapshot->Evaluate(fake.constant, fake.input, output);
    // Before any capture the value is 0 and not the default 10.
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 0.0f);

    snapshot->m_HoldPose = true;
    snapshot->ClearInputsChanged(&fake.constant, live);
    // The request is used up by the capture, so a later call does not overwrite the held pose.
    EXPECT_FALSE(snapshot->m_HoldPose);
    // Changed after the capture, so reading 4.5 below shows that the snapshot copied the values
    // and does not refer to the live state.
    live->m_Values->m_FloatValues[0] = -1.0f;
    snapshot->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 4.5f);
    EXPECT_TRUE(output.m_State->m_ValuesMask->m_FloatValues[0]);
    EXPECT_FALSE(output.m_State->m_ValuesMask->m_FloatValues[1]);
}

// The first step moves 0 to 0.25. SetTime(1.0) then absorbs the next AdvanceTime: the time stays
// 1.0 while the previous time becomes 0.25. The step after that runs normally, from 1.0 to 1.25.
TEST_F(AnimationPlayables, ClipTimeSetByScriptDoesNotAdvanceThatFrame)
{
    AnimationClipPlayable* clip = Add<AnimationClipPlayable>(Graph());
    clip->AdvanceTime(0.25);
    EXPECT_EQ(clip->GetTime(), 0.25);
    EXPECT_EQ(clip->GetPlaybackState(), 1);
    EXPECT_EQ(clip->GetPlaybackFlags(), uint32_t(kClipPlaybackFirstStep));
    clip->SetTime(1.0);
    clip->AdvanceTime(0.25);
    EXPECT_EQ(clip->GetTime(), 1.0);
    EXPECT_EQ(clip->m_PreviousTimeSeconds, 0.25);
    clip->AdvanceTime(0.25);
    EXPECT_EQ(clip->GetTime(), 1.25);
    EXPECT_EQ(clip->m_PreviousTimeSeconds, 1.0);
    EXPECT_EQ(clip->GetPlaybackState(), 2);
    EXPECT_EQ(clip->GetPlaybackFlags(), uint32_t(kClipPlaybackRunning));
}

// AllocateMemory looks the clip up in the binding set and, through its bindings, Evaluate writes
// curve 0 to slot 0 and the default to slot 1.
TEST_F(AnimationPlayables, ClipSamplesItsCurvesIntoTheBoundSlots)
{
    BindingSetFake fake(2, 0, 0);
    AnimationClip* clip = ConstantClip(1.0f, {3.5f});
    AnimationSetClip entry = Bound(clip, 1, 2);
    fake.bindings.m_Clips = &entry;
    fake.bindings.m_ClipCount = 1;
    AnimationClipPlayable* playable = Add<AnimationClipPlayable>(Graph());
    playable->SetClip(clip);
    EXPECT_TRUE(playable->NeedsMemory());
    playable->AllocateMemory(fake.bindings);
    ASSERT_NE(playable->GetMuscleClipConstant(), nullptr);
    AnimationNodeOutput output{fake.NewState(), false};
    playable->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[0], 3.5f);
    // A slot without a curve takes its default, flagged as written.
    EXPECT_EQ(output.m_State->m_Values->m_FloatValues[1], 11.0f);
    EXPECT_TRUE(output.m_State->m_ValuesMask->m_FloatValues[1]);
    dynamic_array<AnimationClip*> clips(kMemTempAlloc);
    playable->CollectClips(clips);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0], clip);

    // A clip that is not in the binding set writes nothing.
    playable->DeallocateMemory();
    // The lookup happens in AllocateMemory, so changing the count alone would have no effect until
    // the memory is released and allocated again.
    fake.bindings.m_ClipCount = 0;
    playable->AllocateMemory(fake.bindings);
    playable->Evaluate(fake.constant, fake.input, output);
    // The output is the one written above, so an unflagged slot means that this evaluation cleared
    // it.
    EXPECT_FALSE(output.m_State->m_ValuesMask->m_FloatValues[0]);
}

// The x curve is 2t, so it is 0.5 at the current time 0.25 and 1.5 at the target time 0.75. The
// target relative to now is therefore 1.0.
TEST_F(AnimationPlayables, ClipTargetMatchingGivesTheMotionAtTheTargetTimeRelativeToNow)
{
    BindingSetFake fake(0, 0, 0, true);
    // Motion curves 0-6 (T x y z, Q x y z w): x goes 0 -> 2 over the clip.
    AnimationClip* clip = Produce();
    ChainedBlobAllocator& arena = clip->GetBlobAllocator();
    ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
    muscle->m_StopTime = 1.0f;
    // Maps each of the seven motion components to the curve of the same number.
    for (int32_t i = 0; i < 7; ++i)
        muscle->m_IndexArray[i] = i;
    StreamedClipWords words;
    // Curve 0 has slope 2 and starts at 0; curve 6 is a constant 1, which makes the rotation the
    // identity. The other five curves get no key.
    const StreamedClipKey keys[] = {{0, 0, 0, 2.0f, 0.0f}, {6, 0, 0, 0.0f, 1.0f}};
    words.AddFrame(0.0f, keys, 2);
    ClipCurveData data;
    data.streamedWords = words.GetWords().data();
    data.streamedWordCount = words.GetWords().size();
    data.streamedCurveCount = 7;
    muscle->m_Clip.Set(CreateClip(data, arena));
    clip->SetMuscleClip(muscle, 1024);
    // There are no float slots to bind, so the helper is called with zeros and the real curve
    // count is put in afterwards.
    AnimationSetClip entry = Bound(clip, 0, 0);
    entry.curveCount = 7;
    fake.bindings.m_Clips = &entry;
    fake.bindings.m_ClipCount = 1;
    AnimationClipPlayable* playable = Add<AnimationClipPlayable>(Graph());
    playable->SetClip(clip);
    playable->AllocateMemory(fake.bindings);
    playable->AdvanceTime(0.25);
    fake.avatar.m_TargetIndex = 0;
    fake.avatar.m_TargetTime = 0.75f;
    AnimationNodeOutput output{fake.NewState(), false};
    playable->Evaluate(fake.constant, fake.input, output);
    EXPECT_NEAR(output.m_State->m_MotionOutput->m_TargetRootX.t.x, 1.0f, 1e-5f);
    fake.avatar.m_TargetIndex = -1;
    // Reset so that the 1.0 from the first evaluation cannot linger; with target index -1 the
    // transform must stay untouched.
    output.m_State->m_MotionOutput->m_TargetRootX = math::xform();
    playable->Evaluate(fake.constant, fake.input, output);
    EXPECT_EQ(output.m_State->m_MotionOutput->m_TargetRootX.t.x, 0.0f);
}

// Moving the root must not drag the hips along, so the hips' local values are rewritten to cancel
// the motion.
TEST_F(AnimationPlayables, RootMotionWrittenAlongTheChainKeepsTheBoneInPlaceUnderTheMovedRoot)
{
    // Avatar and root-motion skeleton: a root and the hips (the root-motion
    // bone) at (0, 1, 0) by default; the hips' position and rotation are
    // animated values 0.
    ChainedBlobAllocator arena;
    Skeleton* skeleton = arena.Construct<Skeleton>();
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, 2);
    skeleton->m_Node[1].m_ParentId = 0;
    SkeletonPose* defaults = CreateSkeletonPose(*skeleton, arena);
    defaults->m_X[0] = math::xform();
    defaults->m_X[1] = math::xform();
    defaults->m_X[1].t = math::float3(0, 1, 0);
    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(defaults);
    avatar->m_RootMotionSkeleton.Set(skeleton);
    avatar->m_RootMotionBoneIndex = 1;
    // Maps the root-motion skeleton's nodes to avatar nodes. It must cover every node on the way
    // to the root-motion bone, which the last part of the test relies on.
    BlobArray::Allocate(&arena, avatar->m_RootMotionSkeletonIndexCount, avatar->m_RootMotionSkeletonIndexArray, 2);
    avatar->m_RootMotionSkeletonIndexArray[1] = 1;
    NodeSlotBinding bindings[2];
    // Only the hips are animated, using position slot 0 and rotation slot 0.
    bindings[1].m_Position = 0;
    bindings[1].m_Quaternion = 0;

    BindingSetFake fake(0, 1, 1);
    ValueArray& values = *CreateValueArray(*fake.valueConstant, arena);
    values.m_PositionValues[0] = math::float3(0.5f, 1.0f, 0.0f);
    math::xform motion;
    motion.t = math::float3(2, 0, 0);
    motion.q = AboutY(float(M_PI) / 2.0f);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, arena);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, arena);
    WriteRootMotionToValues(*avatar, bindings, 2, motion, values, *local, *global);
    // The hips stay at (0.5, 1, 0) in the world: relative to a root at
    // (2, 0, 0) turned 90 degrees about y that is (0, 1, -1.5), turned back.
    EXPECT_NEAR(values.m_PositionValues[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(values.m_PositionValues[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(values.m_PositionValues[0].z, -1.5f, 1e-5f);
    // The hips had no turn of their own, so their local rotation becomes the inverse of the
    // root's: the same w with y negated.
    EXPECT_NEAR(values.m_QuaternionValues[0].y, -std::sin(float(M_PI) / 4.0f), 1e-5f);
    EXPECT_NEAR(values.m_QuaternionValues[0].w, std::cos(float(M_PI) / 4.0f), 1e-5f);

    // A map shorter than the chain leaves the values alone.
    avatar->m_RootMotionSkeletonIndexCount = 1;
    // Put back to the starting value, since the first call overwrote it and the check compares
    // against it exactly.
    values.m_PositionValues[0] = math::float3(0.5f, 1.0f, 0.0f);
    WriteRootMotionToValues(*avatar, bindings, 2, motion, values, *local, *global);
    EXPECT_EQ(values.m_PositionValues[0], math::float3(0.5f, 1.0f, 0.0f));
}

// No clip is assigned and no memory allocated, so this also shows that the flag is reported
// without any curves to sample. Each pass starts from an output whose flag is false.
TEST_F(AnimationPlayables, ClipFootIKFlagFollowsApplyFootIK)
{
    BindingSetFake fake(1, 0, 0);
    for (bool apply : {false, true})
    {
        AnimationClipPlayable* clip = Add<AnimationClipPlayable>(Graph());
        clip->m_IKOnFeet = apply;
        AnimationNodeOutput output{fake.NewState(), false};
        clip->Evaluate(fake.constant, fake.input, output);
        EXPECT_EQ(output.m_FootIK, apply);
    }
}

// An event at time 0 can fire only if the first step reports a previous time below 0. The second
// step reports 1/60 as its previous time, so the event is already behind it.
TEST_F(AnimationPlayables, AnEventAtTheClipStartFiresOnTheFirstStepOnly)
{
    BindingSetFake fake(1, 0, 0);
    AnimationClip* clip = ConstantClip(1.0f, {0.0f});
    clip->m_Events.push_back(AnimationEvent());
    clip->m_Events[0].time = 0.0f;
    AnimationSetClip entry = Bound(clip, 1, 1);
    fake.bindings.m_Clips = &entry;
    fake.bindings.m_ClipCount = 1;
    AnimationClipPlayable* playable = Add<AnimationClipPlayable>(Graph());
    playable->SetClip(clip);
    playable->AllocateMemory(fake.bindings);

    dynamic_array<AnimationEventRequest> events(kMemTempAlloc);
    playable->CollectEvents(1.0f, events);
    EXPECT_TRUE(events.empty()) << "not advanced yet";
    // The event pass fires an event at t when previous < t <= current.
    auto fires = [](const AnimationEventRequest& request, float t)
    { return request.m_PreviousTime < t && t <= request.m_Time; };
    playable->AdvanceTime(1.0 / 60.0);
    playable->CollectEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(fires(events[0], 0.0f));
    EXPECT_EQ(events[0].m_Clip, clip);
    playable->AdvanceTime(1.0 / 60.0);
    // Emptied so that the size check counts only the request from this step.
    events.clear();
    playable->CollectEvents(1.0f, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(fires(events[0], 0.0f));
    EXPECT_FLOAT_EQ(events[0].m_PreviousTime, 1.0f / 60.0f);
    // A silent clip reports nothing.
    events.clear();
    // The first argument is the clip's weight; at 0 the clip adds no request even though it has
    // advanced.
    playable->CollectEvents(0.0f, events);
    EXPECT_TRUE(events.empty());
}
