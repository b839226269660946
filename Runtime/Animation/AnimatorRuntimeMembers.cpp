// The Animator's runtime members beside its graph: its reset, the clearing
// of its evaluation data, the root record's following of the game object's
// Transform and the culling flag of its playables.

#include <algorithm>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

void Animator::Reset()
{
    Super::Reset();
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

bool Animator::SetPlayablesCullingFlag()
{
    m_PlayablesAdvanceWhileCulled = m_Visible || m_CullingMode != kCullCompletely;
    return m_PlayablesAdvanceWhileCulled;
}

void Animator::ClearObject()
{
    // Objects a script destroys from the post-write step cannot tear the
    // Animator down under that step.
    if ((m_Status & kInPostWrite) != 0)
        return;
    Object::InvokeEvent(this, kObjectEventAnimatorCleared);
    TearDown();
    m_RootRecordIsCopy = false;
}

void Animator::OnTransformChanged(uint32_t changeFlags)
{
    if (!m_AvatarData.initialized)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    if (transform == nullptr)
        return;
    math::xform& root = m_AvatarData.memory->m_AvatarX;
    if ((changeFlags & (kTransformPositionChanged | kTransformRotationChanged)) != 0)
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        if ((changeFlags & kTransformPositionChanged) != 0)
            root.t = math::float3(position.x, position.y, position.z);
        if ((changeFlags & kTransformRotationChanged) != 0)
            root.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
    if ((changeFlags & kTransformScaleChanged) != 0)
    {
        const Vector3f scale = transform->GetLossyScale();
        root.s = math::float3(scale.x, scale.y, scale.z);
    }
}
