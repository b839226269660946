#pragma once

// The records of a controller layer's state machine and their creation:
// the mutable memory of one layer (StateMachineMemory, saved with the
// animator's state under the field names below), the per-step input and
// output, the workspace with its blend-tree evaluation records, the pending
// state request (GotoStateInfo), and the builders of the constant records a
// controller of one state around a single clip is made of, and the
// evaluation of a blend tree (its kinds' weights are in BlendTreeWeights.h);
// the step itself is in StateMachine.h.
//
// The records are allocated through a RuntimeRecordAllocator: an arena
// (ArenaRecordAllocator over a BlobAllocator, where freeing does nothing)
// for everything one controller owns, or any allocator that frees.
//
// Threading: plain data; a layer's records are used by the thread that steps
// its controller. Ownership: the caller owns what a creator returns and
// releases it through the same allocator.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

class AnimationClip;
class StateMachineMixerPlayable;
class StateMachineBehaviourContext;
struct AnimationClipOverride;

// Destinations from this value on name selector states.
constexpr uint32_t kSelectorStateEncoding = 30000;
constexpr uint32_t kNoClip = 0xFFFFFFFFu;

// The event masks handed to the animator's behaviour callbacks.
enum StateMachineEvent : int32_t
{
    kStateEventEnter = 1,
    kStateEventExit = 2,
    kStateEventUpdate = 4,
    kStateEventMove = 8,
    kStateEventIK = 16,
    kStateEventNone = 128,
    kStateEventsStart = kStateEventEnter | kStateEventMove | kStateEventIK,
    kStateEventsKeep = kStateEventUpdate | kStateEventMove | kStateEventIK,
    kStateEventsLeave = kStateEventExit | kStateEventMove | kStateEventIK,
};

enum StateMachineTransitionType : uint32_t
{
    kTransitionStarted = 1,
    kTransitionThroughEntry = 2,
    kTransitionThroughExit = 4,
};

class RuntimeRecordAllocator
{
public:
    virtual ~RuntimeRecordAllocator() = default;
    // Zeroed bytes; null without memory.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* pointer) = 0;

    // `count` records with their defaults; null for 0 or without memory.
    template<class T>
    T* New(uint32_t count = 1)
    {
        T* elements = count != 0 ? static_cast<T*>(Allocate(sizeof(T) * size_t(count), alignof(T))) : nullptr;
        if (elements != nullptr)
            std::uninitialized_value_construct_n(elements, count);
        return elements;
    }
};

// Everything of one controller from its arena; memory comes back with it.
class ArenaRecordAllocator final : public RuntimeRecordAllocator
{
public:
    explicit ArenaRecordAllocator(BlobAllocator& arena) : m_Arena(arena) {}
    void* Allocate(size_t size, size_t alignment) override { return m_Arena.Allocate(size, alignment); }
    void Free(void*) override {}

private:
    BlobAllocator& m_Arena;
};

// One layer's pending request: a state by name hash (0 = none) with the
// times it starts at.
struct GotoStateInfo
{
    uint32_t m_StateID = 0;
    float m_NormalizedTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TimeOffset = 0.0f;
    bool m_FixedDuration = false;
};

struct StateMachineMemory
{
    uint32_t m_MotionSetCount = 0;
    OffsetPtr<float> m_MotionSetAutoWeightArray;
    uint32_t m_CurrentStateIndex = 0;
    uint32_t m_NextStateIndex = 0;
    uint32_t m_ExitStateIndex = 0;
    uint32_t m_InterruptedStateIndex = 0;
    int32_t m_TransitionIndex = -1;
    int32_t m_TransitionSourceStateIndex = -1;
    uint32_t m_TransitionType = kTransitionStarted;
    float m_CurrentStatePreviousTime = 0.0f;
    float m_NextStatePreviousTime = 0.0f;
    float m_InterruptedStatePreviousTime = 0.0f;
    float m_CurrentStateDuration = 0.0f;
    float m_NextStateDuration = 0.0f;
    float m_ExitStateDuration = 0.0f;
    float m_InterruptedStateDuration = 0.0f;
    float m_CurrentStateSpeedModifier = 0.0f;
    float m_NextStateSpeedModifier = 0.0f;
    float m_ExitStateSpeedModifier = 0.0f;
    float m_InterruptedStateSpeedModifier = 0.0f;
    float m_TransitionStartTime = 0.0f;
    float m_TransitionTime = 0.0f;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    bool m_InInterruptedTransition = false;
    bool m_InTransition = false;
    bool m_InDynamicTransition = false;
    bool m_ActiveGotoState = false;
    bool m_FixedTransition = false;
    bool m_CleanAfterTransition = false;
    bool m_ResetPlayableGraph = false;

