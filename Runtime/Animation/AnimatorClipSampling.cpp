// The Animator's sampling of one clip at one time, outside its graph: the
// clip's muscle curves are bound as a one-clip set to the hierarchy below the
// Animator and written at once. The records live in their own arena until
// the next sampling or the Animator's destruction, and never touch the
// playing state.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

void Animator::ReleaseSamplingRecords()
{
    if (m_SamplingBindings != nullptr)
        AnimatorCurveBindings::Release(m_SamplingBindings, m_SamplingArena);
    m_SamplingBindings = nullptr;
    m_SamplingArena.Release();
}

bool Animator::SampleClip(AnimationClip& clip, float time)
{
    if (clip.IsLegacy() || m_Controller.Resolve() == nullptr)
        return false;
    ReleaseSamplingRecords();
    const GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    if (root == nullptr)
        return false;
    // The sampling avatar: the avatar's constant, or an empty one of the
    // sampling arena for a hierarchy without avatar.
    const Avatar* avatar = m_Avatar.Resolve();
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (constant == nullptr)
    {
        if (!m_HasTransformHierarchy)
            return false;
        constant = m_SamplingArena.Construct<AvatarConstant>();
    }
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
        return false;
    AnimationClip* clips[] = {&clip};
    AnimationSetBindings* set = AnimationSetBindings::Create(clips, 1, m_SamplingArena);
    if (set == nullptr || set->animationSet == nullptr || set->animationSet->valuesConstant == nullptr ||
        set->animationSet->clipEntries == nullptr || set->animationSet->clipEntries[0].bindings == nullptr)
        return false;
    AnimatorBindingFlags flags;
    flags.hasTransformHierarchy = m_HasTransformHierarchy;
    flags.allowConstantClipSamplingOptimization = false;
    m_SamplingBindings = AnimatorCurveBindings::BindCurves(*set, *root, constant, nullptr, flags, m_SamplingArena);
    if (m_SamplingBindings == nullptr || m_SamplingBindings->defaultValues == nullptr)
        return false;

    // The clip's curves at its own time (wrapped by its loop setting).
    const Clip& curves = *muscle->m_Clip;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    float inCycle = 0.0f, cycle = 0.0f;
    const float normalized = length != 0.0f ? time / length : 0.0f;
    const float clipTime = ComputeClipTime(normalized, muscle->m_StartTime, muscle->m_StopTime, muscle->m_CycleOffset,
                                           muscle->m_LoopTime, 1.0f, inCycle, cycle, normalized < 0.0f);
    ClipMemory* memory = CreateClipMemory(curves, m_SamplingArena);
    ClipOutput* output = CreateClipOutput(curves, m_SamplingArena);
    const ValueArrayConstant& values = *set->animationSet->valuesConstant;
    ValueArray* sampled = CreateValueArray(values, m_SamplingArena);
    ValueArrayMask* mask = CreateValueArrayMask(values, m_SamplingArena);
    if (memory == nullptr || output == nullptr || sampled == nullptr || mask == nullptr)
        return false;
    SampleClipCurves(curves, clipTime, *memory, *output);
    const AnimationSetClip& entry = set->animationSet->clipEntries[0];
    ValuesFromClip(*m_SamplingBindings->defaultValues, *muscle, *output, *entry.bindings, entry.intTableStride,
                   *sampled, *mask, false);

    // Everything the clip binds, the root's own curves included, then the
    // other components' properties; one notification from the root.
    WriteTransformBindings(*m_SamplingBindings, *sampled, nullptr);
    ApplyGenericBindings(*m_SamplingBindings, *sampled);
    ApplyObjectBindings(*m_SamplingBindings, *sampled);
    root->SendPendingTransformChanged(m_UpdateMode == kUpdateAnimatePhysics ? 0x20 : 0);
    return true;
}
