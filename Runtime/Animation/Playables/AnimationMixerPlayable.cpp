/*
 * Blends in two passes. The first lists the connected ports with a weight above 0 and settles
 * their final weights; the second evaluates each listed input into one reused temporary state and
 * adds it to the output. The sums are turned into a pose only by the finalize calls after the
 * loop, so the output must be cleared for summing before it and not read in between. A lone input
 * at full weight, or nothing to blend, leaves before any temporary is made.
 */
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"

#include <cmath>

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
struct ActiveInput
{
    float weight;
    AnimationPlayable* input;
};

// The mixer's port list: on the stack while it needs fewer than 2000 bytes.
class ActiveInputs
{
public:
    // With 8-byte pointers an entry takes 16 bytes: 124 ports need 1984 bytes and stay on the
    // stack, 125 need exactly 2000 and go to the heap. The entries start uninitialized, so only
    // those below the caller's count may be read.
    explicit ActiveInputs(uint32_t capacity)
        : m_Entries(size_t(capacity) * sizeof(ActiveInput) < kStackBytes
                        ? m_Stack
                        : static_cast<ActiveInput*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, capacity * sizeof(ActiveInput),
                                                                         alignof(ActiveInput))))
    {
    }
    ~ActiveInputs()
    {
        if (m_Entries != m_Stack)
            ORVEX_FREE(kMemTempAlloc, m_Entries);
    }
    // A copy would point into the other object's stack array or free its heap block a second time.
    ActiveInputs(const ActiveInputs&) = delete;
    ActiveInputs& operator=(const ActiveInputs&) = delete;
    ActiveInput& operator[](uint32_t i) { return m_Entries[i]; }

private:
    static constexpr size_t kStackBytes = 2000;
    ActiveInput m_Stack[kStackBytes / sizeof(ActiveInput)];
    ActiveInput* m_Entries;
};
} // namespace

void AnimationMixerPlayable::Evaluate(const AnimationEvaluationConstant& constant,
                                      const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    AnimationNodeState& state = *output.m_State;
    const bool human = constant.m_IsHuman;
    const bool motion = constant.m_HasRootMotion || human;

    const uint32_t ports = GetInputCount();
    ActiveInputs active(ports);
    uint32_t count = 0;
    float sum = 0.0f;
    for (uint32_t i = 0; i < ports; ++i)
    {
        // Written as a negated comparison so that a NaN weight is skipped as well as zero and
        // negative ones.
        const float weight = GetInputWeight(int32_t(i));
        if (GetInput(int32_t(i)) == nullptr || !(weight > 0.0f))
            continue;
        // The playable may be null here, when the port leads to no animation playable. Such a port
        // still adds to the sum and so takes its share when weights are normalized.
        active[count++] = ActiveInput{weight, GetAnimationInput(int32_t(i))};
        sum += weight;
    }
    if (m_NormalizeWeights)
    {
        // Weights 2 and 6 become 0.25 and 0.75. The floor keeps a tiny sum from blowing the
        // weights up: a lone 1e-9 becomes 0.1, not 1.
        const float divisor = std::fabs(sum) < 1e-8f ? 1e-8f : sum;
        for (uint32_t i = 0; i < count; ++i)
            active[i].weight /= divisor;
    }

    // Tested after normalizing, so a lone input at 0.5 also passes straight through when the flag
    // is set.
    if (count == 1 && active[0].weight == 1.0f && active[0].input != nullptr)
    {
        active[0].input->Evaluate(constant, input, output);
        return;
    }
    // Nothing to blend (no weighted input, or a lone one without an
    // animation playable behind it): nothing written.
    if (count == 0 || (count == 1 && active[0].input == nullptr))
    {
        ValueArrayMaskFill(*state.m_ValuesMask, 0);
        if (motion)
            ResetAnimationNodeState(state, human);
        return;
    }

    ChainedBlobAllocator temporary(kMemTempJobAlloc);
    ValueArrayMaskClear(*state.m_ValuesMask);
    if (motion)
        MotionOutputClear(*state.m_MotionOutput);
    if (human)
    {
        HumanPoseClearForSum(*state.m_HumanPose);
        if (state.m_HumanPoseBase != nullptr)
            HumanPoseClearForSum(*state.m_HumanPoseBase);
    }
    // Weight is summed per slot because inputs may write different slots. A slot written only by
    // an input at 0.25 takes the other 0.75 from the defaults in the finalize step.
    ValueArrayWeight* weights = CreateValueArrayWeight(*constant.m_ValueConstant, temporary);
    AnimationNodeState* part = CreateAnimationNodeState(*constant.m_ValueConstant, constant.m_HasRootMotion, human,
                                                        constant.m_SinglePose, temporary);
    if (weights == nullptr || part == nullptr)
        return;

    float total = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        AnimationPlayable* source = active[i].input;
        if (source == nullptr)
            continue;
        const float weight = active[i].weight;
        total += weight;
        // Every input starts from a state with nothing written.
        ValueArrayMaskClear(*part->m_ValuesMask);
        // The state is shared by the inputs in turn; without the reset, an input that writes
        // nothing would seem to have written what the one before it did.
        part->m_EvaluationCount = 0;
        part->m_HumanEvaluationCount = 0;
        AnimationNodeOutput partOutput{part, false};
        source->Evaluate(constant, input, partOutput);
        output.m_FootIK = output.m_FootIK || partOutput.m_FootIK;
        ValueArrayAccumulate(*state.m_Values, *weights, *state.m_ValuesMask, *part->m_Values, *part->m_ValuesMask, weight);
        if (motion)
            MotionOutputAccumulate(*state.m_MotionOutput, *part->m_MotionOutput, weight, constant.m_HasRootMotion, human,
                                   input.m_BodyMask);
        // An input that wrote no human pose leaves the previous input's pose in the temporary
        // state, which must not be added again.
        if (human && part->m_HumanEvaluationCount != 0)
        {
            HumanPoseAccumulate(*state.m_HumanPose, *part->m_HumanPose, weight);
            if (state.m_HumanPoseBase != nullptr && part->m_HumanPoseBase != nullptr)
                HumanPoseAccumulate(*state.m_HumanPoseBase, *part->m_HumanPoseBase, weight);
        }
        state.m_EvaluationCount |= part->m_EvaluationCount;
        state.m_HumanEvaluationCount |= part->m_HumanEvaluationCount;
    }

    ValueArrayAccumulateFinalize(*state.m_Values, *state.m_ValuesMask, *weights,
                                 input.m_Additive ? nullptr : GetEvaluationDefaults(constant, input));
    if (motion)
        MotionOutputFinalize(*state.m_MotionOutput, constant.m_HasRootMotion, human, input.m_BodyMask, total);
    if (human)
    {
        HumanPoseFinishSum(*state.m_HumanPose, total);
        if (state.m_HumanPoseBase != nullptr)
            HumanPoseFinishSum(*state.m_HumanPoseBase, total);
    }
    DestroyAnimationNodeState(part, temporary);
}
