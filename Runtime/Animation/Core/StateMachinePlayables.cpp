/*
 * Builds and reorders the playable tree that plays one motion set of a state machine: a root with
 * three state mixers, each holding clip inputs followed by one pose-hold input. Mixers change
 * roles by moving between the root's slots, so a transition ends or is interrupted without
 * rebuilding the graph. The pose-hold playable keeps a private copy of an animation pose, captured
 * once on request and written out whenever it is evaluated. Its copy exists only between
 * AllocateMemory and DeallocateMemory, and only if the bindings carry a value constant.
 */
#include "Runtime/Animation/Core/StateMachinePlayables.h"

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

// A second call before DeallocateMemory returns at once and keeps the held pose. Without a value
// constant m_State stays null, which turns both evaluation and capture into no-ops.
void AnimationPoseHoldPlayable::AllocateMemory(const AnimationBindingSet& bindings)
{
    if (IsMemoryAllocated())
        return;
    m_RootMotion = bindings.m_HasRootMotion;
    m_Human = bindings.m_IsHuman;
    if (bindings.m_ValueConstant != nullptr)
        m_State = CreateAnimationNodeState(*bindings.m_ValueConstant, m_RootMotion, m_Human, bindings.m_SinglePose,
                                           GetAllocator());
    AnimationPlayable::AllocateMemory(bindings);
}

void AnimationPoseHoldPlayable::DeallocateMemory()
{
    if (IsMemoryAllocated())
    {
        // The state was created from this allocator, so the pointer is dropped before the memory
        // behind it is released.
        m_State = nullptr;
        GetAllocator().Release();
    }
    AnimationPlayable::DeallocateMemory();
}

void AnimationPoseHoldPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput&,
                                         AnimationNodeOutput& output)
{
    // With nothing allocated the output is left exactly as the caller passed it.
    if (m_State == nullptr)
        return;
    HumanPoseMask all;
    HumanPoseMaskFillAll(all);
    CopyAnimationNodeState(*m_State, *output.m_State, constant.m_HasRootMotion, constant.m_IsHuman, all);
    // The counts are merged bitwise, so bits already set in the output survive; the capture in
    // ClearInputsChanged assigns them instead, because there the held pose is replaced as a whole.
    output.m_State->m_EvaluationCount |= m_State->m_EvaluationCount;
    output.m_State->m_HumanEvaluationCount |= m_State->m_HumanEvaluationCount;
}

// Captures the pose when m_HoldPose is set. The request is cleared only after a successful copy,
// so a call with a null state leaves it pending for a later one; once taken, the pose stays frozen
// until m_HoldPose is set again.
void AnimationPoseHoldPlayable::ClearInputsChanged(const AnimationEvaluationConstant* constant,
                                                   const AnimationNodeState* state)
{
    if (m_HoldPose && state != nullptr && m_State != nullptr)
    {
        HumanPoseMask all;
        HumanPoseMaskFillAll(all);
        // Uses the flags saved at allocation, which match the layout m_State was created with; the
        // constant is not read here and is only passed on to the base class.
        CopyAnimationNodeState(*state, *m_State, m_RootMotion, m_Human, all);
        m_State->m_EvaluationCount = state->m_EvaluationCount;
        m_State->m_HumanEvaluationCount = state->m_HumanEvaluationCount;
        m_HoldPose = false;
    }
    AnimationPlayable::ClearInputsChanged(constant, state);
}

AnimationClipPlayable* AnimationStateMixerPlayable::GetClipInput(uint32_t index) const
{
    if (index >= GetClipInputCount())
        return nullptr;
    StatePlayable* input = static_cast<StatePlayable*>(GetInput(int32_t(index)));
    // The kind is checked before the downcast, so an empty input or one that is not a clip yields
    // null and callers must test the result.
    return input != nullptr && input->GetKind() == kStatePlayableClip ? static_cast<AnimationClipPlayable*>(input)
                                                                      : nullptr;
}

StatePlayable* AnimationStateMixerPlayable::GetPoseHoldInput() const
{
    // Relies on the pose hold being connected last, after all clips, as
    // CreateStateMachineMixerPlayable does.
    return GetInputCount() > 0 ? static_cast<StatePlayable*>(GetInput(int32_t(GetInputCount() - 1))) : nullptr;
}

bool AnimationStateMixerPlayable::HasWeight() const
{
    // Covers the pose-hold input as well as the clips, so a mixer showing only a held pose still
    // counts as weighted.
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (GetInputWeight(int32_t(i)) != 0.0f)
            return true;
    return false;
}

