#pragma once

// The weighted blend of a playable's inputs: every input whose port weight
// is above 0 is evaluated into a temporary state and summed with its
// weight; slots whose weights sum below 1 take the rest from the defaults
// (none for an additive evaluation), so weights are used as they are unless
// the normalize flag divides them by their sum. One input at weight exactly
// 1 evaluates straight into the output. The controller's internal graph uses
// variants whose contains-mixer answer is their inputs'.
//
// Threading: Evaluate runs in the owning Animator's job; its temporaries
// come from a scoped arena ("TempJobAlloc") and the port list stays on the
// stack below 2000 bytes. Ownership: the graph owns the playable.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    AnimationMixerPlayable() : AnimationMixerPlayable(kAnimationPlayableMixer, true) {}

    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;
    bool ContainsMixer() const override { return m_ReportsMixer || AnimationPlayable::ContainsMixer(); }

    bool m_NormalizeWeights = false;

protected:
    // reportsMixer false: the variant that answers ContainsMixer from its
    // inputs.
    AnimationMixerPlayable(AnimationPlayableKind kind, bool reportsMixer)
        : AnimationPlayable(kind), m_ReportsMixer(reportsMixer)
    {
    }

private:
    bool m_ReportsMixer;
};