    static const char* GetTypeString() { return "StateMachineMemory"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A memory read back from saved state may name states and transitions the
// constant lacks: indices past the counts become 0 (states) or -1 with the
// transition dropped (transitions), and the motion-set count is cut to the
// stored weights and the constant's.
void ClampStateMachineMemory(StateMachineMemory& memory, const StateMachineConstant& constant);

// The per-step input the controller fills for a layer.
struct StateMachineInput
{
    float m_DeltaTime = 0.0f;
    const AnimationClipOverride* m_ClipOverrides = nullptr;
    uint32_t m_ClipOverrideCount = 0;
    AnimationClip* const* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    float m_Speed = 1.0f;
    const ValueArray* m_Values = nullptr;
    const float* m_MotionSetTimingWeights = nullptr;
    GotoStateInfo* m_GotoStateInfo = nullptr;
    int32_t m_FirstEvaluation = 0;
    StateMachineBehaviourContext* m_BehaviourContext = nullptr;
    int32_t m_LayerIndex = 0;
    // Whether a clip the step may bind has events. The clips' event masks
    // are read only into the event requests of clips with events, so
    // without any the step leaves them as they are.
    bool m_ClipEvents = true;
};

struct StateMachineOutput
{
    bool m_IKOnFeet = false;
    int32_t m_CurrentStateEvents = kStateEventNone;
    int32_t m_NextStateEvents = kStateEventNone;
    int32_t m_InterruptedStateEvents = kStateEventNone;
    // One per motion set, set by the animator.
    StateMachineMixerPlayable* const* m_MotionSetPlayables = nullptr;
    bool m_HoldPose = false;
    bool m_Interrupted = false;
    bool m_ClipsRebound = false;
};

// The least blend-tree evaluation records.
struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

// One leaf of an evaluated tree; the list ends at a clip index of -1.
struct BlendClipEntry
{
    float m_Weight = 0.0f;
    int32_t m_ClipIndex = -1;
    float m_ReciprocalDuration = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_LeafIndex = 0;
};

struct BlendTreeOutput
{
    // Room for m_MaxLeafCount leaves and the end entry.
    uint32_t m_MaxLeafCount = 0;
    BlendClipEntry* m_Leaves = nullptr;
    float m_Duration = 0.0f;
};

// The scratch of one tree's evaluation, for trees of up to m_NodeCount
// nodes: the weight of every node, the weights of the node being split
// among its children, and per child a neighbour index and a work vector for
// the freeform kinds.
struct BlendTreeWorkspace
{
    uint32_t m_NodeCount = 0;
    float* m_Weights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NeighbourIndices = nullptr;
    Vector2fRecord* m_WorkVectors = nullptr;
};
// The name the state machine's records knew it by.
typedef BlendTreeWorkspace BlendTreeNodeWeights;

BlendTreeInput* CreateBlendTreeInput(RuntimeRecordAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t maxLeafCount, RuntimeRecordAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, RuntimeRecordAllocator& allocator);
inline BlendTreeWorkspace* CreateBlendTreeNodeWeights(uint32_t nodeCount, RuntimeRecordAllocator& allocator)
{
    return CreateBlendTreeWorkspace(nodeCount, allocator);
}
// A tree of one leaf playing `clipID` at duration factor 1; null without
// memory. Released with DestroySingleClipBlendTree.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeRecordAllocator& allocator);
// Null does nothing.
void DestroySingleClipBlendTree(BlendTreeConstant* tree, RuntimeRecordAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeRecordAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeRecordAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeRecordAllocator& allocator);
inline void DestroyBlendTreeNodeWeights(BlendTreeWorkspace* workspace, RuntimeRecordAllocator& allocator)
{
    DestroyBlendTreeWorkspace(workspace, allocator);
}

// Weighs the tree for the parameters (BlendTreeWeights.h has the kinds):
// the root weighs 1, each inner node splits its weight among its children,
// and every leaf of weight above 0 fills the next entry of the output (at
// most its capacity; the list ends at a clip index of -1) with its weight,
// clip, speed, mirror, cycle offset and its position among all leaves. The
// duration is the sum of |clip length x node duration| x weight, divided by
// the weight sum when that is below 1; 1 when no leaf weighs anything. A
// clip index past the list or a missing clip counts length 0; a clip's
// length is its muscle clip's span, else its curves' range. Without a
// workspace of the tree's node count nothing plays (duration 1).
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace* workspace, AnimationClip* const* clips, uint32_t clipCount);

// Per motion set the three evaluation records.
struct BlendTreeWorkspaceSet
{
    uint32_t m_MotionSetCount = 0;
    BlendTreeInput** m_Inputs = nullptr;
    BlendTreeOutput** m_Outputs = nullptr;
    BlendTreeNodeWeights** m_NodeWeights = nullptr;
};

struct StateMachineWorkspace
{
    BlendTreeWorkspaceSet* m_BlendTrees = nullptr;
    // Both set by the animator.
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    uint8_t* m_TriggerResetFlags = nullptr;
    uint32_t m_TriggerResetFlagCount = 0;
    uint32_t m_MaxNodeCount = 0;
    // The controller's name for the warnings of its data (set by the
    // animator; null gives "(unnamed)"), and whether the selector-loop
    // warning was given for this layer.
    const char* m_ControllerName = nullptr;
    bool m_SelectorLoopWarned = false;
};

// Creators; null without memory. The arrays of the constants are made of
// OffsetPtr entries aimed at the records passed in (null entries stay
// empty); the records themselves stay the caller's.
StateConstant* CreateStateConstant(const TransitionConstant* const* transitions, uint32_t transitionCount, float speed,
                                   uint32_t speedParamID, bool ikOnFeet, bool writeDefaultValues, bool mirror,
                                   uint32_t mirrorParamID, float cycleOffset, uint32_t cycleOffsetParamID,
                                   const BlendTreeConstant* const* blendTrees, uint32_t motionSetCount, uint32_t nameID,
                                   uint32_t pathID, uint32_t fullPathID, uint32_t tagID, bool loop,
                                   RuntimeRecordAllocator& allocator);
StateMachineConstant*
CreateStateMachineConstant(const StateConstant* const* states, uint32_t stateCount, uint32_t defaultState,
                           const TransitionConstant* const* anyStateTransitions, uint32_t anyStateTransitionCount,
                           const SelectorStateConstant* const* selectorStates, uint32_t selectorStateCount,
                           uint32_t motionSetCount, RuntimeRecordAllocator& allocator);
// Releases the three arrays (third, second, first), then the record; not
// the records the arrays point at. Null does nothing.
void DestroyStateArrays(StateConstant* state, RuntimeRecordAllocator& allocator);
void DestroyStateArrays(StateMachineConstant* machine, RuntimeRecordAllocator& allocator);

// The default state current (0 when "m_DefaultState" is out of range),
// transition index and source -1, type 1, every auto weight 0.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, RuntimeRecordAllocator& allocator);
// Every event mask 128, the flags false.
StateMachineOutput* CreateStateMachineOutput(RuntimeRecordAllocator& allocator);
// Node-weight records sized by the largest node count of the machine's
// trees, maxNodeCount leaves per output.
StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t maxNodeCount,
                                                   RuntimeRecordAllocator& allocator);
