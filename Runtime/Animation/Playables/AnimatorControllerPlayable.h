#pragma once

// Plays an animator controller inside a playable graph. It owns the
// controller's runtime records (the ControllerMemory with the parameter
// values, each state machine's memory, workspace and output, the pending
// state requests), builds a private subgraph that mirrors the layers (an
// internal layer mixer at its input 0; per layer a layer-state mixer of a
// current-state, a next-state and a spare state mixer, each with one clip
// playable per motion and a pose snapshot), steps the state machines once
// per frame in PrepareFrame and answers the parameter, layer, state and
// clip queries of scripts and the Animator.
//
// Parameter operations answer status bits (ParameterStatus); the script
// side turns them into warnings through ReportParameterError. Every index,
// name and hash a script passes is checked before it is used: unknown
// parameters answer 4, bad layer indices log and do nothing.
//
// The state machines reach the controller's behaviours through the
// StateMachineBehaviourContext this playable implements; the behaviour
// messages go through BehaviourMessageSender (AnimatorBehaviours.h).
//
// Threading: PrepareFrame on the main thread or in a director job for a
// job-safe graph (a controller without behaviours whose controller allows
// it); queries and commands on the main thread between evaluations;
// Evaluate in the owning Animator's job. Ownership: the graph owns the
// playable and its subgraph; the runtime records live in the playable's
// own arena, rebuilt with the controller.

#include <cstdint>
#include <limits>

#include "Runtime/Core/Utilities/CoreString.h"

#include "Runtime/Animation/Core/StateMachinePlayables.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimatorBehaviours.h"

class RuntimeAnimatorController;
struct ControllerMemory;

enum ParameterStatus : uint32_t
{
    kParameterDone = 1,
    kParameterTypeMismatch = 2,
    kParameterNotFound = 4,
    kParameterNotInitialized = 8,
    kParameterControlledByCurve = 16,
};

struct AnimatorTransitionInfo
{
    uint32_t m_FullPathID = 0;
    uint32_t m_UserID = 0;
    uint32_t m_NameID = 0;
    float m_NormalizedTime = 0.0f;
    bool m_AnyState = true;
    uint32_t m_TransitionType = 0;
};

// One controller parameter as scripts list it; a trigger keeps the zero
// defaults.
struct AnimatorControllerParameter
{
    CoreString m_Name;
    uint32_t m_Type = 0;
    float m_DefaultFloat = 0.0f;
    int32_t m_DefaultInt = 0;
    bool m_DefaultBool = false;
};

struct AnimatorClipInfo
{
    AnimationClip* m_Clip = nullptr;
    float m_Weight = 0.0f;
};

enum AnimatorStateSlot : int32_t
{
    kStateSlotCurrent = 0,
    kStateSlotNext = 1,
    kStateSlotExit = 2,
    kStateSlotInterrupted = 3,
};

