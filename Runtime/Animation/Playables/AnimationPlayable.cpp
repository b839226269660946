/*
 * Supplies the default behaviour of an animation playable, which is mostly to pass a request on to
 * its animation inputs, and the walks that the Animator makes over the graph. The recursive
 * methods reach their inputs through GetAnimationInput, so playables of other types in between are
 * passed over. For one evaluation the order is the memory pass, ClearAnimationNodeOutput, the
 * root's Evaluate and then FinishAnimationNodeOutput. The value mask links the last three: cleared
 * first, filled by the playables and finally used to find the slots that still need a default.
 */
#include "Runtime/Animation/Playables/AnimationPlayable.h"

#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableOutput.h"

AnimationPlayable::AnimationPlayable(AnimationPlayableKind kind) : Playable(kAnimationPlayableOutputType), m_Kind(kind)
{
}

AnimationPlayable::~AnimationPlayable()
{
    SetAssetReference(nullptr);
}

bool AnimationPlayable::SetInput(Playable* playable, int32_t port)
{
    const bool set = Playable::SetInput(playable, port);
    // Raised even when the base refuses the connection, and kept until ClearInputsChanged runs
    // over this playable.
    m_InputsChanged = true;
    return set;
}

// Memory is released here and not in the destructor because DeallocateMemory is virtual: from the
// base destructor, a derived class's override would no longer run.
void AnimationPlayable::OnDestroy()
{
    DeallocateMemory();
    Playable::OnDestroy();
}

void* AnimationPlayable::GetScriptType() const
{
    // A playable with a script instance takes its type from the base class, whatever its kind.
    if (GetScriptInstance() != nullptr)
        return Playable::GetScriptType();
    const AnimationScriptingClasses* classes = FindAnimationScriptingClasses();
    if (classes == nullptr)
        return nullptr;
    switch (m_Kind)
    {
    case kAnimationPlayableMixer:
        return classes->animationMixerPlayable;
    case kAnimationPlayableLayerMixer:
        return classes->animationLayerMixerPlayable;
    case kAnimationPlayableClip:
        return classes->animationClipPlayable;
    case kAnimationPlayableOffset:
        return classes->animationOffsetPlayable;
    case kAnimationPlayableController:
        return classes->animatorControllerPlayable;
    default:
        return classes->animationPlayable;
    }
}

bool AnimationPlayable::IsOfType(void* scriptClass) const
{
    // Without this test a null class would match a class entry that is itself null.
    if (scriptClass == nullptr)
        return false;
    const AnimationScriptingClasses* classes = FindAnimationScriptingClasses();
    return Playable::IsOfType(scriptClass) || (classes != nullptr && scriptClass == classes->animationPlayable);
}

AnimationPlayable* AnimationPlayable::GetAnimationInput(int32_t port) const
{
    return FindAnimationInput(this, port);
}

// No port weight is applied and nothing is cleared between inputs: they all work on the same
// output, one after the other.
void AnimationPlayable::EvaluateInputs(const AnimationEvaluationConstant& constant,
                                       const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->Evaluate(constant, input, output);
}

void AnimationPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                 AnimationNodeOutput& output)
{
    EvaluateInputs(constant, input, output);
}

// Nothing is filtered, so a clip playable reached through two ports is asked twice.
void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->CollectClips(clips);
}

// Goes down the whole subtree even where this flag was not set, since a changed input raises the
// flag only on the playable it belongs to.
void AnimationPlayable::ClearInputsChanged(const AnimationEvaluationConstant* constant, const AnimationNodeState* state)
{
    m_InputsChanged = false;
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->ClearInputsChanged(constant, state);
}

void AnimationPlayable::CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events)
{
    // Weights multiply on the way down: 0.5 through ports at 0.5 and 0.25 arrives as 0.0625. An
    // input at weight 0 is still asked, with weight 0.
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->CollectEvents(float(double(weight) * double(GetInputWeight(int32_t(i)))), events);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->CollectControllerPlayables(playables);
}

void AnimationPlayable::RegisterAssetUsers(MotionDependencyNode& users)
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)))
            source->RegisterAssetUsers(users);
}

// An override must leave both flags like this too, or NeedsMemory stays true and each memory pass
// releases and allocates again.
void AnimationPlayable::AllocateMemory(const AnimationBindingSet&)
{
    m_MemoryAllocated = true;
    m_MemoryStale = false;
}

void AnimationPlayable::DeallocateMemory()
{
    NotePlayableChange();
    m_MemoryAllocated = false;
}

bool AnimationPlayable::HasInputsChanged() const
{
    if (m_InputsChanged)
        return true;
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)); source != nullptr && source->HasInputsChanged())
            return true;
    return false;
}

bool AnimationPlayable::ContainsMixer() const
{
    for (uint32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* source = GetAnimationInput(int32_t(i)); source != nullptr && source->ContainsMixer())
            return true;
    return false;
}

void AnimationPlayable::SetAssetReference(Object* asset)
{
    m_AssetReference = PPtr<Object>(asset);
}

