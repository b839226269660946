/*
 * Assembles layer state machines in memory and steps them, with helpers that show what a step or a
 * record creator did. MachineBuilder collects parameters, states, selectors and transitions;
 * Finish turns them into records and points the input, workspace and output at the builder's own
 * vectors and request. After that a frame is: set values, Step, read memory and output,
 * ResetTriggers. ScopedGraph supplies the graph the playables live in, CountingAllocator tracks
 * releases, and RecordingContext logs callbacks and can turn itself invalid in the middle of a
 * step.
 */
#pragma once

// A small builder of layer state machines in memory for the state-machine
// tests, the outside check's probe and the benchmark: parameters, states
// with one tree per motion set (clip indices per node), transitions with
// their conditions; Finish makes the constant through the record creators,
// the memory, output and workspace, the values and, when given a graph, one
// StateMachineMixerPlayable per motion set. Step fills the input and runs
// one step.
//
// Threading: one test thread. Ownership: the builder owns every record (one
// arena) and the playables' graph stays the caller's.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <vector>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/StateMachine.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableGraph.h"

namespace smtest
{
// Plain settings that Finish reads once to create a state's record, so a change made after Finish
// has no effect on the machine.
struct StateDesc
{
    // Finish passes this one value as name ID, path ID and full path ID alike, with tag ID 0.
    uint32_t nameID = 0;
    // Per motion set the clip index of each tree node (kNoClip for a node
    // without one); an empty list gives no tree for that motion set.
    std::vector<std::vector<uint32_t>> trees;
    // List order is priority order, and the position in the list is what the memory later reports
    // as the transition index.
    std::vector<TransitionConstant*> transitions;
    float speed = 1.0f;
    uint32_t speedParamID = 0;
    bool mirror = false;
    uint32_t mirrorParamID = 0;
    float cycleOffset = 0.0f;
    uint32_t cycleOffsetParamID = 0;
    bool loop = true;
    bool writeDefaultValues = true;
    bool ikOnFeet = false;
};

// The position in the parameter list is also the position in the value constant; the slot in the
// typed value array is worked out in Finish.
struct ParameterDesc
{
    uint32_t id;
    uint32_t type;
};

// Must stay where it is after Finish: the input holds the address of `request` and of vector
// storage inside this object.
class MachineBuilder
{
public:
    // The count fixes how many trees each state carries, how many timing weights there are and how
    // many mixers Finish creates. It must be at least 1 once State is called, since State fills
    // motion set 0.
    explicit MachineBuilder(uint32_t motionSetCount = 1) : m_MotionSetCount(motionSetCount) {}

    void Parameter(uint32_t id, uint32_t type) { m_Parameters.push_back({id, type}); }

    // The threshold matters only for the comparing modes; the modes that test a bool or trigger
    // leave it at 0.
    ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold = 0.0f)
    {
        ConditionConstant* condition = m_Arena.Construct<ConditionConstant>();
        condition->m_ConditionMode = mode;
        condition->m_EventID = id;
        condition->m_EventThreshold = threshold;
        return condition;
    }

    // A transition to `destination`; without exit time unless one is given.
    TransitionConstant* Transition(uint32_t destination, std::vector<ConditionConstant*> conditions = {},
                                   float duration = 0.0f)
    {
        TransitionConstant* transition = m_Arena.Construct<TransitionConstant>();
        transition->m_DestinationState = destination;
        transition->m_TransitionDuration = duration;
        // Not interruptible by default; a test that wants interruption overwrites this field on
        // the returned record, which is possible until the step reads it.
        transition->m_InterruptionSource = kInterruptionNone;
        SetConditions(*transition, conditions);
        return transition;
    }
    TransitionConstant* ExitTimeTransition(uint32_t destination, float exitTime, float duration,
                                           std::vector<ConditionConstant*> conditions = {})
    {
        // Conditions given here apply as well as the exit time: both must hold for the transition
        // to pass.
        TransitionConstant* transition = Transition(destination, conditions, duration);
        transition->m_HasExitTime = true;
        transition->m_ExitTime = exitTime;
        return transition;
    }

    // A template because state transitions and selector transitions are different record types
    // that share the same condition count and array fields.
    template<class Record>
    void SetConditions(Record& record, const std::vector<ConditionConstant*>& conditions)
    {
        // The array has to exist before the loop links into it; an empty list leaves the loop
        // without work, which makes a transition without conditions.
        BlobArray::Allocate(&m_Arena, record.m_ConditionConstantCount, record.m_ConditionConstantArray,
                            uint32_t(conditions.size()));
        for (size_t i = 0; i < conditions.size(); ++i)
            record.m_ConditionConstantArray[int64_t(i)].Set(conditions[i]);
    }