class AnimatorControllerPlayable : public AnimationPlayable, public StateMachineBehaviourContext
{
public:
    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    // Controller and state.
    void SetController(RuntimeAnimatorController* controller);
    void SetControllerNoRebuild(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void RebuildState();
    // False too while a controller change that a behaviour asked for during
    // a step waits for the step to end.
    bool IsInitialized() const { return m_Memory != nullptr && !m_ChangePending; }
    ControllerMemory* GetControllerMemory() const { return m_Memory; }
    // Copies a saved memory in (same controller) and makes every
    // layer-state mixer's wiring match its state machine.
    void SetControllerMemory(const ControllerMemory& memory);

    // Parameters by name hash; status bits of ParameterStatus.
    uint32_t IsParameterControlledByCurve(uint32_t id) const;
    uint32_t SetFloat(uint32_t id, float value);
    uint32_t GetFloat(uint32_t id, float& value) const;
    uint32_t SetInteger(uint32_t id, int32_t value);
    uint32_t GetInteger(uint32_t id, int32_t& value) const;
    uint32_t SetBool(uint32_t id, bool value);
    uint32_t GetBool(uint32_t id, bool& value) const;
    uint32_t SetTrigger(uint32_t id) { return SetBool(id, true); }
    uint32_t ResetTrigger(uint32_t id) { return SetBool(id, false); }
    // One warning per status bit, for `name` or "Hash %d".
    void ReportParameterError(uint32_t status, const char* name) const;
    void ReportParameterErrorById(uint32_t status, uint32_t id) const;
    const char* ResolveHash(uint32_t id) const;
    // Every parameter in the controller's order (none when not initialized).
    void GetParameters(dynamic_array<AnimatorControllerParameter>& parameters) const;

    // Layers.
    bool IsValidLayerIndex(int32_t index) const;
    int32_t GetLayerCount() const;
    const char* GetLayerName(int32_t index) const;
    int32_t GetLayerIndex(const char* name) const;
    float GetLayerWeight(int32_t index) const;
    void SetLayerWeight(int32_t index, float weight);

    // States.
    bool IsInTransition(int32_t layer) const;
    StateMachineMemory* GetLayerStateMachineMemory(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t slot, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info) const;
    bool HasState(int32_t layer, uint32_t id) const;
    void GetAnimatorClipInfo(int32_t layer, bool next, dynamic_array<AnimatorClipInfo>& clips) const;
    // A state by any of its hashes; time -infinity keeps the current time
    // (or does nothing for the current state outside a transition).
    void GotoState(int32_t layer, uint32_t id, float time, float duration, float offset, bool fixed);
    void Play(int32_t layer, uint32_t id, float normalizedTime)
    {
        GotoState(layer, id, normalizedTime, 0.0f, 0.0f, false);
    }
    void CrossFade(int32_t layer, uint32_t id, float duration, float normalizedTime = kKeepTime)
    {
        GotoState(layer, id, normalizedTime, duration, 0.0f, false);
    }
    bool CompleteFirstEvaluation();
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    // Steps every state machine by delta. A controller change asked for by
    // a behaviour meanwhile ends the step and is carried out after it, so
    // the step never runs over released records.
    void UpdateStateMachines(float delta);
    AnimationLayerMixerPlayable* GetInternalLayerMixer() const { return m_LayerMixer; }
    StateMachineMixerPlayable* GetLayerStateMixer(int32_t layer) const;
    // The layer-state mixer rewirings of the state machines.
    static void BeginInterruptionWiring(StateMachineMixerPlayable& mixer) { mixer.BeginInterruption(); }
    static void EndTransitionWiring(StateMachineMixerPlayable& mixer) { mixer.CleanAfterTransition(); }

    // Behaviours: collected for the Animator when memory is allocated.
    void CollectBehaviours(Object* animator);
    void DestroyBehaviours();
    const dynamic_array<PPtr<Object>>& GetBehaviours() const { return m_Behaviours; }
    BehaviourMessageSender& GetMessageSender() { return m_Sender; }
    // The state messages of `mask`'s bits that the last step recorded for
    // each layer's current (or just left), next and interrupted states, in
    // that order; whether any ran. Stops when the controller goes away.
    bool DispatchBehaviourMessages(int32_t mask);

    // Playable.
    void PrepareFrame(const PlayableVisit& visit) override;
    void OnDestroy() override;
    bool CanRunInJob() const override;
    // AnimationPlayable.
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void ClearInputsChanged(const AnimationEvaluationConstant* constant, const AnimationNodeState* state) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void RegisterAssetUsers(MotionDependencyNode& users) override;
    void AllocateMemory(const AnimationBindingSet& bindings) override;
    void DeallocateMemory() override;

    // StateMachineBehaviourContext.
    bool IsValid() const override { return IsInitialized(); }
    bool IsActive() const override { return IsInitialized(); }
    bool SendSubStateMachineCallback(uint32_t fullPathID, int32_t layerIndex, int32_t kind) override;

private:
    struct MachineRecords
    {
        StateMachineWorkspace* workspace = nullptr;
        StateMachineOutput* output = nullptr;
        dynamic_array<StateMachineMixerPlayable*> mixers{kMemAnimation};
        dynamic_array<float> timingWeights{kMemAnimation};
        // The layer that plays motion set 0, -1 for none.
        int32_t layer = -1;
    };

    const LayerConstant* Layer(int32_t index) const;
    StateMachineMemory* MachineMemory(uint32_t machine) const;
    const StateMachineConstant* Machine(uint32_t machine) const;
    ValueArray* Parameters() const;
    // The parameter's index, -1 when unknown.
    int32_t FindParameter(uint32_t id, const ValueConstant*& value) const;
    uint32_t CheckParameter(uint32_t id, bool forWrite, const ValueConstant*& value, uint32_t type,
                            uint32_t alternative) const;
    // Reads or writes one parameter of `type` (or `alternative`) in its
    // value array; a read gives the zero value unless it succeeds.
    template<class T>
    uint32_t AccessParameter(uint32_t id, bool write, T& value, uint32_t type, uint32_t alternative,
                             OffsetPtr<T> ValueArray::*array, uint32_t ValueArray::*count) const;
    void ReleaseRuntimeRecords();
    void StepStateMachines(float delta);
    void BuildGraph();
    void DestroyGraph();
    void ApplyLayerWeights();
    int32_t ControllerInstanceID() const;

    RuntimeAnimatorController* m_Controller = nullptr;
    const ControllerConstant* m_Constant = nullptr;
    ChainedBlobAllocator m_RuntimeArena{kMemAnimation};
    ControllerMemory* m_Memory = nullptr;
    uint32_t m_MemoryBlobSize = 0;
    dynamic_array<MachineRecords> m_Machines{kMemAnimation};
    dynamic_array<GotoStateInfo> m_GotoStates{kMemAnimation};
    dynamic_array<uint8_t> m_TriggerFlags{kMemAnimation};
    // The controller's clips by reference, and the clips they resolve to
    // at the start of each step (null for a clip destroyed since); looked up
    // again when an object left the instance-ID map since the last look-up
    // (its erase count then) or that look-up missed a clip.
    dynamic_array<PPtr<AnimationClip>> m_ClipReferences{kMemAnimation};
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    uint64_t m_ClipsEraseCount = 0;
    bool m_ClipsResolved = false;
    dynamic_array<PPtr<Object>> m_Behaviours{kMemDynamicArray};
    dynamic_array<bool> m_BehaviourOwned{kMemDynamicArray};
    BehaviourMessageSender m_Sender;
    int32_t* m_ValueMap = nullptr;
    uint32_t m_ValueMapCount = 0;
    ValueArray* m_DefaultValues = nullptr;
    const ValueArrayConstant* m_AnimatedConstant = nullptr;
    AnimationLayerMixerPlayable* m_LayerMixer = nullptr;
    bool m_Multithreaded = true;
    bool m_Stepping = false;
    bool m_ChangePending = false;
    RuntimeAnimatorController* m_PendingController = nullptr;
};

// The Animator's dispatch over its controller playables (those with
// behaviours); whether any message ran.
bool StateMachineBehaviourDispatch(const dynamic_array<AnimatorControllerPlayable*>& playables, int32_t mask);