AnimationPlayable* FindAnimationInput(const Playable* playable, int32_t port)
{
    if (playable == nullptr)
        return nullptr;
    Playable* current = playable->GetInput(port);
    // A chain of other playables cannot be longer than the graph; the walk
    // stops at the first empty or missing port 0.
    while (current != nullptr && current->GetOutputType() != kAnimationPlayableOutputType)
        current = current->GetInput(0);
    // The cast trusts the output type alone, so a class not derived from AnimationPlayable must
    // not use this type.
    return static_cast<AnimationPlayable*>(current);
}

// The type of the starting playable is not checked, only that of each one above it. A playable
// with two or more outputs on the way gives null, because there is no single root to name.
Playable* FindAnimationRoot(Playable* playable, uint32_t type)
{
    Playable* current = playable;
    while (current != nullptr && current->GetOutputCount() <= 1)
    {
        Playable* next = current->GetOutput(0);
        if (next == nullptr)
            return current;
        if (next->GetOutputType() != type)
            return nullptr;
        current = next;
    }
    return nullptr;
}

void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings)
{
    dynamic_array<AnimationPlayable*> pending(kMemTempAlloc);
    PrepareAnimationMemory(root, bindings, pending);
}

void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings,
                            dynamic_array<AnimationPlayable*>& pending)
{
    PrepareAnimationMemory(root, bindings, pending, AnimationPlayableClaim());
}

// Walks with an explicit list instead of recursion. A playable shared by several paths is visited
// once per path; the later visits find its memory ready and its claim already made for this job,
// so they change nothing.
void PrepareAnimationMemory(AnimationPlayable& root, const AnimationBindingSet& bindings,
                            dynamic_array<AnimationPlayable*>& pending, const AnimationPlayableClaim& claim)
{
    pending.clear();
    pending.push_back(&root);
    while (!pending.empty())
    {
        AnimationPlayable* playable = pending.back();
        pending.pop_back();
        if (playable->NeedsMemory())
        {
            // Release comes first so that records made for the old binding set are gone before the
            // new ones are built.
            playable->DeallocateMemory();
            playable->AllocateMemory(bindings);
        }
        playable->m_ReallocationRequested = false;
        if (claim.stamp != 0)
        {
            // If job 1 claimed a playable under stamp 7 and job 2 now visits it, job 2 lists 1 and
            // takes the claim. A third job would then list only 2, so the three are linked through
            // job 2. The same job may be listed more than once. A stamp of 0 turns claiming off.
            if (playable->m_ClaimStamp == claim.stamp && playable->m_ClaimJob != claim.job && claim.met != nullptr)
                claim.met->push_back(playable->m_ClaimJob);
            playable->m_ClaimStamp = claim.stamp;
            playable->m_ClaimJob = claim.job;
        }
        // Only ever set to true, so the caller must start it at false and may gather it over
        // several calls.
        if (claim.clipEvents != nullptr && playable->PlaysClipEvents())
            *claim.clipEvents = true;
        for (uint32_t i = 0; i < playable->GetInputCount(); ++i)
            if (AnimationPlayable* input = playable->GetAnimationInput(int32_t(i)))
                pending.push_back(input);
    }
}

// The values keep their old contents; with the mask at 0 they count as unwritten until a playable
// writes them.
void ClearAnimationNodeOutput(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput&,
                              AnimationNodeOutput& output)
{
    AnimationNodeState& state = *output.m_State;
    ValueArrayMaskFill(*state.m_ValuesMask, 0);
    if (constant.m_HasRootMotion || constant.m_IsHuman)
        ResetAnimationNodeState(state, constant.m_IsHuman);
}

void FinishAnimationNodeOutput(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                               AnimationNodeOutput& output)
{
    AnimationNodeState& state = *output.m_State;
    // The mask flags written slots, and the masked copy needs the opposite. With no default
    // values, unwritten slots keep what they held.
    ValueArrayMaskInvert(*state.m_ValuesMask);
    if (constant.m_DefaultValues != nullptr)
        ValueArrayMaskedCopy(*constant.m_DefaultValues, *state.m_Values, *state.m_ValuesMask);
    if (!(constant.m_HasRootMotion || constant.m_IsHuman) || state.m_MotionOutput == nullptr)
        return;
    MotionVelocity& velocity = state.m_MotionOutput->m_Velocity;
    velocity.m_DeltaTime = input.m_AvatarInput != nullptr ? input.m_AvatarInput->m_DeltaTime : 0.0f;
    if (input.m_AvatarInput != nullptr && input.m_AvatarInput->m_LinearVelocityBlending)
        return;
    const float step = velocity.m_DeltaTime;
    // A delta of 0.5 over a step of 0.25 becomes a velocity of 2. Without an avatar input the step
    // is 0, so both velocities become 0 instead of dividing by zero; w is kept as it was.
    for (math::float4* v : {&velocity.m_Linear, &velocity.m_Angular})
    {
        if (step == 0.0f)
            *v = math::float4(0.0f, 0.0f, 0.0f, v->w);
        else
            *v = math::float4(v->x / step, v->y / step, v->z / step, v->w);
    }
}
