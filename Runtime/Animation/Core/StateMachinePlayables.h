#pragma once

// The playables a controller layer's state machine drives, in their least
// form on the playable graph core: per layer and motion set one
// StateMachineMixerPlayable with three inputs (0 the current state's mixer,
// 1 the next state's, 2 a spare that holds an interrupted blend), each a
// state mixer whose inputs are clip playables for the tree nodes with a clip
// and, last, a pose-hold input. The step writes the clip playables' fields;
// evaluating them (sampling clips, holding poses) belongs to the controller
// playable that owns the graph. StateMachineBehaviourContext is the
// interface through which the step reaches that controller's behaviours.
//
// Rearrangement keeps every playable connected: inputs trade ports, their
// own output links stay on the same mixer.
//
// Threading: the thread that steps the controller. Ownership: the graph owns
// the playables (made with ORVEX_NEW under "Director").

#include <cstdint>

#include "Runtime/Animation/Director/Playable.h"

class AnimationClip;
class PlayableGraph;
struct StateMachineMemory;

enum StatePlayableKind : uint8_t
{
    kStatePlayableMixer,
    kStatePlayableClip,
    kStatePlayablePoseHold,
};

// The inputs of a state machine's playables; each carries the hold flag
// that marks a held pose.
class StatePlayable : public Playable
{
public:
    explicit StatePlayable(StatePlayableKind kind) : m_Kind(kind) {}
    StatePlayableKind GetKind() const { return m_Kind; }
    bool m_HoldPose = false;

private:
    StatePlayableKind m_Kind;
};

class AnimationClipPlayable : public StatePlayable
{
public:
    AnimationClipPlayable() : StatePlayable(kStatePlayableClip) {}
    // A different clip is stored and marks the input for a rebuild.
    void SetClip(AnimationClip* clip);
    AnimationClip* GetClip() const { return m_Clip; }
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    void ClearRebuild() { m_NeedsRebuild = false; }

    int32_t m_EventMask = 128;
    float m_ClipSpeed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    bool m_Loop = false;
    bool m_IKOnFeet = false;
    bool m_WriteDefaultValues = true;
    float m_NormalizedTime = 0.0f;
    double m_PreviousTimeSeconds = 0.0;
    float m_StateDuration = 0.0f;
    float m_StateSpeed = 1.0f;
    float m_SpeedModifier = 1.0f;
    StateMachineMemory* m_Memory = nullptr;
    int32_t m_FirstEvaluation = 0;

private:
    AnimationClip* m_Clip = nullptr;
    bool m_NeedsRebuild = false;
};

class AnimationPoseHoldPlayable : public StatePlayable
{
public:
    AnimationPoseHoldPlayable() : StatePlayable(kStatePlayablePoseHold) {}
};

// Clip inputs first, the pose-hold input last.
class AnimationStateMixerPlayable : public StatePlayable
{
public:
    AnimationStateMixerPlayable() : StatePlayable(kStatePlayableMixer) {}
    // The clip playable at an input, null past the clip inputs.
    AnimationClipPlayable* GetClipInput(uint32_t index) const;
    StatePlayable* GetPoseHoldInput() const;
    uint32_t GetClipInputCount() const { return GetInputCount() > 0 ? GetInputCount() - 1 : 0; }
    // Has inputs and at least one input weight that is not 0.
    bool HasWeight() const;
};

class StateMachineMixerPlayable : public Playable
{
public:
    static constexpr int32_t kCurrentSlot = 0;
    static constexpr int32_t kNextSlot = 1;
    static constexpr int32_t kSpareSlot = 2;

    // Slot 0 (current) or 1 (next); null when empty.
    AnimationStateMixerPlayable* GetStateMixer(bool current) const;
    AnimationStateMixerPlayable* GetHeldMixer() const;
    int32_t GetHeldSlot() const { return m_HeldSlot; }
    // The held mixer moves to slot 0 and the former slot-0 mixer to slot 2
    // (weight 0); the held slot becomes 0.
    void BeginInterruption();
    // Normal arrangement: slots 0 and 1 trade places and the mixer leaving
    // slot 0 loses its clips and clip weights. Interrupted: 1 to 0, 2 to 1,
    // 0 to 2, held slot 2. Slots 1 and 2 end with weight 0.
    void CleanAfterTransition();

private:
    int32_t m_HeldSlot = kSpareSlot;
};

// Makes one layer's mixer for a motion set in `graph`: three state mixers
// of clipInputCount clip inputs and a pose-hold input each, every weight 0
// but slot 0's.
StateMachineMixerPlayable* CreateStateMachineMixerPlayable(PlayableGraph& graph, uint32_t clipInputCount);

// The controller's side of a step: behaviours it calls and whether the
// animator still lets evaluation go on.
class StateMachineBehaviourContext
{
public:
    virtual ~StateMachineBehaviourContext() = default;
    // False once a callback disabled or destroyed the animator.
    virtual bool IsValid() const = 0;
    virtual bool IsActive() const = 0;
    // kind 32 entering, 64 leaving a sub-state machine.
    virtual bool SendSubStateMachineCallback(uint32_t fullPathID, int32_t layerIndex, int32_t kind) = 0;
};

enum SubStateMachineCallbackKind : int32_t
{
    kSubStateMachineEnter = 32,
    kSubStateMachineExit = 64,
};
