/*
 * Poses a GameObject's hierarchy from a clip at a given time. An Animator that accepts the clip
 * does the work; otherwise the time is wrapped into the clip's range and the curves are written to
 * the Transforms their paths name. The setters used here send no notifications, so both routes end
 * by queueing the changes once on the root.
 */
#include "Runtime/Animation/ClipSampling.h"

#include <cmath>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
// Only the first and last key times are tested. A curve without keys fails before any key is read,
// and its target is then skipped.
template<class Curve>
bool HasFiniteRange(const Curve& curve)
{
    const int keys = curve.GetKeyCount();
    return keys != 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(keys - 1).time);
}

// The Transform a curve path names below the root; null when none.
template<class Entry>
Transform* Target(Transform& root, Entry& entry)
{
    if (!HasFiniteRange(entry.curve))
        return nullptr;
    return entry.path.empty() ? &root : root.Find(entry.path.c_str(), false);
}

Quaternionf UnitOrIdentity(const Quaternionf& q)
{
    // A quaternion of nearly zero length has no usable direction and would cause a division by
    // about zero. For (0, 0, 0, 2) the length is 2, and scaling by 0.5 gives (0, 0, 0, 1).
    const float length = std::sqrt(Dot(q, q));
    return length < 0.00001f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : q * (1.0f / length);
}
} // namespace

void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int32_t wrapMode)
{
    Transform* root = static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
    if (root == nullptr)
        return;
    // An Animator with a controller poses a non-legacy clip itself; else the
    // curves are evaluated here.
    if (Animator* animator = static_cast<Animator*>(gameObject.QueryComponentByType(Animator::GetTypeStatic()));
        animator != nullptr && animator->SampleClip(clip, time))
    {
        root->QueueChanges();
        return;
    }
    float start, stop;
    clip.GetRange(start, stop);
    const float t = WrapTime(time, start, stop, wrapMode);
    for (QuaternionCurve& entry : clip.m_RotationCurves)
        if (Transform* target = Target(*root, entry))
            target->SetLocalRotationWithoutNotification(UnitOrIdentity(entry.curve.Evaluate(t)));
    // Euler curves run after the quaternion curves, so they win when both target one Transform.
    // The factor turns degrees into radians: 90 becomes about 1.5708.
    for (Vector3Curve& entry : clip.m_EulerCurves)
        if (Transform* target = Target(*root, entry))
            target->SetLocalRotationWithoutNotification(
                EulerToQuaternion(entry.curve.Evaluate(t) * 0.017453292f, entry.curve.m_RotationOrder));
    for (Vector3Curve& entry : clip.m_PositionCurves)
        if (Transform* target = Target(*root, entry))
            target->SetLocalPositionWithoutNotification(entry.curve.Evaluate(t));
    for (Vector3Curve& entry : clip.m_ScaleCurves)
        if (Transform* target = Target(*root, entry))
            target->SetLocalScaleWithoutNotification(entry.curve.Evaluate(t));
    root->QueueChanges();
}
