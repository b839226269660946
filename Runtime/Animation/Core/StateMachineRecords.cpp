/*
 * Builds, checks, looks up and releases the records of a state machine, its blend-tree scratch and
 * its controller, taking memory from the RuntimeRecordAllocator the caller passes in. Creators
 * work from the outer record inwards and hand a half-built record to the matching destroyer when
 * an allocation fails, which works because fields not yet reached are still null. Pointer arrays
 * are allocated here, but the constant records they point at belong to the caller, so states,
 * trees and machines are released one by one. The two lookups at the end give null for a bad index
 * or an empty entry, and the clamping and workspace sizing rely on that. A memory read from saved
 * data goes through Transfer and can then be fitted to its constant with ClampStateMachineMemory.
 */
#include "Runtime/Animation/Core/StateMachineRecords.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/SerializedFile/BlobBuilder.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// An array of OffsetPtr entries aimed at `targets` (null entries stay empty).
template<class T>
bool FillPointerArray(RuntimeRecordAllocator& allocator, uint32_t& countField, OffsetPtr<OffsetPtr<T>>& field,
                      const T* const* targets, uint32_t count)
{
    // Count and pointer are emptied first and set together at the end, so a failed allocation
    // leaves an empty array and never a count without entries.
    countField = 0;
    field.Set(nullptr);
    // Zero entries has to succeed here, because New returns null for a count of 0 and that would
    // be taken for running out of memory.
    if (count == 0)
        return true;
    OffsetPtr<T>* entries = allocator.New<OffsetPtr<T>>(count);
    if (entries == nullptr)
        return false;
    // A null `targets` with a count above 0 still gives an array of that length, with every entry
    // empty. The const_cast only fits the field's type; the records are not written here.
    for (uint32_t i = 0; i < count; ++i)
        entries[i].Set(targets != nullptr ? const_cast<T*>(targets[i]) : nullptr);
    countField = count;
    field.Set(entries);
    return true;
}

// Guards Free, whose interface does not say that it accepts null. The destroyers rely on this to
// release records that were only partly built.
void FreeIfSet(RuntimeRecordAllocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Free(pointer);
}

// A motion set without a tree counts as 0 nodes, so callers can take a maximum without testing for
// null.
uint32_t TreeNodeCount(const StateConstant& state, uint32_t motionSet)
{
    const BlendTreeConstant* tree = GetStateBlendTreeConstant(state, motionSet);
    return tree != nullptr ? tree->m_NodeCount : 0;
}
} // namespace

// One body serves reading, writing and the blob layout, so the order of the calls below is the
// order of the data. A field that is added, moved or renamed here changes the saved form.
template<class TransferFunction>
void StateMachineMemory::Transfer(TransferFunction& transfer)
{
    // The weights' own count is the motion-set count, so a read never keeps
    // a count above the weights it read (the builder also asks every count
    // to lie in the record).
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
    TransferOffsetPtrArray(transfer, m_MotionSetCount, m_MotionSetAutoWeightArray, "m_MotionSetAutoWeightArray");
    transfer.Transfer(m_CurrentStateIndex, "m_CurrentStateIndex");
    transfer.Transfer(m_NextStateIndex, "m_NextStateIndex");
    transfer.Transfer(m_ExitStateIndex, "m_ExitStateIndex");
    transfer.Transfer(m_InterruptedStateIndex, "m_InterruptedStateIndex");
    transfer.Transfer(m_TransitionIndex, "m_TransitionIndex");
    transfer.Transfer(m_TransitionSourceStateIndex, "m_TransitionSourceStateIndex");
    transfer.Transfer(m_TransitionType, "m_TransitionType");
    transfer.Transfer(m_CurrentStatePreviousTime, "m_CurrentStatePreviousTime");
    transfer.Transfer(m_NextStatePreviousTime, "m_NextStatePreviousTime");
    transfer.Transfer(m_InterruptedStatePreviousTime, "m_InterruptedStatePreviousTime");
    transfer.Transfer(m_CurrentStateDuration, "m_CurrentStateDuration");
    transfer.Transfer(m_NextStateDuration, "m_NextStateDuration");
    transfer.Transfer(m_ExitStateDuration, "m_ExitStateDuration");
    transfer.Transfer(m_InterruptedStateDuration, "m_InterruptedStateDuration");
    transfer.Transfer(m_CurrentStateSpeedModifier, "m_CurrentStateSpeedModifier");
    transfer.Transfer(m_NextStateSpeedModifier, "m_NextStateSpeedModifier");
    transfer.Transfer(m_ExitStateSpeedModifier, "m_ExitStateSpeedModifier");
    transfer.Transfer(m_InterruptedStateSpeedModifier, "m_InterruptedStateSpeedModifier");
    transfer.Transfer(m_TransitionStartTime, "m_TransitionStartTime");
    transfer.Transfer(m_TransitionTime, "m_TransitionTime");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_InInterruptedTransition, "m_InInterruptedTransition");
    transfer.Transfer(m_InTransition, "m_InTransition");
    transfer.Transfer(m_InDynamicTransition, "m_InDynamicTransition");
    transfer.Transfer(m_ActiveGotoState, "m_ActiveGotoState");
    transfer.Transfer(m_FixedTransition, "m_FixedTransition");
    transfer.Transfer(m_CleanAfterTransition, "m_CleanAfterTransition");
    transfer.Transfer(m_ResetPlayableGraph, "m_ResetPlayableGraph");
    // The record ends in a run of bools, so the position is aligned before whatever is transferred
    // next.
    transfer.Align();
}