AnimationStateMixerPlayable* StateMachineMixerPlayable::GetStateMixer(bool current) const
{
    return static_cast<AnimationStateMixerPlayable*>(GetInput(current ? kCurrentSlot : kNextSlot));
}

AnimationStateMixerPlayable* StateMachineMixerPlayable::GetHeldMixer() const
{
    return static_cast<AnimationStateMixerPlayable*>(GetInput(m_HeldSlot));
}

// Swaps the held mixer into the current slot and parks the interrupted one in the spare slot at
// weight 0; the next slot is untouched. With A current, B next and H held in the spare slot, the
// order becomes H, B, A. m_HeldSlot then names the current slot, which is how CleanAfterTransition
// knows that an interruption took place.
void StateMachineMixerPlayable::BeginInterruption()
{
    Playable* held = GetInput(m_HeldSlot);
    Playable* current = GetInput(kCurrentSlot);
    SetInput(held, kCurrentSlot);
    SetInput(current, kSpareSlot);
    SetInputWeight(kSpareSlot, 0.0f);
    m_HeldSlot = kCurrentSlot;
    SetInputsChanged(false);
}

// Makes the next mixer current. All three pointers are read first because the SetInput calls
// overwrite the slots they come from.
void StateMachineMixerPlayable::CleanAfterTransition()
{
    Playable* slot0 = GetInput(kCurrentSlot);
    Playable* slot1 = GetInput(kNextSlot);
    Playable* slot2 = GetInput(kSpareSlot);
    if (m_HeldSlot != kCurrentSlot)
    {
        // No interruption: A, B, H becomes B, A, H. The mixer that was left has its clip weights
        // zeroed and its clips detached, so it holds no old motion when it serves as the next
        // state.
        SetInput(slot1, kCurrentSlot);
        SetInput(slot0, kNextSlot);
        if (AnimationStateMixerPlayable* left = static_cast<AnimationStateMixerPlayable*>(slot0))
        {
            for (uint32_t i = 0; i < left->GetClipInputCount(); ++i)
            {
                left->SetInputWeight(int32_t(i), 0.0f);
                if (AnimationClipPlayable* clip = left->GetClipInput(i))
                    clip->SetClip(nullptr);
            }
        }
    }
    else
    {
        // After an interruption the order H, B, A becomes B, A, H: the held mixer returns to the
        // spare slot, and m_HeldSlot follows it so that the next interruption finds it there.
        SetInput(slot1, kCurrentSlot);
        SetInput(slot2, kNextSlot);
        SetInput(slot0, kSpareSlot);
        m_HeldSlot = kSpareSlot;
    }
    SetInputWeight(kNextSlot, 0.0f);
    SetInputWeight(kSpareSlot, 0.0f);
    SetInputsChanged(false);
}

namespace
{
template<class T>
T* AddToGraph(PlayableGraph& graph)
{
    return graph.NewPlayable<T>();
}

void ConnectWeighted(PlayableGraph& graph, Playable* source, Playable* destination, float weight)
{
    graph.Connect(source, destination, 0, -1);
    // The weight goes to the last input, which is the one just connected, as Connect is given -1
    // rather than a fixed input index.
    destination->SetInputWeight(int32_t(destination->GetInputCount() - 1), weight);
}
} // namespace

// The connection order is what the index-based lookups depend on. With clipInputCount 4, each
// mixer gets clips at inputs 0 to 3 and the pose hold at 4. Clip and hold weights start at 0, and
// only the mixer in slot 0 starts at weight 1.
StateMachineMixerPlayable* CreateStateMachineMixerPlayable(PlayableGraph& graph, uint32_t clipInputCount)
{
    StateMachineMixerPlayable* machine = AddToGraph<StateMachineMixerPlayable>(graph);
    for (int32_t slot = 0; slot < 3; ++slot)
    {
        AnimationStateMixerPlayable* mixer = AddToGraph<AnimationStateMixerPlayable>(graph);
        mixer->SetOutputCount(1);
        for (uint32_t i = 0; i < clipInputCount; ++i)
        {
            AnimationClipPlayable* clip = AddToGraph<AnimationClipPlayable>(graph);
            clip->SetOutputCount(1);
            ConnectWeighted(graph, clip, mixer, 0.0f);
        }
        AnimationPoseHoldPlayable* hold = AddToGraph<AnimationPoseHoldPlayable>(graph);
        hold->SetOutputCount(1);
        ConnectWeighted(graph, hold, mixer, 0.0f);
        ConnectWeighted(graph, mixer, machine, slot == 0 ? 1.0f : 0.0f);
    }
    return machine;
}