BlendTreeWorkspaceSet* CreateBlendTreeWorkspaceSet(uint32_t motionSetCount, uint32_t maxNodeCount,
                                                   uint32_t maxLeafCount, RuntimeRecordAllocator& allocator);
void DestroyBlendTreeWorkspaceSet(BlendTreeWorkspaceSet* set, RuntimeRecordAllocator& allocator);
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, RuntimeRecordAllocator& allocator);
void DestroyStateMachineOutput(StateMachineOutput* output, RuntimeRecordAllocator& allocator);
void DestroyStateMachineMemory(StateMachineMemory* memory, RuntimeRecordAllocator& allocator);

// The constant the Animator builds for a lone clip: one state (loop as the
// clip, writing defaults) whose one tree holds clip 0, no transitions.
struct SingleClipStateMachine
{
    BlendTreeNodeConstant* node = nullptr;
    BlendTreeConstant* tree = nullptr;
    StateConstant* state = nullptr;
    StateMachineConstant* machine = nullptr;
};
bool CreateSingleClipStateMachine(SingleClipStateMachine& result, uint32_t nameID, bool loop,
                                  RuntimeRecordAllocator& allocator);
void DestroySingleClipStateMachine(SingleClipStateMachine& records, RuntimeRecordAllocator& allocator);

// A layer playing a state machine's motion set at full weight, blending
// over the layers below, without masks.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex,
                                   RuntimeRecordAllocator& allocator);
// A controller over the given layers, state machines, parameters and their
// default values (each may be null); the records stay the caller's.
ControllerConstant* CreateControllerConstant(const LayerConstant* const* layers, uint32_t layerCount,
                                             const StateMachineConstant* const* stateMachines,
                                             uint32_t stateMachineCount, const ValueArrayConstant* values,
                                             const ValueArray* defaultValues, RuntimeRecordAllocator& allocator);
// Releases the two arrays (state machines, then layers), then the record.
// Null does nothing.
void DestroyControllerConstant(ControllerConstant* controller, RuntimeRecordAllocator& allocator);

// "m_ID" of "StateConstant" in older data is read as "m_PathID".
void RegisterStateConstantConversions();
// With it "m_HumanLayerArray" of "ControllerConstant" is read as
// "m_LayerArray"; for the controller's class initialisation.
void RegisterControllerConstantConversions();

// The record's blend tree for a motion set: null for index -1, an index past
// the tree array or an empty entry.
const BlendTreeConstant* GetStateBlendTreeConstant(const StateConstant& state, uint32_t motionSet);
// The state at an index, null past the array.
const StateConstant* GetStateConstant(const StateMachineConstant& constant, uint32_t index);