// The template body is visible only in this source file, so the instantiations that other code
// links against have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(StateMachineMemory)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StateMachineMemory)

void ClampStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& constant)
{
    // With no states at all, every index below becomes 0 and still names nothing; GetStateConstant
    // then returns null for it.
    const uint32_t states = constant.m_StateConstantCount;
    for (uint32_t* index : {&memory.m_CurrentStateIndex, &memory.m_NextStateIndex, &memory.m_ExitStateIndex,
                            &memory.m_InterruptedStateIndex})
        if (*index >= states)
            *index = 0;
    // The stored count means nothing without weights, so it falls to 0 before it is compared with
    // the constant's count.
    if (memory.m_MotionSetAutoWeightArray.IsNull())
        memory.m_MotionSetCount = 0;
    // The count only ever shrinks: 3 stored against 2 in the constant gives 2, while 1 stored
    // against 2 stays 1, since only one weight is there to read.
    if (memory.m_MotionSetCount > constant.m_MotionSetCount)
        memory.m_MotionSetCount = constant.m_MotionSetCount;
    // The active transition must be one of its list.
    bool transitionKnown = memory.m_TransitionIndex < 0;
    // A negative index means no transition is active, which is valid and needs no list. Otherwise
    // the source chooses the list: -1 is the any-state list, 0 and up is that state's own list,
    // and anything below -1 matches none.
    if (!transitionKnown)
    {
        const uint32_t transition = uint32_t(memory.m_TransitionIndex);
        if (memory.m_TransitionSourceStateIndex == -1)
            transitionKnown = transition < constant.m_AnyStateTransitionConstantCount;
        else if (memory.m_TransitionSourceStateIndex >= 0)
        {
            // The lookup also rejects a source past the state count. For example, transition 2
            // from state 5 is kept only if state 5 exists and has at least 3 transitions.
            const StateConstant* source = GetStateConstant(constant, uint32_t(memory.m_TransitionSourceStateIndex));
            transitionKnown = source != nullptr && transition < source->m_TransitionCount;
        }
    }
    if (!transitionKnown)
    {
        // Index and source are dropped together, since an index means something only within the
        // list its source names.
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
    }
    else if (memory.m_TransitionIndex < 0)
    {
        // Any negative index is brought to the one value -1. The source may stay without an active
        // transition, but only as -1 or as the index of an existing state.
        memory.m_TransitionIndex = -1;
        if (memory.m_TransitionSourceStateIndex < -1 || memory.m_TransitionSourceStateIndex >= int32_t(states))
            memory.m_TransitionSourceStateIndex = -1;
    }
}