    // Each pair is a destination and the conditions leading to it. Selectors are numbered in call
    // order, and a transition reaches number n through the destination 30000 + n, so the first one
    // made is 30000 and the second 30001.
    SelectorStateConstant* Selector(bool entry, uint32_t fullPathID,
                                    std::vector<std::pair<uint32_t, std::vector<ConditionConstant*>>> transitions)
    {
        SelectorStateConstant* selector = m_Arena.Construct<SelectorStateConstant>();
        selector->m_IsEntry = entry;
        selector->m_FullPathID = fullPathID;
        BlobArray::Allocate(&m_Arena, selector->m_TransitionCount, selector->m_TransitionConstantArray,
                            uint32_t(transitions.size()));
        for (size_t i = 0; i < transitions.size(); ++i)
        {
            SelectorTransitionConstant* transition = m_Arena.Construct<SelectorTransitionConstant>();
            transition->m_Destination = transitions[i].first;
            SetConditions(*transition, transitions[i].second);
            selector->m_TransitionConstantArray[int64_t(i)].Set(transition);
        }
        m_Selectors.push_back(selector);
        return selector;
    }

    // A state playing one tree of the given clips in motion set 0.
    StateDesc& State(uint32_t nameID, std::vector<uint32_t> clips = {0})
    {
        // A deque keeps references to its elements valid when more are added at the end, so a
        // caller may hold the returned StateDesc while adding further states. Call order gives the
        // state index that transitions use as destination.
        m_States.emplace_back();
        StateDesc& state = m_States.back();
        state.nameID = nameID;
        // Every motion set starts with an empty node list, which Finish turns into a null tree;
        // only set 0 gets the clips, and a test fills the others itself.
        state.trees.assign(m_MotionSetCount, {});
        state.trees[0] = clips;
        return state;
    }
    // These form one list for the whole machine, in call order, apart from the lists of the
    // states.
    void AnyState(TransitionConstant* transition) { m_AnyState.push_back(transition); }

    // Builds every record; `graph` (optional) receives the playables.
    void Finish(PlayableGraph* graph, uint32_t defaultState = 0)
    {
        std::vector<const StateConstant*> states;
        // Starts at 1 so that a machine without states or trees still creates its workspace and
        // mixers with room for one leaf. With trees of 1 and 5 nodes it ends at 5.
        uint32_t maxNodes = 1;
        for (StateDesc& desc : m_States)
        {
            std::vector<const BlendTreeConstant*> trees;
            for (const std::vector<uint32_t>& nodes : desc.trees)
            {
                trees.push_back(nodes.empty() ? nullptr : Tree(nodes));
                maxNodes = nodes.size() > maxNodes ? uint32_t(nodes.size()) : maxNodes;
            }
            std::vector<const TransitionConstant*> transitions(desc.transitions.begin(), desc.transitions.end());
            states.push_back(CreateStateConstant(
                transitions.data(), uint32_t(transitions.size()), desc.speed, desc.speedParamID, desc.ikOnFeet,
                desc.writeDefaultValues, desc.mirror, desc.mirrorParamID, desc.cycleOffset, desc.cycleOffsetParamID,
                trees.data(), m_MotionSetCount, desc.nameID, desc.nameID, desc.nameID, 0, desc.loop, m_Allocator));
        }
        std::vector<const TransitionConstant*> any(m_AnyState.begin(), m_AnyState.end());
        std::vector<const SelectorStateConstant*> selectors(m_Selectors.begin(), m_Selectors.end());
        constant = CreateStateMachineConstant(states.data(), uint32_t(states.size()), defaultState, any.data(),
                                              uint32_t(any.size()), selectors.data(), uint32_t(selectors.size()),
                                              m_MotionSetCount, m_Allocator);
        memory = CreateStateMachineMemory(*constant, m_Allocator);
        output = CreateStateMachineOutput(m_Allocator);
        workspace = CreateStateMachineWorkspace(*constant, maxNodes, m_Allocator);

        valuesConstant = m_Arena.Construct<ValueArrayConstant>();
        BlobArray::Allocate(&m_Arena, valuesConstant->m_Count, valuesConstant->m_ValueArray,
                            uint32_t(m_Parameters.size()));
        // Next unused slot per value kind. Bool, trigger, float in that order get slots 0, 1 and
        // 0, because a trigger is stored among the bools while the float has its own array. The
        // kind indexes this table, so it must be below 16.
        uint32_t slots[16] = {};
        for (size_t i = 0; i < m_Parameters.size(); ++i)
        {
            const uint32_t type = m_Parameters[i].type;
            const uint32_t kind = type == kValueTrigger ? kValueBool : type;
            ValueConstant& value = valuesConstant->m_ValueArray[int64_t(i)];
            value.m_ID = m_Parameters[i].id;
            value.m_Type = type;
            value.m_Index = slots[kind]++;
        }
        // Comes after the loop because the value array is created from the finished constant,
        // types included.
        values = CreateValueArray(*valuesConstant, m_Arena);
        // One entry more than there are bools, so the vector is never empty and data() points at
        // real storage even for a machine without bools or triggers. The count handed to the
        // workspace leaves the extra entry out.
        triggerFlags.assign(values->m_BoolCount + 1, 0);
        workspace->m_ValuesConstant = valuesConstant;
        workspace->m_TriggerResetFlags = triggerFlags.data();
        workspace->m_TriggerResetFlagCount = values->m_BoolCount;

        if (graph != nullptr)
            for (uint32_t h = 0; h < m_MotionSetCount; ++h)
                playables.push_back(CreateStateMachineMixerPlayable(*graph, maxNodes));
        // Taken only after the last push_back, which could have moved the storage. Without a graph
        // the list is empty and the output gets null.
        output->m_MotionSetPlayables = playables.empty() ? nullptr : playables.data();

        timingWeights.assign(m_MotionSetCount, 1.0f);
        input.m_Values = values;
        // The step reads the request through this pointer, so a test can edit `request` between
        // steps without calling Finish again.
        input.m_GotoStateInfo = &request;
        input.m_MotionSetTimingWeights = timingWeights.data();
        // Context and clips are picked up here, so both have to be set before Finish; a later
        // assignment to the builder's members does not reach the input.
        input.m_BehaviourContext = context;
        input.m_Clips = clips.empty() ? nullptr : clips.data();
        input.m_ClipCount = uint32_t(clips.size());
    }

