/*
 * Runs an animator state machine one step at a time and checks what its states pass on to their
 * clips: time, speed, duration, mirroring, weights and event masks. A test describes parameters,
 * clips and states on a MachineBuilder, has Finish build them into the fixture's graph, sets
 * parameter values, steps the machine, and then reads its memory, its output and the inputs of its
 * state mixers. The fixture owns the graph and the clips, so both outlive the builders that test
 * bodies create. The last test leaves stepping out and evaluates blend trees directly from records
 * in an arena.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Support/EngineFixture.h"

using smtest::MachineBuilder;

namespace
{
constexpr uint32_t kA = 10, kB = 20;
// The mirror test passes 0 as a parameter ID to say that a state uses no parameter, so none of
// these may be 0.
constexpr uint32_t kSpeed = 100, kMirror = 101, kCycle = 102, kBlend = 103;

class StatePlayback : public EngineFixture
{
protected:
    void SetUp() override
    {
        StartObjectModel();
        m_Graph = std::make_unique<smtest::ScopedGraph>();
    }
    void TearDown() override
    {
        // Undone in the reverse order of setup: the graph goes first because its playables refer
        // to the clips, then the clips, and the object model last because the clips are its
        // objects.
        m_Graph.reset();
        for (AnimationClip* clip : m_Clips)
            DestroyAndFreeObject(clip);
        StopObjectModel();
    }
    // A clip `length` seconds long.
    AnimationClip* NewClip(float length)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The muscle data is constructed in the clip's own blob allocator, so nothing in this
        // fixture frees it separately.
        ClipMuscleConstant* muscle = clip->GetBlobAllocator().Construct<ClipMuscleConstant>();
        muscle->m_StartTime = 0.0f;
        // With the start at 0 the stop time is the length: NewClip(2.0f) covers 0 to 2 s.
        muscle->m_StopTime = length;
        clip->SetMuscleClip(muscle, 1024);
        // From here on TearDown destroys the clip, so a test must not destroy it as well.
        m_Clips.push_back(clip);
        return clip;
    }
    AnimationClipPlayable* ClipInput(MachineBuilder& machine, bool current, uint32_t index = 0, uint32_t set = 0)
    {
        // With current false this reads the mixer of the state being entered, which the override
        // test needs while its transition runs. The index counts mixer inputs and the set selects
        // the motion set.
        return machine.Playable(set)->GetStateMixer(current)->GetClipInput(index);
    }
    std::unique_ptr<smtest::ScopedGraph> m_Graph;
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

// The duration is 2 s divided by the absolute product of state speed, parameter and input speed,
// and the normalized time moves by 0.25 / duration. It runs backward when parameter x input speed
// is negative. A negative state speed does not turn it round, since that sign goes to the clip
// instead. For {0.5, 2, 2} the product is 2, so the duration is 1 s and the time 0.25.
TEST_F(StatePlayback, SpeedsScaleTheDurationAndTheDirectionOfTime)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float stateSpeed;
        float speedParameter;
        float inputSpeed;
        float duration;
        // Normalized, as a fraction of the state's duration, not seconds.
        float time;
        // Equal to stateSpeed in each row: the parameter and the input speed change the duration
        // and the time but do not reach the clip's own speed.
        float clipSpeed;
    };
    // A 2-second clip stepped by 0.25 s.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 2.0f, 0.125f, 1.0f},  {0.0f, 1.0f, 1.0f, inf, 0.0f, 0.0f},
        {1.0f, 0.0f, 1.0f, inf, 0.0f, 1.0f},     {1.0f, -1.0f, 1.0f, 2.0f, -0.125f, 1.0f},
        {-2.0f, 1.0f, 1.0f, 1.0f, 0.25f, -2.0f}, {1.0f, 1.0f, -1.0f, 2.0f, -0.125f, 1.0f},
        {0.5f, 2.0f, 2.0f, 1.0f, 0.25f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.stateSpeed << " parameter " << c.speedParameter << " input "
                                        << c.inputSpeed);
        // A new machine for each row starts at time 0, so the time checked below is that of one
        // step and not a sum over the rows.
        MachineBuilder machine;
        machine.Parameter(kSpeed, kValueFloat);
        machine.clips = {NewClip(2.0f)};
        smtest::StateDesc& state = machine.State(kA);
        state.speed = c.stateSpeed;
        state.speedParamID = kSpeed;
        machine.Finish(*m_Graph);
        machine.SetFloat(kSpeed, c.speedParameter);
        machine.input.m_Speed = c.inputSpeed;
        machine.Step(0.25f);
        // A speed of 0 in any factor gives an infinite duration, and the normalized time then
        // stays at 0 because 0.25 / infinity is 0.
        EXPECT_EQ(machine.memory->m_CurrentStateDuration, c.duration);
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, c.time);
        EXPECT_EQ(machine.memory->m_CurrentStateSpeedModifier, c.speedParameter);
        AnimationClipPlayable* clip = ClipInput(machine, true);
        EXPECT_FLOAT_EQ(clip->m_ClipSpeed, c.clipSpeed);
        // The clip's time is the normalized time times its 2-second length. With state speed -2
        // that is 0.25 x 2 = 0.5 s, still positive although the clip speed is negative.
        EXPECT_FLOAT_EQ(float(clip->GetTime()), c.time * 2.0f);
        EXPECT_FLOAT_EQ(clip->m_NormalizedTime, c.time);
        EXPECT_EQ(clip->m_StateDuration, c.duration);
    }
}

// The cycle offset is clamped to 0..1 first, and a mirrored state then adds half a cycle. The
// table runs twice, once through the state's own fields and once through parameters, and both
// leaves of the blend tree must get the same values.
TEST_F(StatePlayback, MirrorAndCycleOffsetReachEveryClip)
{
    struct Case
    {
        bool stateMirror;
        bool mirrorParameter;
        float cycleParameter;
        // This and the offset below are the results expected when parameters are used. In the
        // first row the state's flag is true but the parameter is false, and the result is false:
        // the parameter replaces the flag and is not combined with it.
        bool mirrored;
        float cycleOffset;
    };
    const Case cases[] = {
        {true, false, 0.25f, false, 0.25f}, {false, true, 0.25f, true, 0.75f},  {false, false, 1.7f, false, 1.0f},
        {false, true, -0.2f, true, 0.5f},   {false, false, -0.2f, false, 0.0f},
    };
    for (bool byParameter : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "by parameter " << byParameter << " mirror " << c.mirrorParameter
                                            << " cycle " << c.cycleParameter);
            MachineBuilder machine;
            machine.Parameter(kMirror, kValueBool);
            machine.Parameter(kCycle, kValueFloat);
            machine.Parameter(kBlend, kValueFloat);
            machine.clips = {NewClip(1.0f), NewClip(1.0f)};
            // The first tree node has no clip and becomes the blend root; the two others play
            // clips 0 and 1 of the builder's list.
            smtest::StateDesc& state = machine.State(kA, {kNoClip, 0, 1});
            state.mirror = c.stateMirror;
            state.mirrorParamID = byParameter ? kMirror : 0;
            // In the parameter pass the state's own offset is 0, so a nonzero base offset can come
            // from the parameter alone.
            state.cycleOffset = byParameter ? 0.0f : c.cycleParameter;
            state.cycleOffsetParamID = byParameter ? kCycle : 0;
            machine.Finish(*m_Graph);
            // This edits the built tree, so it has to follow Finish. With thresholds 0 and 1, the
            // parameter value 0.5 gives each leaf the weight 0.5, which keeps both clips connected
            // with a weight.
            machine.Blend1D(machine.StateTree(0), kBlend, {0.0f, 1.0f});
            machine.SetFloat(kBlend, 0.5f);
            machine.SetBool(kMirror, c.mirrorParameter);
            machine.SetFloat(kCycle, c.cycleParameter);
            machine.Step(0.125f);
            // The state's own flag counts when no parameter replaces it.
            const bool mirrored = byParameter ? c.mirrorParameter : c.stateMirror;
            // The order matters: -0.2 mirrored gives 0 + 0.5 = 0.5, whereas clamping after the
            // addition would give 0.3. Likewise 1.7 unmirrored gives 1.0.
            const float cycle = std::min(std::max(c.cycleParameter, 0.0f), 1.0f) + (mirrored ? 0.5f : 0.0f);
            for (uint32_t i = 0; i < 2; ++i)
            {
                AnimationClipPlayable* clip = ClipInput(machine, true, i);
                EXPECT_EQ(clip->m_Mirror, mirrored);
                EXPECT_FLOAT_EQ(clip->m_CycleOffset, cycle);
                EXPECT_FLOAT_EQ(machine.Playable()->GetStateMixer(true)->GetInputWeight(int32_t(i)), 0.5f);
            }
            // Compares the formula above with the literal numbers of the table, so an error in the
            // formula cannot go unnoticed.
            if (byParameter)
            {
                EXPECT_EQ(mirrored, c.mirrored);
                EXPECT_FLOAT_EQ(cycle, c.cycleOffset);
            }
        }
    }
}

// The last motion set takes its share of the timing first and the earlier one fills what is left.
// The weights are not normalized: 0.5 and 0.5 give 0.5 x 4 + 2 x 0.5 x 0.5 = 2.5 s, not the
// average of 3 s.
TEST_F(StatePlayback, LaterMotionSetsTakeTimingPrecedence)
{
    struct Case
    {
        float w0, w1, duration;
    };
    // d0 = 2, d1 = 4: duration = w1 d1 + w0 d0 (1 - w1).
    for (const Case& c :
         {Case{1.0f, 0.25f, 2.5f}, Case{1.0f, 1.0f, 4.0f}, Case{1.0f, 0.0f, 2.0f}, Case{0.5f, 0.5f, 2.5f}})
    {
        SCOPED_TRACE(testing::Message() << c.w0 << ", " << c.w1);
        MachineBuilder machine(2);
        machine.clips = {NewClip(2.0f), NewClip(4.0f)};
        // The second motion set plays clip 1, of 4 s; the first set contributes the 2 s of clip 0.
        machine.State(kA).trees[1] = {1};
        machine.Finish(*m_Graph);
        machine.timingWeights = {c.w0, c.w1};
        machine.Step(0.125f);
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStateDuration, c.duration);
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.125f / c.duration);
        // The timing weights shape the duration alone: both sets keep the auto weight 1, even in
        // the row where the second timing weight is 0.
        EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[0], 1.0f);
        EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[1], 1.0f);
    }
}

// A state without motion has no clip to write values from. With write defaults off it holds the
// last pose through a special mixer input of weight 1; with write defaults on that input stays at
// 0.
TEST_F(StatePlayback, StatesWithoutMotionHoldThePoseUnlessTheyWriteDefaults)
{
    for (bool writeDefaults : {false, true})
    {
        SCOPED_TRACE(writeDefaults);
        MachineBuilder machine;
        machine.clips = {NewClip(1.0f)};
        machine.State(kA, {}).writeDefaultValues = writeDefaults;
        machine.State(kB);
        machine.Finish(*m_Graph);
        machine.Step(0.125f);
        AnimationStateMixerPlayable* mixer = machine.Playable()->GetStateMixer(true);
        // The hold input is the last one of the mixer. Its index is taken from the input count, so
        // it stays right for any number of clip inputs.
        const int32_t hold = int32_t(mixer->GetInputCount()) - 1;
        EXPECT_EQ(machine.output->m_HoldPose, !writeDefaults);
        EXPECT_EQ(mixer->GetInputWeight(hold), writeDefaults ? 0.0f : 1.0f);
        EXPECT_EQ(mixer->GetPoseHoldInput()->m_HoldPose, !writeDefaults);
        // The state has no clip to measure, yet it gets the finite duration 1, so its normalized
        // time can still advance.
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStateDuration, 1.0f);
        // Only the hold input may weigh: the motion set has no weight
        // without it.
        EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[0], writeDefaults ? 0.0f : 1.0f);
        EXPECT_EQ(machine.output->m_CurrentStateEvents, 28);
    }

    // The counterpart: with write defaults off as well, a state that does play a clip must not
    // hold the pose.
    MachineBuilder playing;
    playing.clips = {NewClip(1.0f)};
    playing.State(kA).writeDefaultValues = false;
    playing.Finish(*m_Graph);
    playing.Step(0.125f);
    AnimationStateMixerPlayable* mixer = playing.Playable()->GetStateMixer(true);
    EXPECT_FALSE(playing.output->m_HoldPose);
    EXPECT_EQ(mixer->GetInputWeight(int32_t(mixer->GetInputCount()) - 1), 0.0f);
}

// Follows one clip playable from the first evaluation through two steps and checks that the
// state's settings and timing arrive on it.
TEST_F(StatePlayback, ClipPlayablesCarryTheStateAndItsEvents)
{
    MachineBuilder machine;
    machine.clips = {NewClip(2.0f)};
    smtest::StateDesc& state = machine.State(kA);
    state.ikOnFeet = true;
    state.loop = true;
    state.speed = 2.0f;
    machine.Finish(*m_Graph);
    machine.input.m_FirstEvaluation = 1;
    // Called directly instead of through Step, to look at the playable right after the evaluation:
    // it already has its clip and event mask but still needs its rebuild.
    EvaluateStateMachineCurrentState(*machine.constant, machine.input, *machine.output, *machine.memory,
                                     *machine.workspace);
    AnimationClipPlayable* clip = ClipInput(machine, true);
    EXPECT_EQ(clip->GetClip(), machine.clips[0]);
    EXPECT_TRUE(clip->NeedsRebuild());
    EXPECT_EQ(clip->m_EventMask, 25);
    EXPECT_EQ(machine.output->m_CurrentStateEvents, 25);
    EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[0], 1.0f);

    machine.Step(0.25f);
    // The first step still reports the mask of the first evaluation; the change to 28 comes with
    // the second step, on the clip and in the output together.
    EXPECT_EQ(clip->m_EventMask, 25);
    machine.Step(0.25f);
    EXPECT_EQ(clip->m_EventMask, 28);
    EXPECT_EQ(machine.output->m_CurrentStateEvents, 28);
    // Two steps of 0.25 s at speed 2 over a 2-second clip.
    EXPECT_FLOAT_EQ(clip->m_NormalizedTime, 0.5f);
    EXPECT_FLOAT_EQ(float(clip->GetTime()), 1.0f);
    // The time before the second step: 0.25 s x speed 2 = 0.5 s.
    EXPECT_FLOAT_EQ(float(clip->m_PreviousTimeSeconds), 0.5f);
    // The 2-second clip at speed 2 gives a state of 1 s.
    EXPECT_FLOAT_EQ(clip->m_StateDuration, 1.0f);
    EXPECT_EQ(clip->m_StateSpeed, 2.0f);
    EXPECT_EQ(clip->m_Memory, machine.memory);
    EXPECT_TRUE(clip->m_IKOnFeet && clip->m_Loop);
    EXPECT_EQ(clip->m_NameID, kA);
    EXPECT_EQ(clip->m_FullPathID, kA);
}

// Overrides are matched by the original clip, so one pair changes both states that use clip 0. The
// replacement is longer than the original, which makes it visible which length is used where.
TEST_F(StatePlayback, AnOverrideReplacesTheClipInEveryStateUsingIt)
{
    smtest::RecordingContext context;
    AnimationClip* original = NewClip(1.0f);
    AnimationClip* other = NewClip(1.0f);
    AnimationClip* replacement = NewClip(3.0f);
    // The machine's input keeps a pointer to this array, so it has to stay alive through both
    // steps.
    AnimationClipOverride pairs[2];
    pairs[0].m_OriginalClip = PPtr<AnimationClip>(other);
    pairs[0].m_OverrideClip = PPtr<AnimationClip>::FromInstanceID(0);
    pairs[1].m_OriginalClip = PPtr<AnimationClip>(original);
    pairs[1].m_OverrideClip = PPtr<AnimationClip>(replacement);

    MachineBuilder machine;
    machine.clips = {original, other};
    machine.State(kA, {0, 1});
    machine.State(kB, {kNoClip, 0});
    machine.context = &context;
    machine.Finish(*m_Graph);
    machine.input.m_ClipOverrides = pairs;
    machine.input.m_ClipOverrideCount = 2;
    machine.Step(0.125f);
    // Clip 1 has an override whose clip is gone: it stays.
    EXPECT_EQ(ClipInput(machine, true, 0)->GetClip(), replacement);
    EXPECT_EQ(ClipInput(machine, true, 1)->GetClip(), other);
    // The state's duration comes from the controller's clip list.
    EXPECT_FLOAT_EQ(machine.memory->m_CurrentStateDuration, 1.0f);
    // The normalized time, 0.125 / 1 s, comes from the original's length, but it is scaled by the
    // replacement's 3 s: 0.375 s.
    EXPECT_FLOAT_EQ(float(ClipInput(machine, true, 0)->GetTime()), 0.125f * 3.0f);
    EXPECT_TRUE(machine.output->m_ClipsRebound);

    // Asks for a transition to kB. One step of 0.125 does not finish a transition of 0.5, so kB is
    // still the state being entered and is read with current false.
    machine.memory->m_ActiveGotoState = true;
    machine.request.m_StateID = kB;
    machine.request.m_TransitionDuration = 0.5f;
    machine.Step(0.125f);
    EXPECT_EQ(ClipInput(machine, false, 0)->GetClip(), replacement);
    // The node without a clip takes no input; the input left over is cleared.
    EXPECT_EQ(ClipInput(machine, false, 1)->GetClip(), nullptr);
}

// The 1D root splits its weight between the leaves around the parameter:
// each weighted leaf carries its speed, mirror, cycle offset and its place
// among all leaves; the leaf of weight 0 gives no entry.
TEST_F(StatePlayback, BlendTreeLeavesCarryTheirPlaybackValues)
{
    MachineBuilder parts;
    AnimationClip* clips[] = {NewClip(2.0f), NewClip(4.0f)};
    parts.Parameter(kBlend, kValueFloat);
    parts.State(kA, {0});
    // No graph is needed here: the builder supplies just the parameter constants and values that
    // the blend tree input points to.
    parts.Finish(nullptr);
    parts.SetFloat(kBlend, 0.5f);
    // Node 0 is the root. Nodes 1 to 3 are its leaves with clips 0, 1 and 7, and index 7 lies past
    // the end of the two-entry clip array passed below.
    BlendTreeConstant* tree = parts.Tree({kNoClip, 0, 1, 7});
    parts.Blend1D(*tree, kBlend, {0.0f, 1.0f, 2.0f});
    tree->m_NodeArray[2]->m_Duration = 0.5f;
    tree->m_NodeArray[2]->m_Mirror = true;
    tree->m_NodeArray[2]->m_CycleOffset = 0.25f;
    ChainedBlobAllocator arena;
    // The input, output and weights are all taken from this arena, so they are valid as long as it
    // is and are not freed one by one.
    ArenaRecordAllocator allocator(arena);
    BlendTreeInput* input = CreateBlendTreeInput(allocator);
    input->m_ValuesConstant = parts.valuesConstant;
    input->m_Values = parts.values;
    BlendTreeOutput* output = CreateBlendTreeOutput(4, allocator);
    BlendTreeNodeWeights* weights = CreateBlendTreeNodeWeights(4, allocator);
    EvaluateBlendTree(*tree, *input, *output, weights, clips, 2);
    // A clip index of -1 ends the list of weighted leaves. The output has room for four, and two
    // are used.
    ASSERT_EQ(output->m_Leaves[2].m_ClipIndex, -1);
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, 0);
    EXPECT_EQ(output->m_Leaves[1].m_ClipIndex, 1);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(output->m_Leaves[i].m_Weight, 0.5f);
        EXPECT_EQ(output->m_Leaves[i].m_LeafIndex, i);
    }
    // The node's duration factor is stored inverted: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(output->m_Leaves[1].m_ReciprocalDuration, 2.0f);
    EXPECT_TRUE(output->m_Leaves[1].m_Mirror);
    EXPECT_FLOAT_EQ(output->m_Leaves[1].m_CycleOffset, 0.25f);
    // Each length counts with its weight and its duration factor: 2 x 0.5 + 4 x 0.5 x 0.5 = 2 s.
    EXPECT_FLOAT_EQ(output->m_Duration, 2.0f * 0.5f + 4.0f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(weights->m_Weights[3], 0.0f);

    // At 2 only clip 7 (past the list, length 0) weighs: its place is 2.
    parts.SetFloat(kBlend, 2.0f);
    EvaluateBlendTree(*tree, *input, *output, weights, clips, 2);
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, 7);
    EXPECT_EQ(output->m_Leaves[0].m_LeafIndex, 2u);
    // The output is reused from the first evaluation, where this entry held clip 1, so the end
    // mark has to be written anew each time.
    EXPECT_EQ(output->m_Leaves[1].m_ClipIndex, -1);
    EXPECT_FLOAT_EQ(output->m_Duration, 0.0f);

    // Capacity 1: one leaf of weight 0.5, so the duration is divided by it.
    parts.SetFloat(kBlend, 0.5f);
    BlendTreeOutput* small = CreateBlendTreeOutput(1, allocator);
    EvaluateBlendTree(*tree, *input, *small, weights, clips, 2);
    // The end mark sits behind the last leaf even when the capacity is used up, so an output holds
    // one entry more than its capacity.
    EXPECT_EQ(small->m_Leaves[1].m_ClipIndex, -1);
    // The one leaf kept gives 2 s x 0.5 = 1 s, and dividing by its weight 0.5 restores 2 s.
    EXPECT_FLOAT_EQ(small->m_Duration, 2.0f);

    BlendTreeConstant* empty = parts.Tree({kNoClip});
    EvaluateBlendTree(*empty, *input, *output, weights, clips, 2);
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, -1);
    // A tree with no leaf to measure lasts 1, unlike the zero-length clip above, whose duration is
    // 0.
    EXPECT_EQ(output->m_Duration, 1.0f);
}