BlendTreeInput* CreateBlendTreeInput(RuntimeRecordAllocator& allocator)
{
    return allocator.New<BlendTreeInput>();
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxLeafCount, RuntimeRecordAllocator& allocator)
{
    BlendTreeOutput* output = allocator.New<BlendTreeOutput>();
    if (output == nullptr)
        return nullptr;
    // The extra entry holds the end mark, so even a capacity of 0 allocates one entry. New gives
    // each entry a clip index of -1, so a fresh output already reads as an empty list.
    output->m_Leaves = allocator.New<BlendClipEntry>(maxLeafCount + 1);
    if (output->m_Leaves == nullptr)
    {
        // The output has no leaves at this point, so freeing the record alone is enough.
        allocator.Free(output);
        return nullptr;
    }
    output->m_MaxLeafCount = maxLeafCount;
    return output;
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, RuntimeRecordAllocator& allocator)
{
    BlendTreeWorkspace* workspace = allocator.New<BlendTreeWorkspace>();
    // Two cases share this return: null when the record could not be allocated, and an empty
    // workspace when there are no nodes. Asking New for 0 elements would give null and look like a
    // failure.
    if (workspace == nullptr || nodeCount == 0)
        return workspace;
    workspace->m_Weights = allocator.New<float>(nodeCount);
    workspace->m_ChildWeights = allocator.New<float>(nodeCount);
    workspace->m_NeighbourIndices = allocator.New<int32_t>(nodeCount);
    workspace->m_WorkVectors = allocator.New<Vector2fRecord>(nodeCount);
    // All four arrays are requested before this single test; the destroyer skips those that are
    // null.
    if (workspace->m_Weights == nullptr || workspace->m_ChildWeights == nullptr ||
        workspace->m_NeighbourIndices == nullptr || workspace->m_WorkVectors == nullptr)
    {
        DestroyBlendTreeWorkspace(workspace, allocator);
        return nullptr;
    }
    // Set only once all the arrays exist, so the node count states room that is really there.
    workspace->m_NodeCount = nodeCount;
    return workspace;
}

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeRecordAllocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.New<BlendTreeNodeConstant>();
    BlendTreeConstant* tree = allocator.New<BlendTreeConstant>();
    OffsetPtr<BlendTreeNodeConstant>* nodes = allocator.New<OffsetPtr<BlendTreeNodeConstant>>();
    // Nothing is linked yet, so the three allocations are released one by one instead of through
    // DestroySingleClipBlendTree, which finds the node by way of the tree.
    if (node == nullptr || tree == nullptr || nodes == nullptr)
    {
        FreeIfSet(allocator, nodes);
        FreeIfSet(allocator, tree);
        FreeIfSet(allocator, node);
        return nullptr;
    }
    node->m_ClipID = clipID;
    nodes[0].Set(node);
    tree->m_NodeCount = 1;
    tree->m_NodeArray.Set(nodes);
    return tree;
}

// Frees only the first node, so it fits the one-node trees of CreateSingleClipBlendTree; further
// nodes of a larger tree would not be released.
void DestroySingleClipBlendTree(BlendTreeConstant* tree, RuntimeRecordAllocator& allocator)
{
    if (tree == nullptr)
        return;
    OffsetPtr<BlendTreeNodeConstant>* nodes = tree->m_NodeArray.Get();
    // The node is reachable only through the array, and the array only through the tree, so they
    // must be freed in this order.
    if (nodes != nullptr)
        FreeIfSet(allocator, nodes[0].Get());
    FreeIfSet(allocator, nodes);
    allocator.Free(tree);
}

void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeRecordAllocator& allocator)
{
    FreeIfSet(allocator, input);
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeRecordAllocator& allocator)
{
    if (output == nullptr)
        return;
    FreeIfSet(allocator, output->m_Leaves);
    allocator.Free(output);
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeRecordAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    FreeIfSet(allocator, workspace->m_WorkVectors);
    FreeIfSet(allocator, workspace->m_NeighbourIndices);
    FreeIfSet(allocator, workspace->m_ChildWeights);
    FreeIfSet(allocator, workspace->m_Weights);
    allocator.Free(workspace);
}

