#pragma once

// The playables a controller layer's state machine drives, animation
// playables all: per layer and motion set one StateMachineMixerPlayable
// with three inputs (0 the current state's mixer, 1 the next state's, 2 a
// spare that holds an interrupted blend), each a state mixer whose inputs
// are clip playables for the tree nodes with a clip and, last, a pose-hold
// input (a pose snapshot). The step writes the clip playables' fields and
// the weights; the controller playable that owns the graph evaluates them.
// StateMachineBehaviourContext is the interface through which the step
// reaches that controller's behaviours.
//
// Rearrangement keeps every playable connected: inputs trade ports, their
// own output links stay on the same mixer.
//
// Threading: the thread that steps the controller. Ownership: the graph owns
// the playables (made with ORVEX_NEW under "Director").

#include <cstdint>

#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

class AnimationClip;
class PlayableGraph;
struct StateMachineMemory;

// The kinds of a state machine's playables among the animation playables;
// every one carries the hold flag that marks a held pose.
using StatePlayable = AnimationPlayable;
constexpr AnimationPlayableKind kStatePlayableMixer = kAnimationPlayableMixer;
constexpr AnimationPlayableKind kStatePlayableClip = kAnimationPlayableClip;
constexpr AnimationPlayableKind kStatePlayablePoseHold = kAnimationPlayablePoseSnapshot;

// The last input of a state mixer: the pose snapshot. Evaluating gives the
// pose it holds; while its hold flag is up, the next ClearInputsChanged
// handed a node state captures that state (and lowers the flag).
class AnimationPoseHoldPlayable : public AnimationPlayable
{
public:
    AnimationPoseHoldPlayable() : AnimationPlayable(kAnimationPlayablePoseSnapshot) {}
    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;
    void ClearInputsChanged(const AnimationEvaluationConstant* constant, const AnimationNodeState* state) override;
    void AllocateMemory(const AnimationBindingSet& bindings) override;
    void DeallocateMemory() override;
    const AnimationNodeState* GetHeldState() const { return m_State; }

private:
    AnimationNodeState* m_State = nullptr;
    bool m_RootMotion = false;
    bool m_Human = false;
};

// Clip inputs first, the pose-hold input last.
class AnimationStateMixerPlayable : public AnimationMixerPlayable
{
public:
    // The clip playable at an input, null past the clip inputs.
    AnimationClipPlayable* GetClipInput(uint32_t index) const;
    StatePlayable* GetPoseHoldInput() const;
    uint32_t GetClipInputCount() const { return GetInputCount() > 0 ? GetInputCount() - 1 : 0; }
    // Has inputs and at least one input weight that is not 0.
    bool HasWeight() const;
};

// The layer-state mixer: a mixer that answers ContainsMixer from its
// inputs.
class StateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    StateMachineMixerPlayable() : AnimationMixerPlayable(kAnimationPlayableLayerStateMixer, false) {}
    static constexpr int32_t kCurrentSlot = 0;
    static constexpr int32_t kNextSlot = 1;
    static constexpr int32_t kSpareSlot = 2;

    // Slot 0 (current) or 1 (next); null when empty.
    AnimationStateMixerPlayable* GetStateMixer(bool current) const;
    AnimationStateMixerPlayable* GetHeldMixer() const;
    int32_t GetHeldSlot() const { return m_HeldSlot; }
    // The held mixer moves to slot 0 and the former slot-0 mixer to slot 2
    // (weight 0); the held slot becomes 0. Neither rearrangement leaves the
    // inputs-changed flag raised.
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
