/*
 * Checks the state machine's records and its step against small machines made with MachineBuilder.
 * The record tests create and destroy constants, memory, output and workspace through
 * CountingAllocator, then read old and current data back. The transition tests evaluate
 * conditions, exit times and selectors, partly by direct calls. The step tests run whole frames on
 * the fixture's graph and compare memory, output and mixer slots. Times and durations are mostly
 * multiples of 1/8, which floats hold exactly, so step counts and crossings come out exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RecordTestSupport.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"
#include "Support/LogCapture.h"

using smtest::CountingAllocator;
using smtest::MachineBuilder;
using smtest::RecordingContext;

namespace
{
// State IDs, kept apart from state indices so that a mix-up shows: a state added second has ID 20
// but index 1, and transitions name the index while requests name the ID.
constexpr uint32_t kA = 10, kB = 20, kC = 30, kD = 40, kE = 50;
// Parameter IDs only; each test chooses the type, so kFlag is a bool in one test and a trigger in
// another.
constexpr uint32_t kGo = 100, kFlag = 101, kSpeed = 102, kCount = 103, kAny = 104, kCur = 105, kNext = 106;

// Machines are locals of a test body and go away before the fixture does, so the graph and context
// they point to outlive them. Several machines may share the graph, each adding its own mixers.
class StateMachineStep : public testing::Test
{
protected:
    smtest::ScopedGraph m_Graph;
    RecordingContext m_Context;
};
} // namespace

// ---- records and their creation ----

TEST(StateMachineRecords, StateConstantIndexesOnlyThePresentTrees)
{
    // Never finished: it only lends its arena for trees and transitions, so the counting allocator
    // sees nothing but the allocations of the creator under test.
    MachineBuilder parts(3);
    BlendTreeConstant* a = parts.Tree({0});
    BlendTreeConstant* b = parts.Tree({1, 2});
    TransitionConstant* transition = parts.Transition(1);
    // The null entry must keep its place, because positions in this list are the transition
    // indices.
    const TransitionConstant* transitions[] = {transition, nullptr};
    const BlendTreeConstant* trees[] = {a, nullptr, b};
    CountingAllocator allocator;
    // The parameter and name IDs all differ, so an argument stored in the wrong field fails one of
    // the checks below.
    StateConstant* state = CreateStateConstant(transitions, 2, -1.5f, 7, true, false, true, 8, 0.25f, 9, trees, 3, 1, 2,
                                               3, 4, true, allocator);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->m_BlendTreeIndexCount, 3u);
    // Present trees are packed and an index per motion set points into them: {a, null, b} becomes
    // the trees {a, b} with the indices {0, -1, 1}.
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[0], 0);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[1], -1);
    EXPECT_EQ(state->m_BlendTreeConstantIndexArray[2], 1);
    ASSERT_EQ(state->m_BlendTreeCount, 2u);
    EXPECT_EQ(GetStateBlendTreeConstant(*state, 0), a);
    EXPECT_EQ(GetStateBlendTreeConstant(*state, 1), nullptr);
    EXPECT_EQ(GetStateBlendTreeConstant(*state, 2), b);
    // A motion set past the end gives null, the same answer as a set without a tree.
    EXPECT_EQ(GetStateBlendTreeConstant(*state, 3), nullptr);
    ASSERT_EQ(state->m_TransitionCount, 2u);
    EXPECT_EQ(state->m_TransitionConstantArray[0].Get(), transition);
    EXPECT_TRUE(state->m_TransitionConstantArray[1].IsNull());
    EXPECT_EQ(state->m_Speed, -1.5f);
    EXPECT_EQ(state->m_SpeedParamID, 7u);
    EXPECT_EQ(state->m_MirrorParamID, 8u);
    EXPECT_EQ(state->m_CycleOffsetParamID, 9u);
    EXPECT_EQ(state->m_CycleOffset, 0.25f);
    EXPECT_EQ(state->m_NameID, 1u);
    EXPECT_EQ(state->m_PathID, 2u);
    EXPECT_EQ(state->m_FullPathID, 3u);
    EXPECT_EQ(state->m_TagID, 4u);
    EXPECT_TRUE(state->m_IKOnFeet && state->m_Mirror && state->m_Loop);
    EXPECT_FALSE(state->m_WriteDefaultValues);

    // Released third, second, first array, then the record; each once.
    void* const expected[] = {state->m_BlendTreeConstantArray.Get(), state->m_BlendTreeConstantIndexArray.Get(),
                              state->m_TransitionConstantArray.Get(), state};
    // The expected addresses had to be collected before this call, as the record they are read
    // from is itself freed last.
    DestroyStateArrays(state, allocator);
    EXPECT_EQ(allocator.freed, std::vector<void*>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_FALSE(allocator.badFree);
    // Null is accepted and frees nothing; the cast is needed to pick between the state and the
    // machine overload.
    DestroyStateArrays(static_cast<StateConstant*>(nullptr), allocator);
}

TEST(StateMachineRecords, MachineArraysAreReleasedInReverseAndEmptyOnesAreNotAllocated)
{
    CountingAllocator allocator;
    StateConstant dummy;
    // A null state stays in the list, so index 1 and the out-of-range index 2 both look up as
    // null.
    const StateConstant* states[] = {&dummy, nullptr};
    TransitionConstant any;
    const TransitionConstant* anyState[] = {&any};
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, 1, anyState, 1, nullptr, 0, 2, allocator);
    ASSERT_NE(machine, nullptr);
    // The record, the state array and the any-state array; the empty selector list costs no
    // allocation.
    EXPECT_EQ(allocator.allocations, 3);
    EXPECT_TRUE(machine->m_SelectorStateConstantArray.IsNull());
    EXPECT_EQ(GetStateConstant(*machine, 0), &dummy);
    EXPECT_EQ(GetStateConstant(*machine, 1), nullptr);
    EXPECT_EQ(GetStateConstant(*machine, 2), nullptr);
    EXPECT_EQ(machine->m_DefaultState, 1u);
    EXPECT_EQ(machine->m_MotionSetCount, 2u);
    void* const expected[] = {machine->m_AnyStateTransitionConstantArray.Get(), machine->m_StateConstantArray.Get(),
                              machine};
    // The states and the transition are locals on the stack, so this also shows that the machine
    // releases only its arrays and itself, not what they point to.
    DestroyStateArrays(machine, allocator);
    EXPECT_EQ(allocator.freed, std::vector<void*>(std::begin(expected), std::end(expected)));
}

TEST(StateMachineRecords, FreshMemoryOutputAndWorkspace)
{
    MachineBuilder parts(2);
    BlendTreeConstant* small = parts.Tree({0});
    // A node without a clip still counts, which makes this tree five nodes long.
    BlendTreeConstant* large = parts.Tree({0, 1, kNoClip, 2, 3});
    const BlendTreeConstant* first[] = {small, nullptr};
    // The large tree sits in motion set 1 only, yet the checks below want room for five nodes in
    // both sets: the size is the maximum over all states and sets.
    const BlendTreeConstant* second[] = {nullptr, large};
    CountingAllocator allocator;
    StateConstant* s0 = CreateStateConstant(nullptr, 0, 1, 0, 0, 1, 0, 0, 0, 0, first, 2, 1, 1, 1, 0, 1, allocator);
    StateConstant* s1 = CreateStateConstant(nullptr, 0, 1, 0, 0, 1, 0, 0, 0, 0, second, 2, 2, 2, 2, 0, 1, allocator);
    const StateConstant* states[] = {s0, s1};
    // With default state 1, fresh memory has to start there and not at index 0.
    StateMachineConstant* machine = CreateStateMachineConstant(states, 2, 1, nullptr, 0, nullptr, 0, 2, allocator);

    StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
    EXPECT_EQ(memory->m_CurrentStateIndex, 1u);
    // Index -1 together with source -1 means no active transition; the source alone would be
    // ambiguous, since -1 also stands for the any-state list.
    EXPECT_EQ(memory->m_TransitionIndex, -1);
    EXPECT_EQ(memory->m_TransitionSourceStateIndex, -1);
    EXPECT_EQ(memory->m_TransitionType, 1u);
    ASSERT_EQ(memory->m_MotionSetCount, 2u);
    EXPECT_EQ(memory->m_MotionSetAutoWeightArray[0], 0.0f);
    EXPECT_EQ(memory->m_MotionSetAutoWeightArray[1], 0.0f);
    EXPECT_FALSE(memory->m_InTransition || memory->m_ActiveGotoState || memory->m_CleanAfterTransition);

    StateMachineOutput* output = CreateStateMachineOutput(allocator);
    // The step tests expect this same value for a slot that no state used during the step.
    EXPECT_EQ(output->m_CurrentStateEvents, 128);
    EXPECT_EQ(output->m_NextStateEvents, 128);
    EXPECT_EQ(output->m_InterruptedStateEvents, 128);
    EXPECT_FALSE(output->m_IKOnFeet || output->m_HoldPose || output->m_Interrupted || output->m_ClipsRebound);

    // Node weights sized by the largest tree (5 nodes), leaves by the
    // count passed in.
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*machine, 9, allocator);
    ASSERT_NE(workspace->m_BlendTrees, nullptr);
    EXPECT_EQ(workspace->m_MaxNodeCount, 9u);
    ASSERT_EQ(workspace->m_BlendTrees->m_MotionSetCount, 2u);
    for (uint32_t h = 0; h < 2; ++h)
    {
        EXPECT_EQ(workspace->m_BlendTrees->m_NodeWeights[h]->m_NodeCount, 5u);
        EXPECT_EQ(workspace->m_BlendTrees->m_Outputs[h]->m_MaxLeafCount, 9u);
    }
    // These stay null until the caller connects its values and trigger flags, as
    // MachineBuilder::Finish does.
    EXPECT_EQ(workspace->m_ValuesConstant, nullptr);
    EXPECT_EQ(workspace->m_TriggerResetFlags, nullptr);

    DestroyStateMachineWorkspace(workspace, allocator);
    DestroyStateMachineOutput(output, allocator);
    DestroyStateMachineMemory(memory, allocator);
    // Destroying the machine leaves its states alive, so each is destroyed separately; doing it
    // twice would set badFree.
    DestroyStateArrays(machine, allocator);
    DestroyStateArrays(s1, allocator);
    DestroyStateArrays(s0, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_FALSE(allocator.badFree);
    DestroyStateMachineWorkspace(nullptr, allocator);
    DestroyBlendTreeWorkspaceSet(nullptr, allocator);
}

TEST(StateMachineRecords, NoMotionSetsAndADefaultStateOutOfRange)
{
    CountingAllocator allocator;
    StateConstant only;
    const StateConstant* states[] = {&only};
    // One state but default index 7, and no motion sets at all: both have to be survived by the
    // memory and workspace creators.
    StateMachineConstant* machine = CreateStateMachineConstant(states, 1, 7, nullptr, 0, nullptr, 0, 0, allocator);
    StateMachineMemory* memory = CreateStateMachineMemory(*machine, allocator);
    EXPECT_EQ(memory->m_MotionSetCount, 0u);
    EXPECT_TRUE(memory->m_MotionSetAutoWeightArray.IsNull());
    // An out-of-range default falls back to state 0.
    EXPECT_EQ(memory->m_CurrentStateIndex, 0u);
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(*machine, 4, allocator);
    EXPECT_EQ(workspace->m_BlendTrees->m_Inputs, nullptr);
    DestroyStateMachineWorkspace(workspace, allocator);
    DestroyStateMachineMemory(memory, allocator);
    DestroyStateArrays(machine, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_FALSE(allocator.badFree);
}

TEST(StateMachineRecords, SingleClipMachinePlaysClipZero)
{
    CountingAllocator allocator;
    // Holds pointers to the machine and its parts, so that the matching destroy call can release
    // all of them.
    SingleClipStateMachine records;
    ASSERT_TRUE(CreateSingleClipStateMachine(records, 0xABCDu, true, allocator));
    ASSERT_EQ(records.machine->m_StateConstantCount, 1u);
    EXPECT_EQ(records.machine->m_MotionSetCount, 1u);
    const StateConstant* state = GetStateConstant(*records.machine, 0);
    // The machine must refer to the very state kept in the bundle, not to a second one.
    ASSERT_EQ(state, records.state);
    EXPECT_EQ(state->m_NameID, 0xABCDu);
    EXPECT_TRUE(state->m_Loop);
    EXPECT_EQ(state->m_TransitionCount, 0u);
    const BlendTreeConstant* tree = GetStateBlendTreeConstant(*state, 0);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->m_NodeCount, 1u);
    EXPECT_EQ(tree->m_NodeArray[0]->m_ClipID, 0u);
    DestroySingleClipStateMachine(records, allocator);
    EXPECT_EQ(allocator.LiveCount(), 0u);
    EXPECT_FALSE(allocator.badFree);
}

namespace
{
// Stand-alone layout with the old field name m_ID. It reports the type name StateConstant so that
// the conversion registered for that type applies to data written from it.
struct StateConstantWithID
{
    uint32_t m_ID = 0;
    uint32_t m_NameID = 0;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_NameID, "m_NameID");
    }
};
} // namespace

TEST(StateMachineRecords, OlderStateDataNamingIDLoadsIntoPathID)
{
    // Has to come before the read, which looks the renamed field up.
    RegisterStateConstantConversions();
    TypeTree tree;
    {
        StateConstantWithID layout;
        TypeTreeBuilder builder(tree, 0, nullptr, 0);
        // Describes the old layout, not the current one, so the reader can match the bytes below
        // by field name.
        builder.TransferRoot(layout, "StateConstant");
    }
    StateConstantWithID old;
    old.m_ID = 0x1234u;
    old.m_NameID = 0x99u;
    ChainedBlobAllocator arena;
    const std::vector<uint8_t> bytes = animtest::Write(old, arena);
    StateConstant state;
    // m_NameID has the same name in both layouts and loads directly; m_ID reaches m_PathID only
    // through the conversion.
    ASSERT_TRUE(animtest::Read(state, arena, bytes, kBlobReadMatching, &tree));
    EXPECT_EQ(state.m_PathID, 0x1234u);
    EXPECT_EQ(state.m_NameID, 0x99u);
}

TEST(StateMachineRecords, MemoryReadBackIsClampedToTheConstant)
{
    MachineBuilder machine;
    // Gives state A one transition, state B none and the any-state list one, so each list has a
    // different source and only index 0 is ever valid.
    machine.State(kA).transitions = {machine.Transition(1)};
    machine.State(kB);
    machine.AnyState(machine.Transition(0));
    machine.Finish(nullptr);
    StateMachineMemory memory = *machine.memory;
    memory.m_CurrentStateIndex = 2;
    memory.m_NextStateIndex = 0xFFFFFFFFu;
    memory.m_ExitStateIndex = 1;
    memory.m_InterruptedStateIndex = 5;
    struct Case
    {
        int32_t index, source, expectedIndex, expectedSource;
    };
    // Each row is index and source, then both after clamping. {0, -1} is the any-state transition
    // and {0, 0} is A's. {0, 1} fails because B has none, {0, 7} because there is no such state.
    // When either half is invalid both become -1, so no half-valid pair remains.
    const Case cases[] = {{0, -1, 0, -1}, {1, -1, -1, -1}, {0, 0, 0, 0},    {1, 0, -1, -1},
                          {0, 1, -1, -1}, {0, 7, -1, -1},  {-5, 9, -1, -1}, {0, -3, -1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << " from " << c.source);
        memory.m_TransitionIndex = c.index;
        memory.m_TransitionSourceStateIndex = c.source;
        ClampStateMachineMemory(memory, *machine.constant);
        EXPECT_EQ(memory.m_TransitionIndex, c.expectedIndex);
        EXPECT_EQ(memory.m_TransitionSourceStateIndex, c.expectedSource);
        // The lookup must agree with the clamp: a transition is found exactly when the index
        // survived.
        EXPECT_EQ(GetActiveTransitionConstant(*machine.constant, memory) != nullptr, c.expectedIndex >= 0);
    }
    // With two states, 2, 0xFFFFFFFF and 5 all fall back to 0, while the valid index 1 is kept.
    EXPECT_EQ(memory.m_CurrentStateIndex, 0u);
    EXPECT_EQ(memory.m_NextStateIndex, 0u);
    EXPECT_EQ(memory.m_ExitStateIndex, 1u);
    EXPECT_EQ(memory.m_InterruptedStateIndex, 0u);
}

TEST(StateMachineRecords, MemoryRoundTripsThroughEveryReader)
{
    MachineBuilder machine(3);
    machine.State(kA);
    machine.Finish(nullptr);
    StateMachineMemory& memory = *machine.memory;
    memory.m_MotionSetAutoWeightArray[2] = 0.5f;
    // Out of range for this one-state machine, yet expected back unchanged: reading does not
    // clamp, which is the separate job of ClampStateMachineMemory.
    memory.m_NextStateIndex = 4;
    memory.m_TransitionIndex = 2;
    memory.m_TransitionType = 7;
    memory.m_TransitionOffset = 0.125f;
    memory.m_FixedTransition = true;
    memory.m_ResetPlayableGraph = true;
    ChainedBlobAllocator arena;
    const std::vector<uint8_t> bytes = animtest::Write(memory, arena);
    TypeTree tree;
    BuildBlobRecordTypeTree<StateMachineMemory>(tree);
    // The same bytes go through both readers, one taking the layout as it is and one matching it
    // against the tree, and must give the same record.
    for (BlobRecordReadMode mode : {kBlobReadNative, kBlobReadMatching})
    {
        StateMachineMemory back;
        ChainedBlobAllocator readArena;
        ASSERT_TRUE(animtest::Read(back, readArena, bytes, mode, &tree));
        ASSERT_EQ(back.m_MotionSetCount, 3u);
        EXPECT_EQ(back.m_MotionSetAutoWeightArray[2], 0.5f);
        EXPECT_EQ(back.m_NextStateIndex, 4u);
        EXPECT_EQ(back.m_TransitionIndex, 2);
        EXPECT_EQ(back.m_TransitionType, 7u);
        EXPECT_EQ(back.m_TransitionOffset, 0.125f);
        EXPECT_TRUE(back.m_FixedTransition && back.m_ResetPlayableGraph);
        // A flag that was never set has to stay false next to the ones that were, which would
        // catch shifted bools.
        EXPECT_FALSE(back.m_InTransition);
    }
}

// ---- conditions, exit times, triggers and selectors ----

TEST(StateMachineTransitions, ConditionsByModeAndParameterType)
{
    MachineBuilder machine;
    machine.Parameter(1, kValueFloat);
    machine.Parameter(2, kValueInt);
    machine.Parameter(3, kValueBool);
    machine.Parameter(4, kValueTrigger);
    // A type that no condition mode supports; every condition on it must be false.
    machine.Parameter(5, kValuePosition);
    machine.State(kA);
    machine.Finish(nullptr);
    machine.SetFloat(1, 2.0f);
    machine.SetInt(2, 3);
    machine.SetBool(3, true);
    machine.SetBool(4, false);
    struct Case
    {
        uint32_t mode, id;
        float threshold;
        bool expected;
    };
    // Rows are mode, parameter ID, threshold and result. Modes 3 and 4 are strict: 2.0 > 1.5
    // holds, 2.0 > 2.0 does not. Modes 6 and 7 work on ints only and compare without truncating
    // the threshold, so 3 equals 3.0 but not 3.5. Modes 1 and 2 test bools and triggers. An
    // unknown parameter is false even for mode 2, so a missing value never counts as an unset
    // bool. Other modes are false.
    const Case cases[] = {
        {3, 1, 1.5f, true},  {3, 1, 2.0f, false},  {4, 1, 2.5f, true},   {4, 1, 2.0f, false},
        {6, 1, 2.0f, false}, {7, 1, 1.0f, false},  {1, 1, 0.0f, false},  {6, 2, 3.0f, true},
        {6, 2, 3.5f, false}, {7, 2, 3.0f, false},  {7, 2, 2.9f, true},   {3, 2, 2.5f, true},
        {4, 2, 3.0f, false}, {1, 2, 0.0f, false},  {1, 3, 0.0f, true},   {2, 3, 0.0f, false},
        {3, 3, 0.0f, false}, {6, 3, 1.0f, false},  {1, 4, 0.0f, false},  {2, 4, 0.0f, true},
        {1, 5, 0.0f, false}, {3, 5, -1.0f, false}, {1, 99, 0.0f, false}, {2, 99, 0.0f, false},
        {5, 2, 3.0f, false}, {0, 3, 0.0f, false},  {8, 2, 3.0f, false},  {0xFFFFFFFFu, 3, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " parameter " << c.id << " threshold " << c.threshold);
        ConditionConstant condition;
        condition.m_ConditionMode = c.mode;
        condition.m_EventID = c.id;
        condition.m_EventThreshold = c.threshold;
        EXPECT_EQ(EvaluateCondition(condition, machine.valuesConstant, *machine.values), c.expected);
    }
    ConditionConstant any;
    // Without a value constant no parameter can be found, so the condition fails instead of
    // passing.
    EXPECT_FALSE(EvaluateCondition(any, nullptr, *machine.values));
}

TEST(StateMachineTransitions, ExitTimesFireOncePerLoopOrOnceAbsolutely)
{
    MachineBuilder machine;
    machine.Parameter(kFlag, kValueBool);
    machine.State(kA);
    machine.Finish(nullptr);
    struct Case
    {
        float exitTime, t0, t1;
        bool passes;
        float offset;
    };
    // Rows are exit time, window start, window end, result and offset. The start is excluded and
    // the end included, so 0.75 passes over 0.5 .. 0.75 but not again over 0.75 .. 0.875. Below 1
    // the exit time repeats each loop: over 1.5 .. 1.875 it lies at 1.75, leaving an offset of
    // 0.125. From 1 on it is absolute: 2.5 passes over 2.25 .. 2.75 and not over 3.25 .. 3.75.
    const Case cases[] = {
        {0.75f, 0.5f, 0.75f, true, 0.0f},    {0.75f, 0.5f, 0.875f, true, 0.125f},   {0.75f, 0.75f, 0.875f, false, 0.0f},
        {0.75f, 1.5f, 1.875f, true, 0.125f}, {0.75f, 0.875f, 1.875f, true, 0.125f}, {0.75f, 1.875f, 2.5f, false, 0.0f},
        {0.75f, 0.5f, 1.25f, true, 0.5f},    {2.5f, 2.25f, 2.75f, true, 0.25f},     {2.5f, 3.25f, 3.75f, false, 0.0f},
        {2.5f, 0.25f, 0.75f, false, 0.0f},   {0.0f, -0.25f, 0.25f, true, 0.25f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "exit " << c.exitTime << " over " << c.t0 << " .. " << c.t1);
        TransitionConstant* transition = machine.ExitTimeTransition(1, c.exitTime, 0.0f);
        // The window takes the newer time first and the older one second, the reverse of the
        // table's columns.
        TransitionWindow window{machine.values, c.t1, c.t0};
        TransitionResult result;
        EvaluateTransition(*transition, window, result, machine.valuesConstant);
        EXPECT_EQ(result.m_Passes, c.passes);
        // The offset is how far the window ran past the exit time; it is compared only for rows
        // that pass.
        if (c.passes)
            EXPECT_FLOAT_EQ(result.m_Offset, c.offset);
    }

    // Stepping a looping state's time by 1/60: one firing per loop.
    TransitionConstant* perLoop = machine.ExitTimeTransition(1, 0.75f, 0.0f);
    // At 1 or above it counts loops from the start of the state, so in four loops it fires once,
    // in the frame that reaches 2.5.
    TransitionConstant* once = machine.ExitTimeTransition(1, 2.5f, 0.0f);
    // With neither an exit time nor a condition there is nothing that could fire it, so it must
    // not count as always passing.
    TransitionConstant* never = machine.Transition(1);
    int perLoopFired = 0, onceFired = 0, neverFired = 0;
    for (int frame = 0; frame < 240; ++frame)
    {
        TransitionWindow window{machine.values, float(frame + 1) / 60.0f, float(frame) / 60.0f};
        TransitionResult result;
        EvaluateTransition(*perLoop, window, result, machine.valuesConstant);
        if (result.m_Passes)
        {
            ++perLoopFired;
            EXPECT_GE(result.m_Offset, 0.0f);
            // Strictly below a frame, because the crossing lies after the window's excluded start.
            EXPECT_LT(result.m_Offset, 1.0f / 60.0f);
        }
        EvaluateTransition(*once, window, result, machine.valuesConstant);
        onceFired += result.m_Passes;
        EvaluateTransition(*never, window, result, machine.valuesConstant);
        neverFired += result.m_Passes;
    }
    // 240 frames of 1/60 cover four loops, with crossings at 0.75, 1.75, 2.75 and 3.75.
    EXPECT_EQ(perLoopFired, 4);
    EXPECT_EQ(onceFired, 1);
    EXPECT_EQ(neverFired, 0);

    // An exit time that fires still needs its conditions.
    TransitionConstant* gated = machine.ExitTimeTransition(1, 0.75f, 0.0f, {machine.Condition(1, kFlag)});
    // The window crosses 0.75 in both evaluations, so only the bool decides the result.
    TransitionWindow window{machine.values, 0.875f, 0.5f};
    TransitionResult result;
    EvaluateTransition(*gated, window, result, machine.valuesConstant);
    EXPECT_FALSE(result.m_Passes);
    machine.SetBool(kFlag, true);
    EvaluateTransition(*gated, window, result, machine.valuesConstant);
    EXPECT_TRUE(result.m_Passes);
}

TEST_F(StateMachineStep, TakenTriggersAreFlaggedAndSkippedSelfTransitionsKeepThem)
{
    // The same machine with the self transition forbidden and allowed: in the first case the
    // condition holds but the transition is skipped, and the trigger must remain usable.
    for (bool canTransitionToSelf : {false, true})
    {
        SCOPED_TRACE(canTransitionToSelf);
        MachineBuilder machine;
        machine.Parameter(kFlag, kValueBool);
        machine.Parameter(kGo, kValueTrigger);
        TransitionConstant* self = machine.Transition(0, {machine.Condition(1, kGo)}, 0.5f);
        self->m_CanTransitionToSelf = canTransitionToSelf;
        machine.State(kA).transitions = {self};
        // Needed before Finish, because without a behaviour context the step does not evaluate
        // transitions.
        machine.context = &m_Context;
        machine.Finish(m_Graph);
        machine.SetBool(kGo, true);
        machine.Step(0.125f);
        EXPECT_EQ(machine.memory->m_InTransition, canTransitionToSelf);
        EXPECT_EQ(machine.TriggerFlagged(kGo), canTransitionToSelf);
        // The step only flags a trigger; the value itself stays true until ResetTriggers runs.
        EXPECT_TRUE(machine.values->m_BoolValues[machine.Value(kGo).m_Index]);
    }

    // Priority order: the first passing transition is taken, and only its
    // triggers are flagged.
    MachineBuilder machine;
    machine.Parameter(kGo, kValueTrigger);
    machine.Parameter(kFlag, kValueTrigger);
    // kFlag is unset, so the first entry fails, while the second and third would both pass. Taking
    // index 1 therefore proves the search stops at the first match.
    machine.State(kA).transitions = {machine.Transition(2, {machine.Condition(1, kFlag)}, 0.5f),
                                     machine.Transition(1, {machine.Condition(1, kGo)}, 0.5f),
                                     machine.Transition(2, {machine.Condition(2, kFlag)}, 0.5f)};
    machine.State(kB);
    machine.State(kC);
    machine.context = &m_Context;
    machine.Finish(m_Graph);
    machine.SetBool(kGo, true);
    machine.Step(0.125f);
    EXPECT_EQ(machine.memory->m_NextStateIndex, 1u);
    EXPECT_EQ(machine.memory->m_TransitionIndex, 1);
    EXPECT_EQ(machine.memory->m_TransitionSourceStateIndex, 0);
    EXPECT_TRUE(machine.TriggerFlagged(kGo));
    // kFlag was tested by the skipped entry but did not lead to the taken one, so it must not be
    // consumed.
    EXPECT_FALSE(machine.TriggerFlagged(kFlag));
    EXPECT_EQ(machine.memory->m_TransitionType, 1u);
}

TEST_F(StateMachineStep, EntryAndExitNodesResolveToTheirDestinations)
{
    struct Case
    {
        bool entry;
        bool flag;
        uint32_t expectedNext;
        uint32_t expectedType;
    };
    // Without the flag no selector transition passes, and the destination falls back to state 0.
    // The expected type depends on whether the node is an entry or an exit, not on which state is
    // reached.
    const Case cases[] = {{true, true, 2, 3}, {true, false, 0, 3}, {false, true, 2, 5}, {false, false, 0, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.entry ? "entry" : "exit") << " flag " << c.flag);
        // A fresh context per case, so the callback count below starts from zero.
        RecordingContext context;
        MachineBuilder machine;
        machine.Parameter(kGo, kValueTrigger);
        machine.Parameter(kFlag, kValueBool);
        machine.Selector(c.entry, 77, {{2, {machine.Condition(1, kFlag)}}});
        // Destination 30000 addresses the first selector and not a state.
        machine.State(kA).transitions = {machine.Transition(30000, {machine.Condition(1, kGo)}, 0.5f)};
        machine.State(kB);
        machine.State(kC);
        machine.context = &context;
        machine.Finish(m_Graph);
        // Set to something other than 0 so that the callback can be seen to carry the layer
        // through.
        machine.input.m_LayerIndex = 3;
        machine.SetBool(kGo, true);
        machine.SetBool(kFlag, c.flag);
        machine.Step(0.125f);
        EXPECT_TRUE(machine.memory->m_InTransition);
        EXPECT_EQ(machine.memory->m_NextStateIndex, c.expectedNext);
        EXPECT_EQ(machine.memory->m_TransitionType, c.expectedType);
        // Passing through one node reports once, with the node's own path ID, even when it fell
        // back to state 0.
        ASSERT_EQ(context.callbacks.size(), 1u);
        EXPECT_EQ(context.callbacks[0].fullPathID, 77u);
        EXPECT_EQ(context.callbacks[0].layer, 3);
        EXPECT_EQ(context.callbacks[0].kind, c.entry ? 32 : 64);
    }
}

TEST_F(StateMachineStep, BrokenDestinationsNeverReadOutOfRange)
{
    // Installed before the first step so that the warning about the loop is caught and can be
    // counted.
    LogCapture logs;
    MachineBuilder machine;
    machine.Parameter(kGo, kValueTrigger);
    machine.Parameter(kFlag, kValueTrigger);
    // Two entry nodes that lead to each other without conditions.
    machine.Selector(true, 1, {{30001, {}}});
    machine.Selector(true, 2, {{30000, {}}});
    // The first destination, 5, lies past the two states and has no selector meaning either; the
    // second leads into the loop.
    machine.State(kA).transitions = {machine.Transition(5, {machine.Condition(1, kFlag)}),
                                     machine.Transition(30000, {machine.Condition(1, kGo)}, 1.0f)};
    machine.State(kB).transitions = {machine.Transition(30009, {machine.Condition(1, kGo)}, 1.0f)};
    machine.context = &m_Context;
    machine.Finish(m_Graph);
    // The warning names the controller, which gives the log count something to search for.
    machine.workspace->m_ControllerName = "Looping";

    // A destination past the states is no transition at all.
    machine.SetBool(kFlag, true);
    machine.Step(0.125f);
    EXPECT_FALSE(machine.memory->m_InTransition);

    // kFlag is still set, so the broken transition passes its condition again; it has to be passed
    // over for the next one to be taken.
    machine.SetBool(kGo, true);
    machine.Step(0.125f);
    EXPECT_TRUE(machine.memory->m_InTransition);
    // 30000 leads to 30001 and back to 30000; the resolver has to notice this and settle on state
    // 0 instead of following it forever.
    EXPECT_EQ(machine.memory->m_NextStateIndex, 0u);
    EXPECT_EQ(logs.Count("Looping"), 1);

    // The same loop again: state 0, no second warning.
    StateMachineMemory& memory = *machine.memory;
    EXPECT_EQ(ResolveSelectorDestination(*machine.constant, *machine.values, 30001, machine.input, memory,
                                         *machine.workspace),
              0u);
    EXPECT_EQ(logs.Count("Looping"), 1);
    // A selector past the array and -1.
    EXPECT_EQ(ResolveSelectorDestination(*machine.constant, *machine.values, 30009, machine.input, memory,
                                         *machine.workspace),
              0u);
    // The largest value must not be taken as an offset from 30000 into the selector array.
    EXPECT_EQ(ResolveSelectorDestination(*machine.constant, *machine.values, 0xFFFFFFFFu, machine.input, memory,
                                         *machine.workspace),
              0u);
}

// ---- the step ----

TEST_F(StateMachineStep, ExitTimeTransitionRunsItsDurationAndRearrangesAfterwards)
{
    // The duration is a fraction of the source state's length. At 0.25 of a 1 s state the
    // transition needs two steps of 0.125 s; at 0 it begins and ends within one step.
    for (float duration : {0.25f, 0.0f})
    {
        SCOPED_TRACE(duration);
        MachineBuilder machine;
        machine.State(kA).transitions = {machine.ExitTimeTransition(1, 0.75f, duration)};
        machine.State(kB);
        machine.context = &m_Context;
        machine.Finish(m_Graph);
        StateMachineMixerPlayable* playable = machine.Playable();
        // Remembered so that the swap can be recognised by identity once the transition is over.
        Playable* firstCurrent = playable->GetInput(0);
        Playable* firstNext = playable->GetInput(1);
        // Five steps bring the time to 0.625, one step short of the exit time.
        for (int i = 0; i < 5; ++i)
        {
            machine.Step(0.125f);
            EXPECT_FALSE(machine.memory->m_InTransition);
            EXPECT_EQ(machine.output->m_CurrentStateEvents, 28);
        }
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.625f);
        EXPECT_FLOAT_EQ(machine.memory->m_CurrentStateDuration, 1.0f);

        // Crossing 0.75 starts it (offset 0).
        machine.Step(0.125f);
        EXPECT_EQ(machine.output->m_NextStateEvents, 25);
        EXPECT_FLOAT_EQ(machine.memory->m_TransitionStartTime, 0.75f);
        if (duration == 0.0f)
        {
            // Completed in the step that started it; rearranged next step.
            EXPECT_FALSE(machine.memory->m_InTransition);
            EXPECT_TRUE(machine.memory->m_CleanAfterTransition);
            EXPECT_EQ(machine.memory->m_CurrentStateIndex, 1u);
            EXPECT_EQ(machine.output->m_CurrentStateEvents, 26);
            // The state index already names B while the mixer inputs are still in the old order;
            // the swap waits for the next step.
            EXPECT_EQ(playable->GetInput(0), firstCurrent);
        }
        else
        {
            EXPECT_TRUE(machine.memory->m_InTransition);
            EXPECT_EQ(machine.memory->m_NextStateIndex, 1u);
            // The step lands exactly on 0.75, so nothing is left over to advance the blend with,
            // and A keeps the full weight.
            EXPECT_FLOAT_EQ(machine.memory->m_TransitionTime, 0.0f);
            EXPECT_FLOAT_EQ(machine.SlotWeight(0), 1.0f);
            EXPECT_FLOAT_EQ(machine.SlotWeight(1), 0.0f);
            machine.Step(0.125f);
            // One step of 0.125 over a duration of 0.25 gives 0.5, split evenly over the two
            // slots.
            EXPECT_FLOAT_EQ(machine.memory->m_TransitionTime, 0.5f);
            EXPECT_FLOAT_EQ(machine.SlotWeight(0), 0.5f);
            EXPECT_FLOAT_EQ(machine.SlotWeight(1), 0.5f);
            EXPECT_EQ(machine.output->m_CurrentStateEvents, 28);
            EXPECT_EQ(machine.output->m_NextStateEvents, 28);
            machine.Step(0.125f);
            EXPECT_FALSE(machine.memory->m_InTransition);
            EXPECT_EQ(machine.memory->m_CurrentStateIndex, 1u);
            EXPECT_EQ(machine.memory->m_ExitStateIndex, 0u);
            // B began at 0 in the step that crossed 0.75 and has advanced by two steps since; its
            // time carries over when it becomes the current state.
            EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.25f);
            EXPECT_EQ(machine.output->m_CurrentStateEvents, 26);
            EXPECT_EQ(machine.memory->m_TransitionIndex, -1);
        }
        machine.Step(0.125f);
        EXPECT_FALSE(machine.memory->m_CleanAfterTransition);
        // The playables change places instead of being rebuilt: B's moves to slot 0 with full
        // weight, and A's becomes the spare for the next transition.
        EXPECT_EQ(playable->GetInput(0), firstNext);
        EXPECT_EQ(playable->GetInput(1), firstCurrent);
        EXPECT_FLOAT_EQ(machine.SlotWeight(0), 1.0f);
        EXPECT_FLOAT_EQ(machine.SlotWeight(1), 0.0f);
        EXPECT_EQ(machine.output->m_CurrentStateEvents, 28);
        EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[0], 1.0f);
    }
}

namespace
{
// A (0) -> B (1) on the trigger, long; interrupters to C (2) from the
// any-state list, to D (3) from A's list and to E (4) from B's.
struct InterruptionMachine
{
    // Leaves the machine inside the transition from A to B, one step old, with the bools for the
    // interrupters still false.
    InterruptionMachine(PlayableGraph* graph, StateMachineBehaviourContext* context, int32_t source, bool ordered)
    {
        machine.Parameter(kGo, kValueTrigger);
        machine.Parameter(kAny, kValueBool);
        machine.Parameter(kCur, kValueBool);
        machine.Parameter(kNext, kValueBool);
        // Every duration is 4 lengths, or 32 steps of 1/8 s, so the transition cannot finish by
        // itself during a short test.
        active = machine.Transition(1, {machine.Condition(1, kGo)}, 4.0f);
        active->m_InterruptionSource = source;
        active->m_OrderedInterruption = ordered;
        machine.AnyState(machine.Transition(2, {machine.Condition(1, kAny)}, 4.0f));
        // Order matters: the one to D has index 0 and the active one index 1, so D ranks above it
        // under ordered interruption.
        machine.State(kA).transitions = {machine.Transition(3, {machine.Condition(1, kCur)}, 4.0f), active};
        machine.State(kB).transitions = {machine.Transition(4, {machine.Condition(1, kNext)}, 4.0f)};
        machine.State(kC);
        machine.State(kD);
        machine.State(kE);
        machine.context = context;
        machine.Finish(graph);
        machine.SetBool(kGo, true);
        machine.Step(0.125f);
        // Without this the trigger would still be set, and a test could not tell a new press from
        // the one that started the transition.
        machine.ResetTriggers();
    }
    MachineBuilder machine;
    TransitionConstant* active;
};
} // namespace

TEST_F(StateMachineStep, InterruptionSourcesChooseTheListsAndTheirOrder)
{
    struct Case
    {
        int32_t source;
        bool any, cur, next;
        int32_t expectedNext;
    };
    // Rows are source, the three bools and the expected next state. Source 3 tries A's list before
    // B's and 4 the other way round, so with both set the result is 3 or 4. Sources 1 and 2 use
    // only A's or only B's list, as the rows that stay at 1 show. With source 0, and with the
    // unknown 9, nothing interrupts, not even the any-state list, which comes first under source
    // 3.
    const Case cases[] = {
        {3, true, true, true, 2},   {3, false, true, true, 3}, {3, false, false, true, 4}, {4, false, true, true, 4},
        {4, false, true, false, 3}, {1, false, true, true, 3}, {1, false, false, true, 1}, {2, false, true, true, 4},
        {2, false, true, false, 1}, {0, true, true, true, 1},  {0, true, false, false, 1}, {9, true, true, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " any " << c.any << " current " << c.cur << " next "
                                        << c.next);
        InterruptionMachine setup(m_Graph, &m_Context, c.source, false);
        MachineBuilder& machine = setup.machine;
        ASSERT_TRUE(machine.memory->m_InTransition);
        // Guards the setup: the active transition has to be the second in A's list for the cases
        // to mean what they say.
        ASSERT_EQ(machine.memory->m_TransitionIndex, 1);
        machine.SetBool(kAny, c.any);
        machine.SetBool(kCur, c.cur);
        machine.SetBool(kNext, c.next);
        StateMachineMixerPlayable* playable = machine.Playable();
        // Taken before the step, because an interruption rearranges the slots within it.
        Playable* before[3] = {playable->GetInput(0), playable->GetInput(1), playable->GetInput(2)};
        machine.Step(0.125f);
        EXPECT_EQ(int32_t(machine.memory->m_NextStateIndex), c.expectedNext);
        // The original target is index 1 and no interrupter leads there, so another next state
        // proves an interruption.
        const bool interrupted = c.expectedNext != 1;
        EXPECT_EQ(machine.output->m_Interrupted, interrupted);
        EXPECT_EQ(machine.memory->m_InInterruptedTransition, interrupted);
        // Without an interruption the mask keeps the value of a fresh output.
        EXPECT_EQ(machine.output->m_InterruptedStateEvents, interrupted ? 26 : 128);
        if (!interrupted)
            continue;
        // B, the target of the cut-off transition, is the interrupted state; A remains the current
        // one.
        EXPECT_EQ(machine.memory->m_InterruptedStateIndex, 1u);
        // The spare mixer now holds slot 0 (the held blend), the former
        // current waits in slot 2.
        EXPECT_EQ(playable->GetInput(0), before[2]);
        EXPECT_EQ(playable->GetInput(2), before[0]);
        EXPECT_EQ(playable->GetHeldSlot(), 0);
        EXPECT_TRUE(static_cast<StatePlayable*>(playable->GetInput(0))->m_HoldPose);
        // The former current is kept only for a later rearrangement and must not contribute to the
        // pose.
        EXPECT_EQ(playable->GetInputWeight(2), 0.0f);
    }
}

TEST_F(StateMachineStep, OrderedInterruptionTriesOnlyHigherPriorityTransitionsOfItsList)
{
    struct Case
    {
        bool higher;
        bool lower;
        int32_t expectedNext;
    };
    // When only the lower one is set, the transition to B goes on; the one to D wins whenever its
    // bool is set, whether or not the trigger is.
    for (const Case& c : {Case{false, true, 1}, Case{true, false, 3}, Case{true, true, 3}})
    {
        SCOPED_TRACE(testing::Message() << "higher " << c.higher << " lower " << c.lower);
        InterruptionMachine setup(m_Graph, &m_Context, kInterruptionSource, true);
        MachineBuilder& machine = setup.machine;
        // Above the active transition in A's list the one to D; the active
        // one itself (its trigger again) is not above it.
        machine.SetBool(kCur, c.higher);
        machine.SetBool(kGo, c.lower);
        machine.Step(0.125f);
        EXPECT_EQ(int32_t(machine.memory->m_NextStateIndex), c.expectedNext);
        // A restart of the active transition would leave the next state at 1, so the flag is
        // needed to tell it from no interruption.
        EXPECT_EQ(machine.output->m_Interrupted, c.expectedNext != 1);
    }
}

TEST_F(StateMachineStep, RequestsWaitForTheirStateAndRunUninterrupted)
{
    MachineBuilder machine;
    machine.Parameter(kAny, kValueBool);
    machine.AnyState(machine.Transition(2, {machine.Condition(1, kAny)}, 0.5f));
    machine.State(kA);
    machine.State(kB);
    machine.State(kC);
    machine.context = &m_Context;
    machine.Finish(m_Graph);

    machine.memory->m_ActiveGotoState = true;
    // No state has this ID. The request stays pending instead of being dropped, and can be
    // corrected later.
    machine.request.m_StateID = 999;
    machine.Step(0.125f);
    EXPECT_TRUE(machine.memory->m_ActiveGotoState);
    EXPECT_FALSE(machine.memory->m_InTransition);

    machine.request.m_StateID = kB;
    machine.request.m_TransitionDuration = 0.5f;
    machine.request.m_NormalizedTime = 0.25f;
    // Set in the same step as the request, which takes precedence over it.
    machine.SetBool(kAny, true);
    machine.Step(0.125f);
    EXPECT_FALSE(machine.memory->m_ActiveGotoState);
    EXPECT_TRUE(machine.memory->m_InTransition && machine.memory->m_InDynamicTransition);
    EXPECT_EQ(machine.memory->m_NextStateIndex, 1u);
    EXPECT_EQ(machine.memory->m_TransitionIndex, -1);
    EXPECT_EQ(machine.output->m_NextStateEvents, 25);
    // A requested transition already advances in the step that starts it: 0.125 over 0.5 is 0.25.
    // The target state, in contrast, stays at the requested time in that step.
    EXPECT_FLOAT_EQ(machine.memory->m_TransitionTime, 0.25f);
    EXPECT_FLOAT_EQ(machine.memory->m_NextStatePreviousTime, 0.25f);
    // Three more steps take the blend from 0.25 to 1. The bool stays set throughout, so an
    // unchanged target shows that the any-state transition cannot interrupt a request.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(machine.memory->m_NextStateIndex, 1u);
        machine.Step(0.125f);
    }
    EXPECT_FALSE(machine.memory->m_InTransition);
    EXPECT_EQ(machine.memory->m_CurrentStateIndex, 1u);
    // The requested start of 0.25 plus three steps of 0.125.
    EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.625f);
    // Once it completed the any-state transition may fire.
    machine.Step(0.125f);
    EXPECT_TRUE(machine.memory->m_InTransition);
    EXPECT_EQ(machine.memory->m_NextStateIndex, 2u);
}

TEST_F(StateMachineStep, WithoutABehaviourContextNoTransitionIsEvaluatedOrAdvanced)
{
    MachineBuilder machine;
    machine.State(kA).transitions = {machine.ExitTimeTransition(1, 0.25f, 0.5f)};
    machine.State(kB);
    // The context was left null on purpose, unlike in the other step tests.
    machine.Finish(m_Graph);
    for (int i = 0; i < 4; ++i)
        machine.Step(0.125f);
    // Well past the exit time of 0.25: the state itself goes on playing although its transitions
    // are not looked at.
    EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.5f);
    EXPECT_FALSE(machine.memory->m_InTransition);

    machine.memory->m_ActiveGotoState = true;
    machine.request.m_StateID = kB;
    machine.request.m_TransitionDuration = 0.5f;
    // A start value other than 0, so the later check can tell a blend that stands still from one
    // that was reset.
    machine.request.m_TransitionTime = 0.125f;
    machine.Step(0.125f);
    EXPECT_TRUE(machine.memory->m_InTransition);
    EXPECT_EQ(machine.memory->m_NextStateIndex, 1u);
    machine.Step(0.125f);
    // The request could start a transition, but the blend stays at its starting value.
    EXPECT_FLOAT_EQ(machine.memory->m_TransitionTime, 0.125f);
    // The current state has advanced through both steps, from 0.5 by twice 0.125, while the blend
    // stood still.
    EXPECT_FLOAT_EQ(machine.memory->m_CurrentStatePreviousTime, 0.75f);
}

TEST_F(StateMachineStep, AnInvalidatingCallbackEndsTheStep)
{
    RecordingContext context;
    // The entry node's callback makes the context invalid while the destination is still being
    // resolved.
    context.invalidateOnCallback = true;
    MachineBuilder machine;
    machine.Parameter(kGo, kValueTrigger);
    machine.Selector(true, 5, {{1, {}}});
    machine.State(kA).transitions = {machine.Transition(30000, {machine.Condition(1, kGo)}, 0.5f)};
    machine.State(kB);
    machine.context = &context;
    machine.Finish(m_Graph);
    machine.SetBool(kGo, true);
    machine.Step(0.125f);
    EXPECT_TRUE(IsEvaluationAborted(machine.input));
    // The memory must not be left with half a transition: neither the index nor the next state has
    // been written.
    EXPECT_EQ(machine.memory->m_TransitionIndex, -1);
    EXPECT_EQ(machine.memory->m_NextStateIndex, 0u);
    EXPECT_NE(machine.output->m_NextStateEvents, 25);
}

TEST_F(StateMachineStep, AMachineWithoutStatesOnlyClearsItsAutoWeights)
{
    MachineBuilder machine(2);
    machine.Finish(m_Graph);
    // Set by hand so that the 0 below can only come from the step.
    machine.memory->m_MotionSetAutoWeightArray[1] = 1.0f;
    machine.Step(0.125f);
    EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[1], 0.0f);
    // A lookup in an empty machine gives -1 even for ID 0.
    EXPECT_EQ(FindStateIndexByID(*machine.constant, 0), -1);
}

TEST_F(StateMachineStep, AnInterruptedTransitionEndsWithTheHeldArrangementUndone)
{
    InterruptionMachine setup(m_Graph, &m_Context, kInterruptionSourceThenDestination, false);
    MachineBuilder& machine = setup.machine;
    machine.SetBool(kAny, true);
    // This step interrupts the transition to B and starts the one to C, which then blends from the
    // held pose.
    machine.Step(0.125f);
    // Cleared so that the condition no longer holds during the steps that follow.
    machine.SetBool(kAny, false);
    StateMachineMixerPlayable* playable = machine.Playable();
    ASSERT_EQ(playable->GetHeldSlot(), 0);
    Playable* held[3] = {playable->GetInput(0), playable->GetInput(1), playable->GetInput(2)};
    // The current state is held, not played, until the transition to C ends.
    const float heldTime = machine.memory->m_CurrentStatePreviousTime;
    int steps = 0;
    // The limit keeps the test from running forever should the transition never end.
    while (machine.memory->m_InTransition && steps < 100)
    {
        machine.Step(0.125f);
        ++steps;
        // The time stays frozen in every step but the last, where C becomes the current state and
        // its own time takes the place of the held one.
        EXPECT_EQ(machine.memory->m_CurrentStatePreviousTime == heldTime, machine.memory->m_InTransition);
        EXPECT_EQ(machine.memory->m_MotionSetAutoWeightArray[0], 1.0f);
    }
    // 4 lengths of 1 s at 1/8 s a step.
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(machine.memory->m_CurrentStateIndex, 2u);
    // The state index has moved on, but the flag stays until the next step, which also puts the
    // slots back in order.
    EXPECT_TRUE(machine.memory->m_InInterruptedTransition);
    machine.Step(0.125f);
    EXPECT_FALSE(machine.memory->m_InInterruptedTransition);
    // Slots {h0, h1, h2} become {h1, h2, h0}: C's playable takes slot 0, the former current
    // becomes the spare in slot 1, and the held one returns to slot 2, ready for another
    // interruption.
    EXPECT_EQ(playable->GetHeldSlot(), 2);
    EXPECT_EQ(playable->GetInput(0), held[1]);
    EXPECT_EQ(playable->GetInput(1), held[2]);
    EXPECT_EQ(playable->GetInput(2), held[0]);
    EXPECT_EQ(playable->GetInputWeight(1), 0.0f);
    EXPECT_EQ(playable->GetInputWeight(2), 0.0f);
}
