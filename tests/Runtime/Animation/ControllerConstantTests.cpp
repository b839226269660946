/*
 * Tests the controller records end to end: they are written to bytes and read back by two readers,
 * read from older layouts, checked for bad indices and numbers, and turned into runtime memory.
 * StoredMachine builds one controller that fills many of the fields, and LayerRunner steps a state
 * machine over it. The round trip joins the two by running the read machine beside the one in
 * memory. The check tests damage one field of a fresh StoredMachine and look for matching words in
 * the returned message. The older layouts are small stand-alone types whose data is read into the
 * current records.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "Runtime/Animation/Core/ControllerMemory.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/RecordTestSupport.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"

using smtest::MachineBuilder;

namespace
{
constexpr uint32_t kA = 10, kB = 20, kGo = 100, kBlend = 101;
// Each round trip runs over both modes with the same bytes and the same type tree, so the two
// readers are held to one result.
constexpr BlobRecordReadMode kReaders[] = {kBlobReadNative, kBlobReadMatching};

// A machine whose records cover every field the controller blob stores:
// states with a 1D tree and a direct node, transitions with conditions, an
// any-state transition, an exit node.
struct StoredMachine
{
    // Works in three stages: the builder's parts are described and joined by Finish, the finished
    // tree is then patched through machine.constant, and last the controller is pointed at all of
    // it. The controller points at base and synced, members of this same object, so a
    // StoredMachine must stay where it was constructed for as long as its controller is used.
    explicit StoredMachine(PlayableGraph* graph)
    {
        machine.Parameter(kGo, kValueTrigger);
        machine.Parameter(kBlend, kValueFloat);
        machine.Selector(false, 77, {{1, {machine.Condition(kConditionGreater, kBlend, 0.5f)}}});
        TransitionConstant* toB = machine.ExitTimeTransition(1, 0.75f, 0.25f);
        // The three ids that follow differ from one another, so a reader that swapped two of them
        // would fail the field checks of the round trip.
        toB->m_InterruptionSource = kInterruptionSourceThenDestination;
        toB->m_FullPathID = 5;
        toB->m_UserID = 6;
        toB->m_ID = 7;
        // Three nodes: node 0 is the root and has no clip, nodes 1 and 2 are leaves that play
        // clips 0 and 1. A controller with this state therefore needs a list of two clips, the
        // count the check tests pass.
        machine.State(kA, {kNoClip, 0, 1}).transitions = {toB};
        smtest::StateDesc& b = machine.State(kB, {1});
        // Destination 30000 is no state index, as the machine has two states; it leads to the
        // selector made above, which goes on to state 1 when kBlend is over 0.5. There is one
        // selector, so 30001 already leads nowhere, and the check test relies on that.
        b.transitions = {machine.Transition(30000, {machine.Condition(kConditionIf, kGo)}, 0.5f)};
        b.mirror = true;
        b.cycleOffset = 0.25f;
        b.speed = -1.5f;
        machine.AnyState(machine.Transition(0, {machine.Condition(kConditionLess, kBlend, -1.0f)}, 0.125f));
        machine.context = &context;
        machine.Finish(graph);
        // The root of A's tree blends its two children by the float.
        StateConstant* a = const_cast<StateConstant*>(GetStateConstant(*machine.constant, 0));
        BlendTreeNodeConstant* root = a->m_BlendTreeConstantArray[0]->m_NodeArray[0].Get();
        root->m_BlendEventID = kBlend;
        // Child indices count within the tree's own node array, so 1 and 2 name the two leaves.
        // Each has to be larger than the index of its parent and smaller than the node count, here
        // 3.
        BlobArray::Allocate(&arena, root->m_ChildCount, root->m_ChildIndices, 2);
        root->m_ChildIndices[0] = 1;
        root->m_ChildIndices[1] = 2;
        Blend1dDataConstant* thresholds = BlobArray::AllocateRecord(&arena, root->m_Blend1dData);
        BlobArray::AllocateFilled(&arena, thresholds->m_ChildThresholdCount, thresholds->m_ChildThresholdArray, 2,
                                  0.5f);
        // This root blends by thresholds, but it gets a direct record as well so that the round
        // trip has one to carry. The check accepts a node that holds both.
        BlendDirectDataConstant* direct = BlobArray::AllocateRecord(&arena, root->m_BlendDirectData);
        direct->m_NormalizedBlendValues = true;

        const LayerConstant* layers[] = {&base, &synced};
        // Two layers share the one machine, which has a single motion set. Index 1 survives the
        // round trip as a plain number, but CheckControllerConstant reports it, so the check tests
        // set it back to 0 before they start.
        synced.m_StateMachineMotionSetIndex = 1;
        synced.m_Binding = 99;
        const StateMachineConstant* machines[] = {machine.constant};
        BlobArray::Allocate(&arena, controller.m_LayerCount, controller.m_LayerArray, 2);
        BlobArray::Allocate(&arena, controller.m_StateMachineCount, controller.m_StateMachineArray, 1);
        for (uint32_t i = 0; i < 2; ++i)
            controller.m_LayerArray[i].Set(const_cast<LayerConstant*>(layers[i]));
        controller.m_StateMachineArray[0].Set(const_cast<StateMachineConstant*>(machines[0]));
        controller.m_Values.Set(machine.valuesConstant);
        controller.m_DefaultValues.Set(machine.values);
    }
    MachineBuilder machine;
    smtest::RecordingContext context;
    ChainedBlobAllocator arena;
    LayerConstant base;
    LayerConstant synced;
    ControllerConstant controller;
};

// GetStateConstant hands out const records; the cast lets a test change the machine in place. The
// change is seen through the controller too, because the controller points at this same machine.
StateConstant* MutableState(StoredMachine& stored, uint32_t index)
{
    return const_cast<StateConstant*>(GetStateConstant(*stored.machine.constant, index));
}

// The 1D root of state A's tree.
BlendTreeNodeConstant* TreeRoot(StoredMachine& stored)
{
    return MutableState(stored, 0)->m_BlendTreeConstantArray[0]->m_NodeArray[0].Get();
}

// One layer's runtime records over a constant, made by the creators.
struct LayerRunner
{
    // Keeps a reference to the machine and a pointer to valuesConstant, so both must outlive the
    // runner. It also hands out the addresses of its own members playable and request, so a runner
    // must not be moved once built. Its records come from its own arena, so two runners can step
    // side by side without sharing state.
    LayerRunner(const StateMachineConstant& machine, const ValueArrayConstant& valuesConstant, PlayableGraph& graph,
                StateMachineBehaviourContext* context)
        : constant(machine)
    {
        memory = CreateStateMachineMemory(machine, allocator);
        output = CreateStateMachineOutput(allocator);
        workspace = CreateStateMachineWorkspace(machine, 3, allocator);
        values = CreateValueArray(valuesConstant, arena);
        // One flag for each bool slot. The workspace keeps the raw data pointer, so the vector
        // must not be resized afterwards; Step clears it in place for that reason.
        flags.assign(values->m_BoolCount, 0);
        workspace->m_ValuesConstant = &valuesConstant;
        workspace->m_TriggerResetFlags = flags.data();
        workspace->m_TriggerResetFlagCount = values->m_BoolCount;
        playable = CreateStateMachineMixerPlayable(graph, 3);
        output->m_MotionSetPlayables = &playable;
        input.m_Values = values;
        input.m_GotoStateInfo = &request;
        input.m_BehaviourContext = context;
        // An id is looked up in the parameter list, and the entry found gives the slot in the
        // array of its own type. kBlend is the second parameter of StoredMachine but its first
        // float, so its slot is 0, while the trigger's slot counts among the bools. A missing id
        // gives -1, which makes Step leave the values alone.
        const int32_t go = FindValueIndex(&valuesConstant, kGo);
        const int32_t blendValue = FindValueIndex(&valuesConstant, kBlend);
        trigger = go >= 0 ? int32_t(valuesConstant.m_ValueArray[go].m_Index) : -1;
        blend = blendValue >= 0 ? int32_t(valuesConstant.m_ValueArray[blendValue].m_Index) : -1;
    }
    // Sets the parameters, evaluates one frame, then lowers the triggers that the evaluation
    // marked in the flags. A trigger is raised when go is true but not lowered when go is false,
    // so one that no transition has used yet stays up for later frames.
    void Step(float dt, bool go, float blendValue)
    {
        if (go && trigger >= 0)
            values->m_BoolValues[trigger] = true;
        if (blend >= 0)
            values->m_FloatValues[blend] = blendValue;
        input.m_DeltaTime = dt;
        EvaluateStateMachine(constant, input, *output, *memory, *workspace);
        for (uint32_t i = 0; i < flags.size(); ++i)
            if (flags[i] != 0)
                values->m_BoolValues[i] = false;
        // A mark left over from this frame would lower a trigger raised later, even if no
        // transition had used it by then.
        std::fill(flags.begin(), flags.end(), 0);
    }
    const StateMachineConstant& constant;
    ChainedBlobAllocator arena;
    // Has to be declared after arena, since members are initialised in the order of their
    // declaration and this one is built from it.
    ArenaRecordAllocator allocator{arena};
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    ValueArray* values = nullptr;
    std::vector<uint8_t> flags;
    StateMachineMixerPlayable* playable = nullptr;
    GotoStateInfo request;
    StateMachineInput input;
    int32_t trigger = -1;
    int32_t blend = -1;
};

class ControllerConstantRecords : public testing::Test
{
protected:
    // Held by the fixture, so it outlasts the machines and runners that the tests build on it as
    // local variables.
    smtest::ScopedGraph m_Graph;
};
} // namespace

TEST(ControllerConstantStream, AControllerWithoutLayersIsFourEmptyFields)
{
    ChainedBlobAllocator arena;
    ControllerConstant empty;
    const std::vector<uint8_t> bytes = animtest::Write(empty, arena);
    // Two counts, the empty parameter list and the six counts of the values.
    EXPECT_EQ(bytes, std::vector<uint8_t>(4 * 9, 0));
    TypeTree tree;
    BuildBlobRecordTypeTree<ControllerConstant>(tree);
    for (BlobRecordReadMode mode : kReaders)
    {
        ControllerConstant back;
        ChainedBlobAllocator readArena;
        ASSERT_TRUE(animtest::Read(back, readArena, bytes, mode, &tree));
        EXPECT_EQ(back.m_LayerCount, 0u);
        EXPECT_EQ(back.m_StateMachineCount, 0u);
        // Neither pointer was set before writing, yet the read controller has both, leading to
        // records whose counts are zero.
        ASSERT_FALSE(back.m_Values.IsNull());
        EXPECT_EQ(back.m_Values->m_Count, 0u);
        ASSERT_FALSE(back.m_DefaultValues.IsNull());
        EXPECT_EQ(back.m_DefaultValues->m_FloatCount, 0u);
    }
}

// Compares in three ways, as each finds what the others miss. Writing the read record again must
// give the same bytes, which shows that nothing stored was lost on reading. A field left out by
// both the writer and the reader would still pass that, so single fields are compared with the
// values StoredMachine gave them. Stepping then shows that the records also work together.
TEST_F(ControllerConstantRecords, AStoredControllerReadsBackAndStepsAlike)
{
    StoredMachine stored(m_Graph);
    ChainedBlobAllocator scratch;
    const std::vector<uint8_t> bytes = animtest::Write(stored.controller, scratch);
    TypeTree tree;
    BuildBlobRecordTypeTree<ControllerConstant>(tree);
    int transitions = 0, exitNodes = 0;
    for (BlobRecordReadMode mode : kReaders)
    {
        SCOPED_TRACE(mode);
        ChainedBlobAllocator arena;
        ControllerConstant* back = arena.Construct<ControllerConstant>();
        ASSERT_TRUE(animtest::Read(*back, arena, bytes, mode, &tree));
        ChainedBlobAllocator rewriteArena;
        EXPECT_EQ(animtest::Write(*back, rewriteArena), bytes);

        ASSERT_EQ(back->m_LayerCount, 2u);
        EXPECT_EQ(back->m_LayerArray[1]->m_StateMachineMotionSetIndex, 1u);
        EXPECT_EQ(back->m_LayerArray[1]->m_Binding, 99u);
        ASSERT_EQ(back->m_StateMachineCount, 1u);
        const StateMachineConstant& machine = *back->m_StateMachineArray[0];
        ASSERT_EQ(machine.m_StateConstantCount, 2u);
        ASSERT_EQ(machine.m_SelectorStateConstantCount, 1u);
        EXPECT_FALSE(machine.m_SelectorStateConstantArray[0]->m_IsEntry);
        EXPECT_EQ(machine.m_SelectorStateConstantArray[0]->m_FullPathID, 77u);
        EXPECT_EQ(machine.m_AnyStateTransitionConstantCount, 1u);
        const StateConstant& a = *GetStateConstant(machine, 0);
        const TransitionConstant& toB = *a.m_TransitionConstantArray[0];
        // Compared with the number and not the enumerator that StoredMachine set, since the number
        // is what lies in stored data. Renumbering the enumerators would fail here.
        EXPECT_EQ(toB.m_InterruptionSource, 3);
        EXPECT_EQ(toB.m_FullPathID, 5u);
        EXPECT_EQ(toB.m_UserID, 6u);
        EXPECT_EQ(toB.m_ID, 7u);
        EXPECT_TRUE(toB.m_HasExitTime);
        const BlendTreeConstant* treeA = GetStateBlendTreeConstant(a, 0);
        ASSERT_NE(treeA, nullptr);
        ASSERT_EQ(treeA->m_NodeCount, 3u);
        const BlendTreeNodeConstant& root = *treeA->m_NodeArray[0];
        EXPECT_EQ(root.m_BlendEventID, kBlend);
        EXPECT_EQ(root.m_BlendEventYID, 0xFFFFFFFFu);
        ASSERT_EQ(root.m_ChildCount, 2u);
        EXPECT_EQ(root.m_ChildIndices[1], 2u);
        EXPECT_EQ(root.m_Blend1dData->m_ChildThresholdArray[1], 0.5f);
        EXPECT_TRUE(root.m_BlendDirectData->m_NormalizedBlendValues);
        EXPECT_EQ(root.m_ClipID, kNoClip);
        EXPECT_EQ(treeA->m_NodeArray[2]->m_ClipID, 1u);
        const StateConstant& b = *GetStateConstant(machine, 1);
        EXPECT_EQ(b.m_TransitionConstantArray[0]->m_DestinationState, 30000u);
        EXPECT_TRUE(b.m_Mirror);
        EXPECT_EQ(b.m_Speed, -1.5f);
        EXPECT_EQ(back->m_Values->m_Count, 2u);

        // The read machine steps as the one built in memory: same states,
        // times and transitions frame by frame.
        LayerRunner fromStream(machine, *back->m_Values, *m_Graph.Get(), &stored.context);
        LayerRunner inMemory(*stored.machine.constant, *stored.machine.valuesConstant, *m_Graph.Get(), &stored.context);
        // Forty steps of 0.05 cover two seconds, with inputs chosen to open each kind of
        // transition. State A can leave by its exit time. At frame 20 the trigger opens B's way to
        // the exit node, whose condition holds as 0.75 is over 0.5. From frame 30 the float is -2,
        // below the -1 of the any-state transition, which leads back to state 0.
        for (int frame = 0; frame < 40; ++frame)
        {
            SCOPED_TRACE(frame);
            for (LayerRunner* runner : {&fromStream, &inMemory})
                runner->Step(0.05f, frame == 20, frame < 30 ? 0.75f : -2.0f);
            const StateMachineMemory& m0 = *fromStream.memory;
            const StateMachineMemory& m1 = *inMemory.memory;
            EXPECT_EQ(m0.m_CurrentStateIndex, m1.m_CurrentStateIndex);
            EXPECT_EQ(m0.m_NextStateIndex, m1.m_NextStateIndex);
            EXPECT_EQ(m0.m_InTransition, m1.m_InTransition);
            EXPECT_EQ(m0.m_TransitionType, m1.m_TransitionType);
            EXPECT_FLOAT_EQ(m0.m_CurrentStatePreviousTime, m1.m_CurrentStatePreviousTime);
            EXPECT_FLOAT_EQ(m0.m_TransitionTime, m1.m_TransitionTime);
            EXPECT_EQ(fromStream.output->m_NextStateEvents, inMemory.output->m_NextStateEvents);
            // These count frames, not separate transitions, and add up over both readers. They are
            // there because two machines that both stood still would pass all the comparisons
            // above.
            transitions += m0.m_InTransition ? 1 : 0;
            exitNodes += (m0.m_TransitionType & kTransitionThroughExit) != 0 ? 1 : 0;
        }
    }
    // The schedule went through the exit-time transition and the exit node.
    EXPECT_GT(transitions, 0);
    EXPECT_GT(exitNodes, 0);
}

namespace
{
// Older stored layouts of the controller's records.
struct BlendTreeNodeVersion1
{
    dynamic_array<float> m_ChildThresholdArray{kMemTempAlloc};
    uint32_t m_ClipID = 4;
    // Gives the name of the current record, because this is the same stored type at an earlier
    // version.
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
        transfer.Transfer(m_ClipID, "m_ClipID");
    }
};

// One body serves versions 1 and 2. Their fields are the same, so when the test gets different
// cycle offsets from them, the version number alone is the cause.
template<int Version>
struct OlderStateConstant
{
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_LeafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> m_LeafInfoArray;
    float m_CycleOffset = 0.5f;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(Version);
        TransferOffsetPtrArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
        TransferOffsetPtrArray(transfer, m_LeafInfoCount, m_LeafInfoArray, "m_LeafInfoArray");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    }
};

struct ControllerWithHumanLayers
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_HumanLayerArray;
    // The layers are stored here as m_HumanLayerArray while the record keeps the current type
    // name, so it is the field's name that the reader has to translate.
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetPtrArray(transfer, m_LayerCount, m_HumanLayerArray, "m_HumanLayerArray");
    }
};

} // namespace

// The old node holds its thresholds directly and has no record for one-dimensional data, so the
// read has to make that record and fill its count as well as its values, in the stored order. The
// clip id, whose name did not change, must come through beside it.
TEST(ControllerConstantStream, VersionOneNodesMoveTheirThresholdsIntoTheirOneDimensionalData)
{
    BlendTreeNodeVersion1 old;
    old.m_ChildThresholdArray.push_back(-1.0f);
    old.m_ChildThresholdArray.push_back(2.5f);
    ChainedBlobAllocator arena;
    BlendTreeNodeConstant node;
    ASSERT_TRUE(animtest::ReadOlder(old, node, arena));
    EXPECT_EQ(node.m_ClipID, 4u);
    ASSERT_FALSE(node.m_Blend1dData.IsNull());
    ASSERT_EQ(node.m_Blend1dData->m_ChildThresholdCount, 2u);
    EXPECT_EQ(node.m_Blend1dData->m_ChildThresholdArray[0], -1.0f);
    EXPECT_EQ(node.m_Blend1dData->m_ChildThresholdArray[1], 2.5f);
}

// Leaf nodes of older data name a clip by an id, which the read turns into an index: the id's
// place in its leaf info's list plus that info's offset. Here 1001 and 1002 are at places 0 and 1
// of the first list and become 0 and 1; 2001 is at place 0 of the second list, whose offset is 2,
// and becomes 2. An id found in neither list, such as 999, stays as it is, and so does kNoClip.
TEST(ControllerConstantStream, OlderStatesRemapLeafClipsAndDropCycleOffsets)
{
    ChainedBlobAllocator arena;
    MachineBuilder parts;
    OlderStateConstant<2> old;
    BlendTreeConstant* tree = parts.Tree({1001, 2001, kNoClip, 999, 1002});
    BlobArray::Allocate(&arena, old.m_BlendTreeCount, old.m_BlendTreeConstantArray, 1);
    old.m_BlendTreeConstantArray[0].Set(tree);
    BlobArray::Allocate(&arena, old.m_LeafInfoCount, old.m_LeafInfoArray, 2);
    BlobArray::Allocate(&arena, old.m_LeafInfoArray[0].m_Count, old.m_LeafInfoArray[0].m_IDArray, 2);
    old.m_LeafInfoArray[0].m_IDArray[0] = 1001;
    old.m_LeafInfoArray[0].m_IDArray[1] = 1002;
    BlobArray::AllocateFilled(&arena, old.m_LeafInfoArray[1].m_Count, old.m_LeafInfoArray[1].m_IDArray, 1, 2001u);
    old.m_LeafInfoArray[1].m_IndexOffset = 2;
    StateConstant state;
    ASSERT_TRUE(animtest::ReadOlder(old, state, arena));
    ASSERT_EQ(state.m_BlendTreeCount, 1u);
    const BlendTreeConstant& read = *state.m_BlendTreeConstantArray[0];
    const uint32_t expected[] = {0, 2, kNoClip, 999, 1};
    for (uint32_t n = 0; n < 5; ++n)
        EXPECT_EQ(read.m_NodeArray[n]->m_ClipID, expected[n]) << n;
    EXPECT_EQ(state.m_CycleOffset, 0.5f);

    // The same default of 0.5 is stored as in the version 2 state, but a version 1 state reads
    // back with an offset of 0. It has no trees and no leaf infos, so the read also meets empty
    // arrays.
    OlderStateConstant<1> oldest;
    StateConstant first;
    ASSERT_TRUE(animtest::ReadOlder(oldest, first, arena));
    EXPECT_EQ(first.m_CycleOffset, 0.0f);
}

TEST(ControllerConstantStream, HumanLayersOfOlderDataAreTheLayers)
{
    // Has to come before the read, which needs the registered conversions to take
    // m_HumanLayerArray as m_LayerArray.
    RegisterControllerConstantConversions();
    ChainedBlobAllocator arena;
    ControllerWithHumanLayers old;
    BlobArray::Allocate(&arena, old.m_LayerCount, old.m_HumanLayerArray, 2);
    // Only the second slot is given a record, so finding the weight at index 1 also shows that the
    // layers kept their places.
    BlobArray::AllocateRecord(&arena, old.m_HumanLayerArray[1])->m_DefaultWeight = 0.5f;
    ControllerConstant controller;
    ASSERT_TRUE(animtest::ReadOlder(old, controller, arena));
    ASSERT_EQ(controller.m_LayerCount, 2u);
    EXPECT_EQ(controller.m_LayerArray[1]->m_DefaultWeight, 0.5f);
}

TEST_F(ControllerConstantRecords, TheCheckFindsEveryIndexThatLeadsOutside)
{
    struct Case
    {
        // Part of the message expected from the check, so a case passes only if the check reports
        // this problem and not some other one.
        const char* what;
        void (*damage)(StoredMachine&);
    };
    // The machine has two states, one selector and one motion set, under two layers; A's tree has
    // three nodes. So default state 2, selector destination 2, three motion sets, child index 3
    // and clip 2 are each the first value too far. Child index 0 lies inside the array but would
    // make the root its own child, and a walk down the tree would not end. Blend types 2 and 4 ask
    // for data per child that this root does not have.
    const Case cases[] = {
        {"state machine it lacks", [](StoredMachine& s) { s.base.m_StateMachineIndex = 1; }},
        {"motion set", [](StoredMachine& s) { s.synced.m_StateMachineMotionSetIndex = 1; }},
        {"default state", [](StoredMachine& s) { s.machine.constant->m_DefaultState = 2; }},
        {"more motion sets than layers", [](StoredMachine& s) { s.machine.constant->m_MotionSetCount = 3; }},
        {"transition to",
         [](StoredMachine& s) { MutableState(s, 0)->m_TransitionConstantArray[0]->m_DestinationState = 7; }},
        {"transition to",
         [](StoredMachine& s) { MutableState(s, 1)->m_TransitionConstantArray[0]->m_DestinationState = 30001; }},
        {"selector transition", [](StoredMachine& s)
         { s.machine.constant->m_SelectorStateConstantArray[0]->m_TransitionConstantArray[0]->m_Destination = 2; }},
        {"tree it lacks", [](StoredMachine& s) { MutableState(s, 1)->m_BlendTreeConstantIndexArray[0] = 1; }},
        {"tree index per motion set", [](StoredMachine& s) { MutableState(s, 1)->m_BlendTreeIndexCount = 0; }},
        {"does not follow", [](StoredMachine& s) { TreeRoot(s)->m_ChildIndices[1] = 0; }},
        {"does not follow", [](StoredMachine& s) { TreeRoot(s)->m_ChildIndices[1] = 3; }},
        {"threshold per child", [](StoredMachine& s) { TreeRoot(s)->m_Blend1dData->m_ChildThresholdCount = 1; }},
        {"position per child", [](StoredMachine& s) { TreeRoot(s)->m_BlendType = 2; }},
        {"parameter per child", [](StoredMachine& s) { TreeRoot(s)->m_BlendType = 4; }},
        {"unknown kind", [](StoredMachine& s) { TreeRoot(s)->m_BlendType = 9; }},
        {"clip the controller lacks", [](StoredMachine& s) { TreeRoot(s)->m_ClipID = 2; }},
        {"slot", [](StoredMachine& s) { s.machine.valuesConstant->m_ValueArray[1].m_Index = 1; }},
        {"missing state", [](StoredMachine& s) { s.machine.constant->m_StateConstantArray[1].Set(nullptr); }},
    };
    {
        StoredMachine sound(m_Graph);
        sound.synced.m_StateMachineMotionSetIndex = 0;
        // Null means that no problem was found. The leaves use clips 0 and 1, so a list of two is
        // enough and a list of one is not.
        EXPECT_EQ(CheckControllerConstant(sound.controller, 2), nullptr);
        // A leaf's clip must be in the list.
        EXPECT_NE(CheckControllerConstant(sound.controller, 1), nullptr);
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, since the damage stays in the records and would otherwise be
        // reported again in the next case.
        StoredMachine stored(m_Graph);
        stored.synced.m_StateMachineMotionSetIndex = 0;
        c.damage(stored);
        const char* problem = CheckControllerConstant(stored.controller, 2);
        // Must be an ASSERT: the next line builds a std::string from the pointer, which is
        // undefined for null.
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(std::string(problem).find(c.what), std::string::npos) << problem;
    }
}

// A stored number that is NaN or infinite would carry into a state's time
// or a weight: the check names the record it is in.
TEST_F(ControllerConstantRecords, TheCheckFindsEveryNumberThatIsNotFinite)
{
    struct Case
    {
        const char* what;
        void (*damage)(StoredMachine&);
    };
    // Conditions appear twice with the same text because they hang on two kinds of transition,
    // those of the any-state list and those of a selector, and the check has to reach both. Some
    // cases use NaN and others an infinity of either sign, as each must be refused.
    const Case cases[] = {
        {"state whose speed", [](StoredMachine& s) { MutableState(s, 1)->m_Speed = std::nanf(""); }},
        {"state whose speed or cycle offset", [](StoredMachine& s) { MutableState(s, 1)->m_CycleOffset = INFINITY; }},
        {"transition whose duration",
         [](StoredMachine& s) { MutableState(s, 0)->m_TransitionConstantArray[0]->m_TransitionDuration = NAN; }},
        {"transition whose duration, offset or exit time",
         [](StoredMachine& s) { MutableState(s, 0)->m_TransitionConstantArray[0]->m_ExitTime = -INFINITY; }},
        {"condition whose threshold",
         [](StoredMachine& s) {
             s.machine.constant->m_AnyStateTransitionConstantArray[0]->m_ConditionConstantArray[0]->m_EventThreshold =
                 NAN;
         }},
        {"condition whose threshold",
         [](StoredMachine& s)
         {
             s.machine.constant->m_SelectorStateConstantArray[0]
                 ->m_TransitionConstantArray[0]
                 ->m_ConditionConstantArray[0]
                 ->m_EventThreshold = NAN;
         }},
        {"1D blend node whose thresholds",
         [](StoredMachine& s) { TreeRoot(s)->m_Blend1dData->m_ChildThresholdArray[1] = NAN; }},
        {"blend node whose duration", [](StoredMachine& s) { TreeRoot(s)->m_Duration = INFINITY; }},
        {"layer whose weight", [](StoredMachine& s) { s.synced.m_DefaultWeight = NAN; }},
        {"default value", [](StoredMachine& s) { s.machine.values->m_FloatValues[0] = NAN; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredMachine stored(m_Graph);
        stored.synced.m_StateMachineMotionSetIndex = 0;
        // Checked before the damage as well, so that a message afterwards can only come from the
        // one number that was changed.
        ASSERT_EQ(CheckControllerConstant(stored.controller, 2), nullptr);
        c.damage(stored);
        const char* problem = CheckControllerConstant(stored.controller, 2);
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(std::string(problem).find(c.what), std::string::npos) << problem;
        // Sets this problem apart from one about an index in the same kind of record.
        EXPECT_NE(std::string(problem).find("not finite"), std::string::npos) << problem;
    }
}

// Covers the two steps from constant to running state: CreateControllerMemory fills the start
// values, and CopyBlob puts the whole memory into one block. The two machines differ in state
// count, default state and number of motion sets, so mixing them up would show.
TEST(ControllerMemoryRecords, MemoryStartsAtTheDefaultsAndCopiesIntoOneBlock)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator allocator(arena);
    StateConstant states[3];
    const StateConstant* first[] = {&states[0], &states[1]};
    const StateConstant* second[] = {&states[2]};
    // The first machine has two states and starts in state 1, with one motion set; the second has
    // one state and two motion sets. The memory expectations below rest on these numbers.
    StateMachineConstant* machines[] = {CreateStateMachineConstant(first, 2, 1, nullptr, 0, nullptr, 0, 1, allocator),
                                        CreateStateMachineConstant(second, 1, 0, nullptr, 0, nullptr, 0, 2, allocator)};
    LayerConstant layers[3];
    const float weights[] = {0.25f, 0.5f, 1.0f};
    ControllerConstant controller;
    BlobArray::Allocate(&arena, controller.m_LayerCount, controller.m_LayerArray, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        layers[i].m_DefaultWeight = weights[i];
        controller.m_LayerArray[i].Set(&layers[i]);
    }
    BlobArray::Allocate(&arena, controller.m_StateMachineCount, controller.m_StateMachineArray, 2);
    controller.m_StateMachineArray[0].Set(machines[0]);
    controller.m_StateMachineArray[1].Set(machines[1]);
    ValueArrayConstant* parameters = CreateValueArrayConstant(kValueFloat, 2, arena);
    controller.m_Values.Set(parameters);
    ValueArray* defaults = CreateValueArray(*parameters, arena);
    // Set in the defaults alone, so finding 3.5 in the new memory shows that its values start from
    // the controller's defaults.
    defaults->m_FloatValues[1] = 3.5f;
    controller.m_DefaultValues.Set(defaults);

    ControllerMemory* memory = CreateControllerMemory(controller, arena);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_FirstEval, 0);
    ASSERT_EQ(memory->m_LayerCount, 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(memory->m_LayerWeights[i], weights[i]);
    ASSERT_EQ(memory->m_StateMachineCount, 2u);
    EXPECT_EQ(memory->m_StateMachineMemory[0]->m_CurrentStateIndex, 1u);
    EXPECT_EQ(memory->m_StateMachineMemory[1]->m_MotionSetCount, 2u);
    EXPECT_EQ(memory->m_StateMachineMemory[1]->m_TransitionIndex, -1);
    EXPECT_EQ(memory->m_Values->m_FloatValues[1], 3.5f);
    // Changed after creation, so that the copy can be seen to take the current contents and not
    // the start values.
    memory->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[1] = 0.75f;
    memory->m_StateMachineMemory[0]->m_TransitionTime = 0.5f;

    ChainedBlobAllocator destination;
    size_t size = 0;
    ControllerMemory* copy = CopyBlob(*memory, destination, size);
    ASSERT_NE(copy, nullptr);
    // CopyBlob reports the size of the block it made, so the block runs from the copy itself up
    // to, but not including, end.
    const uintptr_t begin = reinterpret_cast<uintptr_t>(copy);
    const uintptr_t end = begin + size;
    // Record, pointer slots, the first machine and its weights, the second
    // and its weights, the layer weights, the value array and its floats.
    const void* order[] = {copy,
                           copy->m_StateMachineMemory.Get(),
                           copy->m_StateMachineMemory[0].Get(),
                           copy->m_StateMachineMemory[0]->m_MotionSetAutoWeightArray.Get(),
                           copy->m_StateMachineMemory[1].Get(),
                           copy->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray.Get(),
                           copy->m_LayerWeights.Get(),
                           copy->m_Values.Get(),
                           copy->m_Values->m_FloatValues.Get()};
    // Lying within the block shows that no listed pointer still leads into the source memory. Each
    // address being greater than the one before fixes the layout: a record is followed by what it
    // points at before its next field is laid out.
    for (size_t i = 0; i < std::size(order); ++i)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(order[i]);
        EXPECT_TRUE(at >= begin && at < end) << i;
        if (i != 0)
        {
            EXPECT_GT(at, reinterpret_cast<uintptr_t>(order[i - 1])) << i;
        }
    }
    EXPECT_EQ(copy->m_StateMachineMemory[1]->m_MotionSetAutoWeightArray[1], 0.75f);
    EXPECT_EQ(copy->m_StateMachineMemory[0]->m_TransitionTime, 0.5f);
    EXPECT_EQ(copy->m_LayerWeights[2], 1.0f);
    EXPECT_EQ(copy->m_Values->m_FloatValues[1], 3.5f);
}

// Runs a controller made for one clip through the check, memory creation and stepping, then tests
// how a controller is released.
TEST_F(ControllerConstantRecords, TheLoneClipControllerIsSoundAndPlaysItsClip)
{
    ChainedBlobAllocator arena;
    ArenaRecordAllocator allocator(arena);
    SingleClipStateMachine single;
    ASSERT_TRUE(CreateSingleClipStateMachine(single, 0x1234u, true, allocator));
    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_DefaultWeight, 1.0f);
    EXPECT_EQ(layer->m_LayerBlendingMode, 0);
    EXPECT_TRUE(layer->m_SkeletonMask.IsNull());
    ValueArrayConstant* noParameters = CreateValueArrayConstant(kValueFloat, 0, arena);
    const LayerConstant* layers[] = {layer};
    const StateMachineConstant* machines[] = {single.machine};
    ControllerConstant* controller = CreateControllerConstant(layers, 1, machines, 1, noParameters, nullptr, allocator);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->m_LayerArray[0].Get(), layer);
    EXPECT_EQ(controller->m_StateMachineArray[0].Get(), single.machine);
    EXPECT_EQ(CheckControllerConstant(*controller, 1), nullptr);

    ControllerMemory* memory = CreateControllerMemory(*controller, arena);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_LayerWeights[0], 1.0f);
    // The parameter list is empty, so the runner finds neither id and the arguments for them in
    // Step have no effect.
    LayerRunner runner(*single.machine, *noParameters, *m_Graph.Get(), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        runner.Step(0.25f, false, 0.0f);
    EXPECT_EQ(runner.memory->m_CurrentStateIndex, 0u);
    // Three steps of 0.25 bring the state's time to 0.75.
    EXPECT_FLOAT_EQ(runner.memory->m_CurrentStatePreviousTime, 0.75f);
    EXPECT_EQ(runner.memory->m_MotionSetAutoWeightArray[0], 1.0f);

    smtest::CountingAllocator counting;
    ControllerConstant* released = CreateControllerConstant(layers, 1, machines, 1, nullptr, nullptr, counting);
    // The addresses are read before the release, as the record that holds them is gone afterwards.
    // The arrays go first and the record last. The layer and the machine are not in the list: the
    // controller only points at them, and they came from another allocator.
    void* const order[] = {released->m_StateMachineArray.Get(), released->m_LayerArray.Get(), released};
    DestroyControllerConstant(released, counting);
    EXPECT_EQ(counting.freed, std::vector<void*>(std::begin(order), std::end(order)));
    // Releasing null is allowed and must not hand the allocator a block it did not give out.
    DestroyControllerConstant(nullptr, counting);
    EXPECT_FALSE(counting.badFree);
}
