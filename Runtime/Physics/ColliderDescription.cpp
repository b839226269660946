/*
 * Describes a collider as a simple world-space primitive, and separately gathers the colliders
 * below a game object. The description tries the mesh case first, then box, sphere and capsule;
 * any other object, or one without a Transform or mesh, gives false and leaves `out` as it was.
 * For the three primitives the size holds full world lengths, for a mesh the scale factors.
 */
#include "Runtime/Physics/ColliderDescription.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
// The rotation that turns the Y axis onto the capsule's axis.
Quaternionf CapsuleUpRotation(int32_t direction)
{
    // Values other than 0 and 2 count as the Y axis and need no turn.
    if (direction == 0)
        return QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
    if (direction == 2)
        return QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)));
    return Quaternionf::Identity();
}
} // namespace

bool DescribeColliderPrimitive(Object* object, ColliderPrimitiveDesc& out)
{
    if (object != nullptr && object->IsDerivedFrom(MeshCollider::GetTypeStatic()))
    {
        MeshCollider& collider = *static_cast<MeshCollider*>(object);
        Mesh* mesh = collider.GetSharedMesh().Resolve();
        GameObject* gameObject = collider.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
        if (mesh == nullptr || transform == nullptr)
            return false;
        const Matrix3x3f w = transform->GetWorldScale();
        // A fresh description clears whatever an earlier use of `out` left behind.
        out = ColliderPrimitiveDesc();
        out.collider = &collider;
        out.kind = kColliderPrimitiveMesh;
        out.position = transform->GetPosition();
        out.rotation = transform->GetRotation();
        // Only the diagonal of the world scale is kept; shear, which arises below rotated and
        // unevenly scaled parents, is dropped.
        out.size = Vector3f(w.Get(0, 0), w.Get(1, 1), w.Get(2, 2));
        out.mesh = mesh;
        return true;
    }
    const bool primitive = object != nullptr && (object->IsDerivedFrom(BoxCollider::GetTypeStatic()) ||
                                                 object->IsDerivedFrom(SphereCollider::GetTypeStatic()) ||
                                                 object->IsDerivedFrom(CapsuleCollider::GetTypeStatic()));
    if (!primitive)
        return false;
    PrimitiveCollider& collider = *static_cast<PrimitiveCollider*>(object);
    GameObject* gameObject = collider.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    if (transform == nullptr)
        return false;
    const Vector3f scale = transform->GetLossyScale();
    out = ColliderPrimitiveDesc();
    out.collider = &collider;
    // The centre is given in local space, so it passes through the whole Transform, scale
    // included.
    out.position = transform->TransformPoint(collider.GetCenter());
    out.rotation = transform->GetRotation();
    if (object->IsDerivedFrom(BoxCollider::GetTypeStatic()))
    {
        bool negative = false;
        const orvexpx::PxVec3 half = BoxHalfExtents(static_cast<BoxCollider&>(collider).GetSize(), scale, negative);
        out.kind = kColliderPrimitiveBox;
        out.size = Vector3f(half.x * 2.0f, half.y * 2.0f, half.z * 2.0f);
        return true;
    }
    if (object->IsDerivedFrom(SphereCollider::GetTypeStatic()))
    {
        // A sphere cannot stretch, so the largest absolute scale counts for all axes: radius 0.5
        // under scale (1, -3, 2) gives a diameter of 3.
        const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
        const float d = 2.0f * std::fabs(static_cast<SphereCollider&>(collider).GetRadius()) * largest;
        out.kind = kColliderPrimitiveSphere;
        out.size = Vector3f(d, d, d);
        return true;
    }
    const CapsuleCollider& capsule = static_cast<CapsuleCollider&>(collider);
    const orvexpx::PxCapsuleGeometry geometry =
        CapsuleGeometry(capsule.GetRadius(), capsule.GetHeight(), capsule.GetDirection(), scale);
    // PhysX's halfHeight covers only the part between the two caps, so the full length adds a
    // radius at each end: radius 0.5 and halfHeight 0.5 give the size (1, 2, 1).
    const float r = geometry.radius, c = geometry.halfHeight * 2.0f;
    out.kind = kColliderPrimitiveCapsule;
    out.size = Vector3f(2.0f * r, c + 2.0f * r, 2.0f * r);
    // Multiplied on the right, so the turn onto the capsule's axis happens in local space, before
    // the world rotation.
    out.rotation = out.rotation * CapsuleUpRotation(capsule.GetDirection());
    return true;
}

void GatherColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Component*>& out)
{
    out.clear();
    CollectComponentsInChildren(gameObject, includeInactive, Collider::GetTypeStatic(), out);
    if (includeDisabled)
        return;
    // Removes disabled colliders by moving the last entry into the gap, which does not keep the
    // order. The index stays put after a removal because the moved entry is still untested: {A, B,
    // C, D} with B disabled becomes {A, D, C}.
    for (size_t i = 0; i < out.size();)
    {
        if (out[i]->GetEnabled())
        {
            ++i;
            continue;
        }
        out[i] = out.back();
        out.pop_back();
    }
}