StateConstant* CreateStateConstant(const TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   const BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   RuntimeRecordAllocator& allocator)
{
    StateConstant* state = allocator.New<StateConstant>();
    if (state == nullptr)
        return nullptr;
    bool ok = FillPointerArray(allocator, state->m_TransitionCount, state->m_TransitionConstantArray, transitions,
                               transitionCount);
    // Counts the motion sets that have a tree, because the tree array holds only those while the
    // index array has one entry per motion set.
    uint32_t present = 0;
    for (uint32_t i = 0; i < motionSetCount; ++i)
        present += blendTrees != nullptr && blendTrees[i] != nullptr ? 1u : 0u;
    if (ok && motionSetCount != 0)
    {
        int32_t* indices = allocator.New<int32_t>(motionSetCount);
        ok = indices != nullptr;
        if (ok)
        {
            int32_t next = 0;
            // Maps a motion set to its place in the packed tree array, with -1 for none. Trees {A,
            // null, B} give the indices {0, -1, 1} and the packed array {A, B}. A null
            // `blendTrees` makes every entry -1.
            for (uint32_t i = 0; i < motionSetCount; ++i)
                indices[i] = blendTrees != nullptr && blendTrees[i] != nullptr ? next++ : -1;
            state->m_BlendTreeIndexCount = motionSetCount;
            state->m_BlendTreeConstantIndexArray.Set(indices);
        }
    }
    // `present` is above 0 only when `blendTrees` is not null, so the loop below can index it
    // without testing it again.
    if (ok && present != 0)
    {
        OffsetPtr<BlendTreeConstant>* trees = allocator.New<OffsetPtr<BlendTreeConstant>>(present);
        ok = trees != nullptr;
        if (ok)
        {
            uint32_t next = 0;
            // Must walk the motion sets in the same order as the index loop above, or the stored
            // indices would point at the wrong trees.
            for (uint32_t i = 0; i < motionSetCount; ++i)
                if (blendTrees[i] != nullptr)
                    trees[next++].Set(const_cast<BlendTreeConstant*>(blendTrees[i]));
            state->m_BlendTreeCount = present;
            state->m_BlendTreeConstantArray.Set(trees);
        }
    }
    if (!ok)
    {
        // Releases whichever of the three arrays were made and then the state; the caller's
        // transitions and trees are left alone.
        DestroyStateArrays(state, allocator);
        return nullptr;
    }
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    state->m_FullPathID = fullPathID;
    state->m_TagID = tagID;
    state->m_SpeedParamID = speedParamID;
    state->m_MirrorParamID = mirrorParamID;
    state->m_CycleOffsetParamID = cycleOffsetParamID;
    state->m_Speed = speed;
    state->m_CycleOffset = cycleOffset;
    state->m_IKOnFeet = ikOnFeet;
    state->m_WriteDefaultValues = writeDefaultValues;
    state->m_Loop = loop;
    state->m_Mirror = mirror;
    return state;
}

StateMachineConstant*
CreateStateMachineConstant(const StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                           const TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                           const SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount,
                           uint32_t motionSetCount, RuntimeRecordAllocator& allocator)
{
    StateMachineConstant* machine = allocator.New<StateMachineConstant>();
    if (machine == nullptr)
        return nullptr;
    // The chain stops at the first failure. Arrays after that point are still null in the new
    // record, and DestroyStateArrays skips them.
    const bool ok =
        FillPointerArray(allocator, machine->m_StateConstantCount, machine->m_StateConstantArray, states, stateCount) &&
        FillPointerArray(allocator, machine->m_AnyStateTransitionConstantCount,
                         machine->m_AnyStateTransitionConstantArray, anyStateTransitions, anyStateTransitionCount) &&
        FillPointerArray(allocator, machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray,
                         selectorStates, selectorStateCount);
    if (!ok)
    {
        DestroyStateArrays(machine, allocator);
        return nullptr;
    }
    // Stored as given, even when it is past the state count; CreateStateMachineMemory replaces
    // such a value with 0 when it chooses the first state.
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSetCount;
    return machine;
}

