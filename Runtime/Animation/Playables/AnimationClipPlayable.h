#pragma once

// The leaf of an animation graph: plays one AnimationClip at its playable
// time. Evaluation samples the clip's muscle clip at the current time (and
// at the previous one for root motion) into the node state's values, the
// root motion of the step and, for a humanoid, the human pose; additive
// evaluation makes the values relative to the clip's reference values, and
// a looping clip with loop blend is corrected toward its start. Event
// collection reports the clip's events for the step to the Animator.
//
// A time set by a script keeps the playable from advancing in that frame;
// the previous time is then the time before the set. The playback state
// goes 0 (not advanced) -> 1 (first non-zero advance) -> 2.
//
// The controller's state-machine step writes the state information (the
// state's event mask, name hashes, times and speeds) into the clip
// playables it drives; every event request carries a copy.
//
// Threading: Evaluate and CollectEvents in the owning Animator's job
// (reading the clip, writing only the states passed in and temporaries);
// the rest on the main thread. Ownership: the graph owns the playable; the
// clip memory lives in its arena while memory is allocated.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

struct ClipMemory;
struct ClipOutput;
struct StateMachineMemory;

enum ClipPlaybackFlags : uint32_t
{
    kClipPlaybackFirstStep = 0x1,
    kClipPlaybackLooped = 0x2,
    kClipPlaybackRunning = 0x80,
};

// The motion transform into the value array along the avatar's root-motion
// chain: the root-motion bone keeps its global placement under the moved
// root, and the chain's values are written back with the root at identity.
// `local` and `global` are poses of the root-motion skeleton.
void WriteRootMotionToValues(const AvatarConstant& avatar, const NodeSlotBinding* bindings, uint32_t bindingCount,
                             const math::xform& motion, ValueArray& values, SkeletonPose& local, SkeletonPose& global);

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable();

    // A different clip is stored and marks the memory stale.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    // The state-machine step's view of the stale byte.
    bool NeedsRebuild() const { return m_MemoryStale; }
    void ClearRebuild() { m_MemoryStale = false; }

    void SetTime(double time) override;
    void AdvanceTime(double delta) override;
    // The playback state's step of an advance (0 to 1 on the first one that
    // moved, 1 to 2 after): AdvanceTime takes it unless the time was set,
    // and a state machine that sets its clips' times takes it itself, so
    // that their events are collected.
    void StepPlaybackState(bool advanced);
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events) override;
    bool PlaysClipEvents() const override;
    void AllocateMemory(const AnimationBindingSet& bindings) override;
    void DeallocateMemory() override;
    AnimationClip* GetAnimationClip() const override { return m_Clip; }
    void SetPlaybackFlags(uint32_t flags) override { m_PlaybackFlags = flags; }
    uint32_t GetPlaybackFlags() const { return m_PlaybackFlags; }
    int32_t GetPlaybackState() const { return m_PlaybackState; }
    const ClipMuscleConstant* GetMuscleClipConstant() const { return m_MuscleConstant; }

    // Sampling parameters.
    float m_ClipSpeed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    // Without a clip or a curve for a slot: the defaults (set) or the
    // fallback values (clear).
    bool m_WriteDefaultValues = true;
    bool m_IKOnFeet = true;
    bool m_RemoveStartOffset = false;

    // The state information the state-machine step writes.
    int32_t m_EventMask = 128;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    bool m_Loop = false;
    float m_NormalizedTime = 0.0f;
    // The playable time before the last advance or set.
    double m_PreviousTimeSeconds = 0.0;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 1.0f;
    float m_SpeedModifier = 1.0f;
    StateMachineMemory* m_Memory = nullptr;
    int32_t m_FirstEvaluation = 0;

private:
    float ClipLength() const;

    const ClipMuscleConstant* m_MuscleConstant = nullptr;
    const ClipBindings* m_Bindings = nullptr;
    int32_t m_IntTableStride = 4;
    const NodeSlotBinding* m_NodeBindings = nullptr;
    uint32_t m_NodeBindingCount = 0;
    ClipMemory* m_ClipMemory = nullptr;
    // The sampled curves of the step and of the previous time (root
    // motion), kept with the clip memory between evaluations.
    ClipOutput* m_Sampled = nullptr;
    ClipOutput* m_SampledBefore = nullptr;
    int32_t m_PlaybackState = 0;
    uint32_t m_PlaybackFlags = kClipPlaybackRunning;
    AnimationClip* m_Clip = nullptr;
    bool m_HumanMotion = false;
    bool m_RootMotionCurves = false;
};