    void Step(float dt)
    {
        input.m_DeltaTime = dt;
        EvaluateStateMachine(*constant, input, *output, *memory, *workspace);
        // A caller that sets the flag to 1 after Finish therefore gets it for exactly one step.
        input.m_FirstEvaluation = 0;
    }

    // The ID must be one given to Parameter before Finish, since the lookup result is used as an
    // index without a check. The setters below do not compare types either: each writes the array
    // its name says at the slot found here.
    const ValueConstant& Value(uint32_t id) const
    {
        return valuesConstant->m_ValueArray[FindValueIndex(valuesConstant, id)];
    }
    void SetFloat(uint32_t id, float value) { values->m_FloatValues[Value(id).m_Index] = value; }
    void SetInt(uint32_t id, int32_t value) { values->m_IntValues[Value(id).m_Index] = value; }
    // Serves triggers as well, as they share the bool array.
    void SetBool(uint32_t id, bool value) { values->m_BoolValues[Value(id).m_Index] = value; }
    bool TriggerFlagged(uint32_t id) const { return triggerFlags[Value(id).m_Index] != 0; }

    // The caller's side after all layers stepped: flagged triggers reset.
    void ResetTriggers()
    {
        // A trigger that no taken transition flagged keeps its value and can still fire in a later
        // step. Flags are cleared afterwards so that the next frame starts with none.
        for (uint32_t i = 0; i < values->m_BoolCount; ++i)
            if (triggerFlags[i] != 0)
                values->m_BoolValues[i] = false;
        std::fill(triggerFlags.begin(), triggerFlags.end(), 0);
    }

    // Produces unconnected nodes: each has a clip ID but no children until Blend1D links them.
    // Usable before Finish and on its own, because it needs nothing but the arena.
    BlendTreeConstant* Tree(const std::vector<uint32_t>& clipIDs)
    {
        BlendTreeConstant* tree = m_Arena.Construct<BlendTreeConstant>();
        BlobArray::Allocate(&m_Arena, tree->m_NodeCount, tree->m_NodeArray, uint32_t(clipIDs.size()));
        for (size_t i = 0; i < clipIDs.size(); ++i)
        {
            BlendTreeNodeConstant* node = m_Arena.Construct<BlendTreeNodeConstant>();
            node->m_ClipID = clipIDs[i];
            tree->m_NodeArray[int64_t(i)].Set(node);
        }
        return tree;
    }

    // Makes node 0 of `tree` a 1D node over `parameter` whose children are
    // nodes 1 .. thresholds.size().
    void Blend1D(BlendTreeConstant& tree, uint32_t parameter, const std::vector<float>& thresholds)
    {
        // The tree must already hold one node more than there are thresholds. For thresholds {0,
        // 1} a tree such as {kNoClip, 0, 1} fits: node 0 blends, and its children are nodes 1 and
        // 2.
        BlendTreeNodeConstant* root = tree.m_NodeArray[0].Get();
        root->m_BlendEventID = parameter;
        const uint32_t n = uint32_t(thresholds.size());
        BlobArray::Allocate(&m_Arena, root->m_ChildCount, root->m_ChildIndices, n);
        Blend1dDataConstant* data = BlobArray::AllocateRecord(&m_Arena, root->m_Blend1dData);
        BlobArray::Allocate(&m_Arena, data->m_ChildThresholdCount, data->m_ChildThresholdArray, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            root->m_ChildIndices[i] = i + 1;
            data->m_ChildThresholdArray[i] = thresholds[i];
        }
    }
    // The tree of a state's first motion set.
    BlendTreeConstant& StateTree(uint32_t state)
    {
        // Works only after Finish and for a state that has a tree in set 0, as the result is
        // dereferenced. The cast is legal because the trees were created as non-const records in
        // Tree; the constant merely exposes them as const.
        return *const_cast<BlendTreeConstant*>(GetStateBlendTreeConstant(*GetStateConstant(*constant, state), 0));
    }

