#pragma once

// The output that connects a playable graph to an Animator: its source is
// what the Animator plays, and its phase callbacks are how the director
// runs the Animator batch in the phases of the Animator's update mode
// (normal and unscaled time: 3 and 4; animate physics: the fixed-step
// phases 0 and 1). The output holds no animation state: it forwards source
// and target changes to the target, which keeps the list of playables it
// plays. Changing the target or the source always removes from the old
// target before adding to the new one.
//
// The target is an Animator's instance ID, resolved through the resolver
// the Animator installs (AnimationOutputTarget is its side of the output);
// without one, or for a destroyed target, the output has no target. The two
// phase callbacks are the Animator batch's stages (AnimatorManager.h).
//
// Threading: main thread only. Ownership: the graph owns the output
// (label "Director").

#include <cstdint>

#include "Runtime/Animation/Director/PlayableOutput.h"

// The Animator's side of an animation output.
class AnimationOutputTarget
{
public:
    virtual ~AnimationOutputTarget() = default;
    virtual void AddPlayable(Playable* source, int32_t sourceInputPort) = 0;
    virtual void RemovePlayable(Playable* source, int32_t sourceInputPort) = 0;
    virtual void OnPlayableChanged(Playable* source, int32_t sourceInputPort) = 0;
    // 0 normal, 1 animate physics, 2 unscaled time.
    virtual int32_t GetUpdateMode() const = 0;
};

// The live target of an instance ID, or null. A resolver that finds its
// targets in the instance-id map (`fromInstanceIDMap`) lets each output keep
// the target it found until an object leaves the map.
typedef AnimationOutputTarget* (*AnimationOutputTargetResolver)(int32_t instanceID);
void SetAnimationOutputTargetResolver(AnimationOutputTargetResolver resolver, bool fromInstanceIDMap = false);

class AnimationPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    // Creates the output named by the CRC-32 of `name` at the end of the
    // graph's outputs.
    static AnimationPlayableOutput* Create(PlayableGraph& graph, const char* name);

    void Release() override;
    uint32_t GetOutputType() const override { return kAnimationPlayableOutputType; }
    void GetPhaseCallbacks(dynamic_array<PlayablePhaseCallback>& out) override;
    bool SetSourcePlayable(Playable* playable) override;
    void OnSourceChanged() override;

    AnimationOutputTarget* GetTarget() const;
    int32_t GetTargetInstanceID() const { return m_Target; }
    void SetTarget(int32_t instanceID);

private:
    // The source as stored, even when it is marked for destruction.
    Playable* GetRawSource() const { return GetSourceHandle().Get<Playable>(); }

    int32_t m_Target = 0;
    // The last target the resolver gave, kept while no object has left the
    // instance-id map since (nor the id or the resolver changed): the batch
    // asks for it on every frame.
    mutable AnimationOutputTarget* m_ResolvedTarget = nullptr;
    mutable AnimationOutputTargetResolver m_ResolvedBy = nullptr;
    mutable int32_t m_ResolvedID = 0;
    mutable uint64_t m_ResolvedEraseCount = 0;
};
