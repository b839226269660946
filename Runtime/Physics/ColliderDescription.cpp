#include "Runtime/Physics/ColliderDescription.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
// The rotation that turns the Y axis onto the capsule's axis.
Quaternionf CapsuleUpRotation(int32_t direction)
{
    if (direction == 0)
        return QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f)));
    if (direction == 2)
        return QuaternionFromMatrix3x3(FromToRotation(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)));
    return Quaternionf::Identity();
}
} // namespace

bool DescribeColliderPrimitive(Object* object, ColliderPrimitiveDesc& out)
{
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
        const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
        const float d = 2.0f * std::fabs(static_cast<SphereCollider&>(collider).GetRadius()) * largest;
        out.kind = kColliderPrimitiveSphere;
        out.size = Vector3f(d, d, d);
        return true;
    }
    const CapsuleCollider& capsule = static_cast<CapsuleCollider&>(collider);
    const orvexpx::PxCapsuleGeometry geometry =
        CapsuleGeometry(capsule.GetRadius(), capsule.GetHeight(), capsule.GetDirection(), scale);
    const float r = geometry.radius, c = geometry.halfHeight * 2.0f;
    out.kind = kColliderPrimitiveCapsule;
    out.size = Vector3f(2.0f * r, c + 2.0f * r, 2.0f * r);
    out.rotation = out.rotation * CapsuleUpRotation(capsule.GetDirection());
    return true;
}

namespace
{
// The point of a box of half extents `half` (centred at the origin) nearest
// to `p`, and whether `p` lies outside.
bool ClosestOnBox(const orvexpx::PxVec3& half, Vector3f& p)
{
    bool outside = false;
    for (int axis = 0; axis < 3; ++axis)
    {
        float& value = (&p.x)[axis];
        const float clamped = std::clamp(value, -half[axis], half[axis]);
        outside = outside || clamped != value;
        value = clamped;
    }
    return outside;
}

// A sphere of `radius` about `centre`.
bool ClosestOnSphere(const Vector3f& centre, float radius, Vector3f& p)
{
    const Vector3f offset = p - centre;
    const float distance = Magnitude(offset);
    if (!(distance > radius))
        return false;
    p = centre + offset * (radius / distance);
    return true;
}
} // namespace

Vector3f ClosestPointOnCollider(const Collider& collider, const Vector3f& position, const Quaternionf& rotation,
                                const Vector3f& point)
{
    orvexpx::PxShape* shape = collider.GetShape();
    const bool primitive = collider.IsDerivedFrom(BoxCollider::GetTypeStatic()) ||
                           collider.IsDerivedFrom(SphereCollider::GetTypeStatic()) ||
                           collider.IsDerivedFrom(CapsuleCollider::GetTypeStatic());
    if (shape == nullptr || !primitive)
        return point;
    const PrimitiveCollider& own = static_cast<const PrimitiveCollider&>(collider);
    const Vector3f centre = position + own.GetCenter();
    const bool isCapsule = collider.IsDerivedFrom(CapsuleCollider::GetTypeStatic());
    const Quaternionf turn =
        isCapsule ? rotation * CapsuleAxisRotation(static_cast<const CapsuleCollider&>(collider).GetDirection())
                  : rotation;
    // In the shape's frame: the kit's capsule lies along its local X.
    Vector3f local = RotateVectorByQuat(Conjugate(turn), point - centre);
    bool outside = false;
    orvexpx::PxBoxGeometry box;
    orvexpx::PxSphereGeometry sphere;
    orvexpx::PxCapsuleGeometry capsule;
    if (shape->getBoxGeometry(box))
        outside = ClosestOnBox(box.halfExtents, local);
    else if (shape->getSphereGeometry(sphere))
        outside = ClosestOnSphere(Vector3f(0.0f, 0.0f, 0.0f), sphere.radius, local);
    else if (shape->getCapsuleGeometry(capsule))
    {
        const float along = std::clamp(local.x, -capsule.halfHeight, capsule.halfHeight);
        outside = ClosestOnSphere(Vector3f(along, 0.0f, 0.0f), capsule.radius, local);
    }
    return outside ? centre + RotateVectorByQuat(turn, local) : point;
}

void GatherColliders(GameObject& gameObject, bool includeInactive, bool includeDisabled, dynamic_array<Collider*>& out)
{
    dynamic_array<Component*> found(kMemTempAlloc);
    CollectComponentsInChildren(gameObject, includeInactive, Collider::GetTypeStatic(), found);
    out.clear();
    for (Component* component : found)
        out.push_back(static_cast<Collider*>(component));
    if (includeDisabled)
        return;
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