// Also serves as the clean-up of a state CreateStateConstant could not finish, so any of the
// arrays may be null here.
void DestroyStateArrays(StateConstant* state, RuntimeRecordAllocator& allocator)
{
    if (state == nullptr)
        return;
    FreeIfSet(allocator, state->m_BlendTreeConstantArray.Get());
    FreeIfSet(allocator, state->m_BlendTreeConstantIndexArray.Get());
    FreeIfSet(allocator, state->m_TransitionConstantArray.Get());
    allocator.Free(state);
}

// The states, transitions and selector states behind the arrays must be released separately by
// whoever made them, as DestroySingleClipStateMachine does for its state.
void DestroyStateArrays(StateMachineConstant* machine, RuntimeRecordAllocator& allocator)
{
    if (machine == nullptr)
        return;
    FreeIfSet(allocator, machine->m_SelectorStateConstantArray.Get());
    FreeIfSet(allocator, machine->m_AnyStateTransitionConstantArray.Get());
    FreeIfSet(allocator, machine->m_StateConstantArray.Get());
    allocator.Free(machine);
}

StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeRecordAllocator& allocator)
{
    StateMachineMemory* memory = allocator.New<StateMachineMemory>();
    if (memory == nullptr)
        return nullptr;
    // Without motion sets the weight array stays null on purpose. The weights need no filling, as
    // New value-initialises them to 0.
    if (constant.m_MotionSetCount != 0)
    {
        float* weights = allocator.New<float>(constant.m_MotionSetCount);
        if (weights == nullptr)
        {
            allocator.Free(memory);
            return nullptr;
        }
        memory->m_MotionSetAutoWeightArray.Set(weights);
    }
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    // With 3 states a default of 2 is kept and a default of 3 becomes 0; a machine without states
    // also starts at 0.
    memory->m_CurrentStateIndex =
        constant.m_DefaultState < constant.m_StateConstantCount ? constant.m_DefaultState : 0u;
    return memory;
}

StateMachineOutput* CreateStateMachineOutput(RuntimeRecordAllocator& allocator)
{
    return allocator.New<StateMachineOutput>();
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxNodeCount,
                                                   RuntimeRecordAllocator& allocator)
{
    StateMachineWorkspace* workspace = allocator.New<StateMachineWorkspace>();
    if (workspace == nullptr)
        return nullptr;
    workspace->m_MaxNodeCount = maxNodeCount;
    // One size serves every motion set: the node count of the largest tree found in any state for
    // any motion set. An empty state entry skips the inner loop.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < constant.m_StateConstantCount; ++i)
    {
        const StateConstant* state = GetStateConstant(constant, i);
        for (uint32_t h = 0; state != nullptr && h < constant.m_MotionSetCount; ++h)
        {
            const uint32_t nodes = TreeNodeCount(*state, h);
            largest = nodes > largest ? nodes : largest;
        }
    }
    // The argument order matters: `largest` sizes the node weights, while this function's
    // maxNodeCount becomes the leaf capacity. With trees of 5 and 9 nodes and maxNodeCount 12,
    // each weight record covers 9 nodes and each output has 12 leaves plus the end entry.
    workspace->m_BlendTrees = CreateBlendTreeWorkspaceSet(constant.m_MotionSetCount, largest, maxNodeCount, allocator);
    if (workspace->m_BlendTrees == nullptr)
    {
        // The failed set has already released its own parts, so only the outer record is left to
        // free.
        allocator.Free(workspace);
        return nullptr;
    }
    return workspace;
}

BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t maxNodeCount,
                                                   uint32_t maxLeafCount, RuntimeRecordAllocator& allocator)
{
    BlendTreeWorkspaceSet* set = allocator.New<BlendTreeWorkspaceSet>();
    if (set == nullptr)
        return nullptr;
    // Set before anything else is allocated because the destroyer loops up to this count; set
    // later, a failure midway would leak the records made so far.
    set->m_MotionSetCount = motionSetCount;
    if (motionSetCount == 0)
        return set;
    set->m_Inputs = allocator.New<BlendTreeInput*>(motionSetCount);
    set->m_Outputs = allocator.New<BlendTreeOutput*>(motionSetCount);
    set->m_NodeWeights = allocator.New<BlendTreeNodeWeights*>(motionSetCount);
    bool ok = set->m_Inputs != nullptr && set->m_Outputs != nullptr && set->m_NodeWeights != nullptr;
    // Stops after the first motion set that fails. If that is set 1 of 3, the entries of set 2 are
    // still null from New, and the destroyers accept null.
    for (uint32_t h = 0; ok && h < motionSetCount; ++h)
    {
        set->m_Inputs[h] = CreateBlendTreeInput(allocator);
        set->m_Outputs[h] = CreateBlendTreeOutput(maxLeafCount, allocator);
        set->m_NodeWeights[h] = CreateBlendTreeNodeWeights(maxNodeCount, allocator);
        // A node count of 0 is no failure here, since the weights creator then returns an empty
        // record and not null.
        ok = set->m_Inputs[h] != nullptr && set->m_Outputs[h] != nullptr && set->m_NodeWeights[h] != nullptr;
    }
    if (!ok)
    {
        DestroyBlendTreeWorkspaceSet(set, allocator);
        return nullptr;
    }
    return set;
}

void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, RuntimeRecordAllocator& allocator)
{
    if (set == nullptr)
        return;
    // Each of the three arrays is tested on its own, because a set that failed early may have some
    // and lack others. The records go first, as the arrays hold the only pointers to them.
    for (uint32_t h = 0; h < set->m_MotionSetCount; ++h)
    {
        if (set->m_Inputs != nullptr)
            DestroyBlendTreeInput(set->m_Inputs[h], allocator);
        if (set->m_Outputs != nullptr)
            DestroyBlendTreeOutput(set->m_Outputs[h], allocator);
        if (set->m_NodeWeights != nullptr)
            DestroyBlendTreeNodeWeights(set->m_NodeWeights[h], allocator);
    }
    FreeIfSet(allocator, set->m_Inputs);
    FreeIfSet(allocator, set->m_Outputs);
    FreeIfSet(allocator, set->m_NodeWeights);
    allocator.Free(set);
}

// Releases only what CreateStateMachineWorkspace allocated. The values constant, trigger flags and
// controller name are pointers set from elsewhere and are not freed here.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeRecordAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyBlendTreeWorkspaceSet(workspace->m_BlendTrees, allocator);
    allocator.Free(workspace);
}

void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeRecordAllocator& allocator)
{
    FreeIfSet(allocator, output);
}

void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeRecordAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The weights are reached through the memory record, so they must go before it.
    FreeIfSet(allocator, memory->m_MotionSetAutoWeightArray.Get());
    allocator.Free(memory);
}

bool CreateSingleClipStateMachine(SingleClipStateMachine& result, uint32_t nameID, bool loop,
                                  RuntimeRecordAllocator& allocator)
{
    // Starts from null members so that the clean-up below sees only what this call made. Whatever
    // `result` held before is overwritten, not released.
    result = SingleClipStateMachine();
    result.tree = CreateSingleClipBlendTree(0, allocator);
    if (result.tree != nullptr)
    {
        // Kept for the caller's access only; the node is still released as part of the tree.
        result.node = result.tree->m_NodeArray[0].Get();
        // An array on the stack is enough, since CreateStateConstant copies the pointers into
        // arrays of its own. The same holds for `states` below.
        const BlendTreeConstant* trees[] = {result.tree};
        // The name hash serves as name, path and full path, so the state answers to the same value
        // under each of them; the tag and the parameter IDs are 0.
        result.state = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, trees, 1, nameID,
                                           nameID, nameID, 0, loop, allocator);
    }
    if (result.state != nullptr)
    {
        const StateConstant* states[] = {result.state};
        result.machine = CreateStateMachineConstant(states, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    }
    // Each step runs only if the one before gave a record, so this one test covers a failure of
    // the tree, the state or the machine.
    if (result.machine == nullptr)
    {
        DestroySingleClipStateMachine(result, allocator);
        return false;
    }
    return true;
}

