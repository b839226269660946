#pragma once

// The base of the playables that produce animation. Each evaluates into an
// AnimationNodeState when the Animator that an animation output drives
// evaluates its graph; all have output type 0, so they feed only animation
// outputs, and they look through playables of other types to the first
// animation playable below a port (FindAnimationInput).
//
// Besides Playable's operations the base has the memory pass (allocation
// for a binding set, release), evaluation, the clip, event, controller and
// asset-user collections, the inputs-changed and contains-mixer questions,
// the clip and the playback flags; four state bytes (state changed, memory
// stale, reallocation requested, memory allocated) that the controller
// playable raises and the Animator reads on the root playable; and the asset
// the playable plays (a clip or a controller), held by reference.
//
// The around-evaluation operations of the Animator are here too:
// ClearAnimationNodeOutput before its playables evaluate and
// FinishAnimationNodeOutput after (defaults into unwritten slots, per-step
// deltas back into velocities).
//
// Threading: graph changes on the main thread; Evaluate and CollectEvents
// run in the owning Animator's evaluation job and touch only this
// playable's records and the states passed in. Ownership: the graph owns
// the playable; its records live in its own arena, released with its
// memory.

#include <cstdint>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class AnimationClip;
class AnimatorControllerPlayable;
class MotionDependencyNode;

// What an animation playable is, for the casts of its users.
enum AnimationPlayableKind : uint8_t
{
    kAnimationPlayableBase,
    kAnimationPlayableMixer,
    kAnimationPlayableLayerMixer,
    kAnimationPlayableClip,
    kAnimationPlayablePoseSnapshot,
    kAnimationPlayableOffset,
    kAnimationPlayableMotionXToDelta,
    kAnimationPlayableController,
    kAnimationPlayableLayerStateMixer,
};

// One clip's events to fire for a step (the Animator's event pass reads it).
struct AnimationEventRequest
{
    AnimationClip* m_Clip = nullptr;
    // The state information of the clip playable that asked.
    int32_t m_StateEvents = 0;
    uint32_t m_StateNameID = 0;
    uint32_t m_StateFullPathID = 0;
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Direction = 1.0f;
    bool m_Fire = true;
};

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(AnimationPlayableKind kind = kAnimationPlayableBase);
    ~AnimationPlayable() override;

    bool SetInput(Playable* playable, int32_t port) override;
    void OnDestroy() override;
    // The managed class of the kind (null until the animation classes are
    // built); every kind is also an "AnimationPlayable".
    void* GetScriptType() const override;
    bool IsOfType(void* scriptClass) const override;

    // Allocates the memory for the binding set; no kind changes it.
    virtual void PrepareMemory(const AnimationBindingSet& bindings) { AllocateMemory(bindings); }
    // Base: every animation input into the same output, in port order.
    virtual void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                          AnimationNodeOutput& output);
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    // Base: clears the inputs-changed flag here and below. `state` is the
    // node state a pose snapshot below may capture.
    virtual void ClearInputsChanged(const AnimationEvaluationConstant* constant, const AnimationNodeState* state);
    // Base: every input with weight x its port weight.
    virtual void CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events);
    // Whether this playable itself plays a clip that has events (its
    // inputs aside).
    virtual bool PlaysClipEvents() const { return false; }
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void RegisterAssetUsers(MotionDependencyNode& users);
    // Base: memory allocated, not stale.
    virtual void AllocateMemory(const AnimationBindingSet& bindings);
    // Base: memory no longer allocated.
    virtual void DeallocateMemory();
    virtual bool HasInputsChanged() const;
    virtual bool ContainsMixer() const;
    virtual AnimationClip* GetAnimationClip() const { return nullptr; }
    virtual void SetPlaybackFlags(uint32_t) {}

    AnimationPlayableKind GetKind() const { return m_Kind; }
    // The animation playable at (or below, through port 0) an input port.
    AnimationPlayable* GetAnimationInput(int32_t port) const;

    bool GetInputsChanged() const { return m_InputsChanged; }
    void SetInputsChanged(bool changed) { m_InputsChanged = changed; }
    bool m_StateChanged = false;
    bool m_MemoryStale = false;
    bool m_ReallocationRequested = false;
    bool IsMemoryAllocated() const { return m_MemoryAllocated; }
    // Stale or never allocated.
    bool NeedsMemory() const { return m_MemoryStale || !m_MemoryAllocated; }

    // The asset the playable plays (a clip or a controller), or none.
    void SetAssetReference(Object* asset);
    Object* GetAssetReference() const { return m_AssetReference.Resolve(); }

    // Pose snapshots: the request to capture the next node state handed
    // down; state playables of a held state carry it too.
    bool m_HoldPose = false;

    // The Animator batch's claim: the batch (a stamp) and the job of that
    // batch whose memory pass last visited the playable (main thread).
    uint32_t m_ClaimStamp = 0;
    uint32_t m_ClaimJob = 0;

protected:
    ChainedBlobAllocator& GetAllocator() { return m_Allocator; }
    void EvaluateInputs(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                        AnimationNodeOutput& output);

private:
    ChainedBlobAllocator m_Allocator{kMemAnimation};
    AnimationPlayableKind m_Kind;
    bool m_InputsChanged = false;
    bool m_MemoryAllocated = false;
    PPtr<Object> m_AssetReference;
};

// From the input port of `playable`, input port 0 of each playable on the
// way, to the first playable of output type 0; null when a port is missing
// or empty.
AnimationPlayable* FindAnimationInput(const Playable* playable, int32_t port);
// Up through first output ports while each playable has at most one output
// port and the next has `type`: the topmost such playable whose first
// output is empty, or null.
Playable* FindAnimationRoot(Playable* playable, uint32_t type);

// The Animator's memory pass over a root's subtree: every animation
// playable whose memory is stale or not allocated is released and allocated
// for the binding set, and every visited playable's reallocation request
// is cleared.
void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings);
// The same with the caller's list for the walk (kept between calls).
void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings,
                            dynamic_array<AnimationPlayable*>& pending);

// Which job of a batch evaluates which playables: the memory pass claims
// every playable it visits for `job` of the batch `stamp`, and lists in
// `met` each other job of the batch that had claimed one of them (those
// jobs evaluate the same records and must not run at once).
struct AnimationPlayableClaim
{
    uint32_t stamp = 0;
    uint32_t job = 0;
    dynamic_array<uint32_t>* met = nullptr;
    // Set when a visited playable plays a clip with events (may be null).
    bool* clipEvents = nullptr;
};
void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings,
                            dynamic_array<AnimationPlayable*>& pending, const AnimationPlayableClaim& claim);

// Before the Animator's playables evaluate: nothing written yet, the state
// reset when there is root motion or a human.
void ClearAnimationNodeOutput(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                              AnimationNodeOutput& output);
// After: every unwritten slot takes its default (the mask is left
// inverted: it flags the defaulted slots); the motion's step is the
// Animator's and, unless velocities blend linearly, per-step deltas are
// divided back into velocities (0 for a step of 0).
void FinishAnimationNodeOutput(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                               AnimationNodeOutput& output);

// The defaults an evaluation blends toward: the input's, else the constant's.
inline const ValueArray* GetEvaluationDefaults(const AnimationEvaluationConstant& constant,
                                               const AnimationEvaluationInput& input)
{
    return input.m_DefaultValues != nullptr ? input.m_DefaultValues : constant.m_DefaultValues;
}
