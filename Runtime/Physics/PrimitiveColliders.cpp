/*
 * Turns box, sphere and capsule fields plus the Transform's lossy scale into kit geometry, and
 * keeps the live shape in step with them. The free functions hold the sizing rules, and a
 * collider's BuildGeometry applies them for both Create, which makes a new shape, and
 * RefreshGeometry, which alters the existing one. Size setters go through SetSizeField, while
 * centre and direction changes go through TransformChanged, the same path that moved or rescaled
 * Transforms take. Without a shape the setters just store their value, which the next Create
 * reads.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
// Floor for a box half extent, so a flat or zero-sized box still has some thickness for the kit.
constexpr float kFloatEpsilon = 1.1920929e-07f;
constexpr float kMinPrimitiveSize = 1e-05f;
// Quaternions take the half angle, so this yields the quarter turns of CapsuleAxisRotation.
constexpr float kQuarterPi = 0.785398185f;
constexpr const char* kNegativeScaleMessage =
    "BoxColliders does not support negative scale or size.\nThe effective box size has been forced positive and "
    "is likely to give unexpected collision geometry.\nIf you absolutely need to use negative scaling you can use "
    "the convex MeshCollider.";

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}
} // namespace

// Per axis the result is |scale * size| / 2. Size 2 under scale -3 gives -3, so `negative` is set
// and the extent becomes 3; size 0 gives the epsilon floor and leaves `negative` false.
PxVec3 BoxHalfExtents(const Vector3f& size, const Vector3f& scale, bool& negative)
{
    negative = false;
    PxVec3 extents;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Indexing from x relies on x, y and z lying next to each other as three floats.
        float e = (&scale.x)[axis] * (&size.x)[axis];
        e = e * 0.5f;
        if (e < 0.0f || std::isnan(e))
            negative = true;
        e = std::fabs(e);
        // Written as "greater than" so that not-a-number, which fails the comparison, ends up as
        // the floor too.
        extents[axis] = e > kFloatEpsilon ? e : kFloatEpsilon;
    }
    return extents;
}

// A sphere cannot be stretched, so the largest absolute axis scale wins: radius 0.5 under scale
// (1, -4, 2) gives 2.
float SphereWorldRadius(float radius, const Vector3f& scale)
{
    const float largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    const float r = std::fabs(radius * largest);
    return r < kMinPrimitiveSize ? kMinPrimitiveSize : r;
}

// The height runs along the direction's axis and includes both caps, while the radius follows the
// larger scale of the other two axes. Radius 0.5, height 3, direction 1 and scale (2, 1, 1) give h
// = 3 and r = 1, so the cylinder is 3 - 2 = 1 long and its half height is 0.5.
PxCapsuleGeometry CapsuleGeometry(float radius, float height, int32_t direction, const Vector3f& scale)
{
    // Keeps the index within the three scale components.
    const int d = direction >= 0 && direction <= 2 ? direction : 1;
    float h = std::fabs((&scale.x)[d] * height);
    h = h < kMinPrimitiveSize ? kMinPrimitiveSize : h;
    const float m = std::max(std::fabs((&scale.x)[(d + 1) % 3]), std::fabs((&scale.x)[(d + 2) % 3]));
    float r = radius * m;
    float c = h - 2.0f * r;
    // A height of at most two radii leaves no cylinder; the floor then makes the capsule
    // practically a sphere.
    c = c < kMinPrimitiveSize ? kMinPrimitiveSize : c;
    r = r < kMinPrimitiveSize ? kMinPrimitiveSize : r;
    return PxCapsuleGeometry(r, c * 0.5f);
}

// The kit's capsule lies along X. A turn of -90 degrees about Z lays it along Y (direction 1), and
// +90 degrees about Y lays it along Z (direction 2); the ends are alike, so the sign does not
// matter.
Quaternionf CapsuleAxisRotation(int32_t direction)
{
    if (direction == 1)
        return Quaternionf(0.0f, 0.0f, std::sin(-kQuarterPi), std::cos(-kQuarterPi));
    if (direction == 2)
        return Quaternionf(0.0f, std::sin(kQuarterPi), 0.0f, std::cos(kQuarterPi));
    return Quaternionf::Identity();
}

Vector3f PrimitiveCollider::LossyScale() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

void PrimitiveCollider::Create(Rigidbody* ignore)
{
    // The old shape has to go first, as this call also serves to rebuild a collider that already
    // has one.
    Cleanup();
    const PxGeometryHolder geometry = BuildGeometry();
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX: CreateShapeAndActor(geometry.box(), ignore); break;
    case PxGeometryType::eSPHERE: CreateShapeAndActor(geometry.sphere(), ignore); break;
    case PxGeometryType::eCAPSULE: CreateShapeAndActor(geometry.capsule(), ignore); break;
    default: break;
    }
}

// Alters the existing shape in place, so it stays on its actor. The body's mass is not touched
// here; SetSizeField updates it afterwards.
void PrimitiveCollider::RefreshGeometry()
{
    PxShape* shape = GetShape();
    if (shape == nullptr)
        return;
    const PxGeometryHolder geometry = BuildGeometry();
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX: shape->setGeometry(geometry.box()); break;
    case PxGeometryType::eSPHERE: shape->setGeometry(geometry.sphere()); break;
    case PxGeometryType::eCAPSULE: shape->setGeometry(geometry.capsule()); break;
    default: break;
    }
}

Matrix4x4f PrimitiveCollider::GetGlobalPoseMatrix() const
{
    Matrix4x4f matrix;
    // TransformPoint already scales the centre, and the geometry has the scale built in, so the
    // matrix carries just position and rotation. The axis rotation is applied before the
    // Transform's.
    if (Transform* transform = GetTransformPtr())
        matrix.SetTR(transform->TransformPoint(m_Center), transform->GetRotation() * AxisRotation());
    return matrix;
}

void PrimitiveCollider::UpdateStaticActorPose()
{
    // This moves the whole actor rather than the shape, so the caller must know that the actor is
    // the collider's own static one.
    if (GetShape() != nullptr && GetShape()->getActor() != nullptr)
        GetShape()->getActor()->setGlobalPose(GlobalPose(), true);
}

// The body check comes first because ReCreate rebuilds the shape from the current fields and
// scale, which makes the steps after it needless.
void PrimitiveCollider::TransformChanged(int32_t changeMask)
{
    if (GetShape() == nullptr)
        return;
    if (changeMask & 0x40)
    {
        if (FindNewAttachedRigidbody(nullptr) != GetRigidbody())
        {
            ReCreate();
            return;
        }
    }
    if (changeMask & 0x8)
        ScaleChanged();
    ShapeFollowsTransform(changeMask);
}

void PrimitiveCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // Bits 0x40 and 0x8 are clear in this mask, so the body search and the scale step are skipped
    // and the change goes straight to ShapeFollowsTransform.
    if (GetShape() != nullptr)
        TransformChanged(int32_t(0x80000003u));
}

// The box.

ORVEX_IMPLEMENT_CLASS(BoxCollider, 65)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::Reset()
{
    Collider::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void BoxCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    // One component that is not finite resets the whole vector. Negative sizes are kept here;
    // BoxHalfExtents deals with them.
    if (!IsFinite(m_Size))
        m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    if (!IsFinite(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

PxGeometryHolder BoxCollider::BuildGeometry()
{
    bool negative = false;
    const PxVec3 extents = BoxHalfExtents(m_Size, LossyScale(), negative);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        // Forgetting first makes the warning go away once size and scale are positive again. It is
        // queued anew just when a shape exists, as during RefreshGeometry.
        manager->ForgetColliderMessage(*this, kNegativeScaleMessage);
        if (negative && GetShape() != nullptr)
            manager->QueueColliderMessage(*this, kNegativeScaleMessage, true);
    }
    return PxGeometryHolder(PxBoxGeometry(extents));
}

void BoxCollider::SetSize(const Vector3f& size)
{
    SetSizeField(m_Size, size);
}

void BoxCollider::Cleanup()
{
    // Messages queued by BuildGeometry refer to this collider, so they are dropped before the base
    // class cleans up.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetColliderMessage(*this, nullptr);
    Collider::Cleanup();
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    // Version 1 data holds half extents under another name; a stored 0.5 becomes a size of 1.
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
    {
        transfer.Transfer(m_Size, "m_Extents");
        m_Size = Vector3f(m_Size.x * 2.0f, m_Size.y * 2.0f, m_Size.z * 2.0f);
    }
    else
        transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

// The sphere.

ORVEX_IMPLEMENT_CLASS(SphereCollider, 135)
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

void SphereCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_Radius = FiniteOr(m_Radius, 0.5f);
    if (!IsFinite(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

PxGeometryHolder SphereCollider::BuildGeometry()
{
    return PxGeometryHolder(PxSphereGeometry(SphereWorldRadius(m_Radius, LossyScale())));
}

void SphereCollider::SetRadius(float radius)
{
    SetSizeField(m_Radius, radius);
}

AABB SphereCollider::GetBounds() const
{
    Transform* transform = GetTransformPtr();
    // Without a shape or Transform the base class answers. Otherwise the box comes from the
    // current Transform, so it reflects a move before the scene has stepped: radius 0.5 under
    // scale 2 gives extents of 1 around the world centre.
    if (GetShape() == nullptr || transform == nullptr)
        return Collider::GetBounds();
    const float r = SphereWorldRadius(m_Radius, transform->GetLossyScale());
    return AABB(transform->TransformPoint(m_Center), Vector3f(r, r, r));
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

// The capsule.

ORVEX_IMPLEMENT_CLASS(CapsuleCollider, 136)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Collider::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::CheckConsistency()
{
    Collider::CheckConsistency();
    m_Radius = FiniteOr(m_Radius, 0.5f);
    m_Height = FiniteOr(m_Height, 1.0f);
    // An unknown direction read from data falls back to the Y axis, the default that Reset uses as
    // well.
    if (m_Direction < 0 || m_Direction > 2)
        m_Direction = 1;
    if (!IsFinite(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

PxGeometryHolder CapsuleCollider::BuildGeometry()
{
    return PxGeometryHolder(CapsuleGeometry(m_Radius, m_Height, m_Direction, LossyScale()));
}

void CapsuleCollider::SetRadius(float radius)
{
    SetSizeField(m_Radius, radius);
}

void CapsuleCollider::SetHeight(float height)
{
    SetSizeField(m_Height, height);
}

void CapsuleCollider::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    m_Direction = direction;
    if (GetShape() != nullptr)
        TransformChanged(int32_t(0x80000000u));
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}