void DestroySingleClipStateMachine(SingleClipStateMachine& records, RuntimeRecordAllocator& allocator)
{
    // Works from the machine inwards, and each call accepts null, so a partly built set can be
    // passed. The node is freed with the tree and must not be freed again here.
    DestroyStateArrays(records.machine, allocator);
    DestroyStateArrays(records.state, allocator);
    DestroySingleClipBlendTree(records.tree, allocator);
    // Clearing the pointers makes a second call do nothing instead of freeing twice.
    records = SingleClipStateMachine();
}

LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex,
                                   RuntimeRecordAllocator& allocator)
{
    LayerConstant* layer = allocator.New<LayerConstant>();
    if (layer == nullptr)
        return nullptr;
    // Both indices are stored unchecked; they have to fit the state machines of the controller the
    // layer is given to.
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    layer->m_DefaultWeight = 1.0f;
    return layer;
}

ControllerConstant* CreateControllerConstant(const LayerConstant* const* layers, uint32_t layerCount,
                                             const StateMachineConstant* const* stateMachines,
                                             uint32_t stateMachineCount, const ValueArrayConstant* values,
                                             const ValueArray* defaultValues, RuntimeRecordAllocator& allocator)
{
    ControllerConstant* controller = allocator.New<ControllerConstant>();
    if (controller == nullptr)
        return nullptr;
    // If the layer array fails, the state machine array is never tried and stays null, which the
    // destroyer accepts.
    if (!FillPointerArray(allocator, controller->m_LayerCount, controller->m_LayerArray, layers, layerCount) ||
        !FillPointerArray(allocator, controller->m_StateMachineCount, controller->m_StateMachineArray, stateMachines,
                          stateMachineCount))
    {
        DestroyControllerConstant(controller, allocator);
        return nullptr;
    }
    // Only the addresses are stored, and null is allowed. DestroyControllerConstant does not free
    // these two, so they must outlive the controller's use of them.
    controller->m_Values.Set(const_cast<ValueArrayConstant*>(values));
    controller->m_DefaultValues.Set(const_cast<ValueArray*>(defaultValues));
    return controller;
}

void DestroyControllerConstant(ControllerConstant* controller, RuntimeRecordAllocator& allocator)
{
    if (controller == nullptr)
        return;
    // Frees the pointer arrays only; layers, state machines and values are released by their
    // owner.
    FreeIfSet(allocator, controller->m_StateMachineArray.Get());
    FreeIfSet(allocator, controller->m_LayerArray.Get());
    allocator.Free(controller);
}

void RegisterStateConstantConversions()
{
    RegisterSerializedFieldRename("StateConstant", "m_ID", "m_PathID");
}

void RegisterControllerConstantConversions()
{
    RegisterSerializedFieldRename("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
    // Registers the state rename as well, so one call covers controllers and the states they hold.
    RegisterStateConstantConversions();
}

const BlendTreeConstant* GetStateBlendTreeConstant(const StateConstant& state, uint32_t motionSet)
{
    // A state may cover fewer motion sets than its machine; the ones past its own count simply
    // have no tree.
    if (motionSet >= state.m_BlendTreeIndexCount || state.m_BlendTreeConstantIndexArray.IsNull())
        return nullptr;
    const int32_t index = state.m_BlendTreeConstantIndexArray[motionSet];
    // The sign is tested before the cast, as -1 marks a motion set without a tree. With indices
    // {0, -1, 1}, motion set 2 gives the second tree and motion set 1 gives null.
    if (index < 0 || uint32_t(index) >= state.m_BlendTreeCount || state.m_BlendTreeConstantArray.IsNull())
        return nullptr;
    return state.m_BlendTreeConstantArray[index].Get();
}

const StateConstant* GetStateConstant(const StateMachineConstant& constant, uint32_t index)
{
    // The array is tested as well as the count, so a count without an array gives null and is not
    // read through. The entry itself may also be empty, so callers have to test the result even
    // for an index in range.
    if (index >= constant.m_StateConstantCount || constant.m_StateConstantArray.IsNull())
        return nullptr;
    return constant.m_StateConstantArray[index].Get();
}