    // Like SlotWeight, needs a Finish that was given a graph; otherwise the list has no entry to
    // index.
    StateMachineMixerPlayable* Playable(uint32_t motionSet = 0) const { return playables[motionSet]; }
    float SlotWeight(int32_t slot, uint32_t motionSet = 0) const { return playables[motionSet]->GetInputWeight(slot); }

    StateMachineConstant* constant = nullptr;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
    StateMachineWorkspace* workspace = nullptr;
    ValueArrayConstant* valuesConstant = nullptr;
    ValueArray* values = nullptr;
    std::vector<uint8_t> triggerFlags;
    std::vector<StateMachineMixerPlayable*> playables;
    std::vector<float> timingWeights;
    std::vector<AnimationClip*> clips;
    GotoStateInfo request;
    StateMachineInput input;
    StateMachineBehaviourContext* context = nullptr;
    std::deque<StateDesc> m_States;

private:
    uint32_t m_MotionSetCount;
    ChainedBlobAllocator m_Arena;
    // Declared after the arena it wraps, since members are initialized in declaration order.
    ArenaRecordAllocator m_Allocator{m_Arena};
    std::vector<ParameterDesc> m_Parameters;
    std::vector<TransitionConstant*> m_AnyState;
    std::vector<SelectorStateConstant*> m_Selectors;
};

// An allocator that frees for real and remembers the order of the frees; a
// pointer freed twice or never handed out raises badFree.
class CountingAllocator : public RuntimeRecordAllocator
{
public:
    ~CountingAllocator() override
    {
        // Releases whatever a test did not free, so a failing test does not leak; LiveCount has to
        // be checked before this runs.
        for (auto& [pointer, alignment] : m_Live)
            ::operator delete(pointer, std::align_val_t(alignment));
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = ::operator new(size, std::align_val_t(alignment));
        // Fields a creator leaves untouched read as zero instead of leftover heap content.
        std::memset(pointer, 0, size);
        // The alignment is kept because an aligned operator new must be matched by a delete with
        // the same alignment.
        m_Live[pointer] = alignment;
        ++allocations;
        return pointer;
    }
    void Free(void* pointer) override
    {
        auto found = m_Live.find(pointer);
        // Freeing null also ends up here, as null is never in the map.
        if (found == m_Live.end())
        {
            badFree = true;
            return;
        }
        ::operator delete(pointer, std::align_val_t(found->second));
        // Removing the entry is what makes a second free of the same pointer show up as bad.
        m_Live.erase(found);
        freed.push_back(pointer);
    }
    size_t LiveCount() const { return m_Live.size(); }

    int allocations = 0;
    bool badFree = false;
    std::vector<void*> freed;

private:
    std::map<void*, size_t> m_Live;
};

// A playable graph for the scope's life.
class ScopedGraph
{
public:
    ScopedGraph() : m_Graph(GetDirectorManager().CreateGraph()) {}
    ~ScopedGraph()
    {
        GetDirectorManager().DestroyGraph(m_Graph->GetHandle());
        GetDirectorManager().BeginPhase();
    }
    // A copy would destroy the same graph handle a second time.
    ScopedGraph(const ScopedGraph&) = delete;
    ScopedGraph& operator=(const ScopedGraph&) = delete;
    PlayableGraph* Get() const { return m_Graph; }
    operator PlayableGraph*() const { return m_Graph; }

private:
    PlayableGraph* m_Graph;
};

// A behaviour context that records the sub-state-machine callbacks.
class RecordingContext : public StateMachineBehaviourContext
{
public:
    bool IsValid() const override { return valid; }
    bool IsActive() const override { return active; }
    bool SendSubStateMachineCallback(uint32_t fullPathID, int32_t layerIndex, int32_t kind) override
    {
        callbacks.push_back({fullPathID, layerIndex, kind});
        // The callback is recorded first, so a test still sees the call that ended the context's
        // validity.
        if (invalidateOnCallback)
            valid = false;
        return true;
    }
    struct Callback
    {
        uint32_t fullPathID;
        int32_t layer;
        int32_t kind;
    };
    std::vector<Callback> callbacks;
    bool valid = true;
    bool active = true;
    bool invalidateOnCallback = false;
};
} // namespace smtest
