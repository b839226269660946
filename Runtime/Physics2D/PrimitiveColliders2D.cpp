/*
 * Turns a box, circle or capsule described in local space into solver shapes in the body's space.
 * The size and radius setters drop NaN and tiny changes, store a bounded value and ask for a
 * rebuild; GenerateShapes then reads the stored fields, places them with the collider-to-body
 * matrix and appends newly allocated shapes to the caller's array. It returns false without
 * touching the error state when the game object is inactive, and sets kCollider2DNoShapes when a
 * box or capsule is too small to use. Reading stored data ends in CheckConsistency, so loaded
 * values are bounded before a shape is built from them.
 */
#include "Runtime/Physics2D/PrimitiveColliders2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

using namespace orvex;

namespace
{
constexpr float kMaxRadius = 1000000.0f;
constexpr float kMinRadius = 0.0001f;
constexpr float kWeldTolerance = 0.0025f;

// The point enters at z 0 and the resulting z is dropped, so a collider tilted out of the plane is
// flattened onto it.
Vector2f TransformPoint2D(const Matrix4x4f& matrix, float x, float y)
{
    const Vector3f p = matrix.MultiplyPoint3(Vector3f(x, y, 0.0f));
    return Vector2f(p.x, p.y);
}

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

// A size that differs from the stored one by more than 1e-5 is stored with
// each component at least 0.0001; true when it was.
bool StoreSize(Vector2f& stored, const Vector2f& size)
{
    const float dx = size.x - stored.x;
    const float dy = size.y - stored.y;
    // NaN needs its own test: the distance comparison and both lower-bound comparisons would be
    // false for it, and it would be stored.
    if (std::isnan(size.x) || std::isnan(size.y) || dx * dx + dy * dy <= 1e-10f)
        return false;
    stored = Vector2f(size.x < 0.0001f ? 0.0001f : size.x, size.y < 0.0001f ? 0.0001f : size.y);
    return true;
}

// The offset read under its older name by data of version 1 or lower.
template<class TransferFunction>
void TransferOffsetOfOldData(TransferFunction& transfer, Vector2f& offset)
{
    if constexpr (TransferFunction::IsReading())
    {
        // Both callers declare their own version before this runs and have already read the base
        // class, so the value under the older name replaces the offset read there.
        if (transfer.IsOldVersion(1))
        {
            transfer.Transfer(offset, "m_Center");
            // One bad component clears both, so an offset of (NaN, 3) becomes (0, 0) and not (0,
            // 3).
            if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
                offset = Vector2f(0.0f, 0.0f);
        }
    }
}
} // namespace

ORVEX_IMPLEMENT_CLASS(BoxCollider2D, 61, .initCallback = InitializeBoxCollider2DTiling)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
ORVEX_IMPLEMENT_CLASS(CircleCollider2D, 58)
IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)
ORVEX_IMPLEMENT_CLASS(CapsuleCollider2D, 70)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider2D)

// --- Box ---

BoxCollider2D::BoxCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    // The tiling state lives in a second base class, so it needs a reset of its own.
    ResetAutoTiling();
    m_Size = Vector2f(1.0f, 1.0f);
    m_EdgeRadius = 0.0f;
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = ClampSize(m_Size);
    // Infinity is caught before the clamp, so a stored infinite radius means no rounding and not
    // the largest radius.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? ClampPhysics2DValue(m_EdgeRadius, 0.0f, kMaxRadius, 0.0f) : 0.0f;
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // A new size can turn a rejected outline into an accepted one, so this asks for a rebuild even
    // when the collider has no shapes now.
    if (StoreSize(m_Size, size))
        RecreateShapes(nullptr);
}

void BoxCollider2D::SetEdgeRadius(float radius)
{
    // A NaN would fail the comparison and slip through, so it is refused first; changes of up to
    // 1e-6 are not worth a rebuild.
    if (std::isnan(radius) || std::fabs(radius - m_EdgeRadius) <= 1e-6f)
        return;
    m_EdgeRadius = ClampPhysics2DValue(radius, 0.0f, kMaxRadius, m_EdgeRadius);
    // The edge radius plays no part in whether the corners are accepted, so a collider without
    // shapes only stores it for the next build.
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

void BoxCollider2D::GetOutline(Polygon2D& outline) const
{
    // A size of (2, 1) with offset (3, 0) gives (2, -0.5), (4, -0.5), (4, 0.5), (2, 0.5). The
    // points stay in local space; scale and rotation come in later with the matrix.
    const float hx = m_Size.x * 0.5f;
    const float hy = m_Size.y * 0.5f;
    const Vector2f corners[4] = {
        Vector2f(m_Offset.x - hx, m_Offset.y - hy),
        Vector2f(m_Offset.x + hx, m_Offset.y - hy),
        Vector2f(m_Offset.x + hx, m_Offset.y + hy),
        Vector2f(m_Offset.x - hx, m_Offset.y + hy),
    };
    outline.SetPoints(corners, 4);
}

bool BoxCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    Polygon2D outline;
    GetOutline(outline);
    // The matrix is applied to the corners only, so the edge radius does not grow with the
    // transform's scale.
    const float radius = m_EdgeRadius + b2GetSolverSettings().polygonRadius;
    // The tiled path takes the untransformed outline, because the decomposition is handed the
    // matrix itself; transforming here as well would apply it twice.
    if (UsesTiling())
        return GenerateTiledShapes(shapes, outline, colliderToBody, radius);
    const Polygon2D::TPath& path = outline.GetPath(0);
    Vector2f corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = TransformPoint2D(colliderToBody, path[i].x, path[i].y);
    // The transformed corners are tested and not the stored size, since scale can flatten a valid
    // box: a size of (1, 1) under an x scale of 0.001 has corners 0.001 apart, under the tolerance
    // of 0.0025. Testing before the allocation leaves nothing to free on rejection.
    if (!IsAcceptablePolygon(corners, 4, kWeldTolerance))
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i] = b2Vec2(corners[i].x, corners[i].y);
    b2PolygonShape* polygon = ORVEX_NEW(b2PolygonShape, kMemPhysics2D);
    polygon->Set(points, 4);
    polygon->m_radius = radius;
    // The local pointer ends here, so the caller's array is what keeps track of the shape.
    shapes.push_back(polygon);
    return true;
}

bool BoxCollider2D::GenerateTiledShapes(dynamic_array<b2Shape*>& shapes, const Polygon2D& outline,
                                        const Matrix4x4f& colliderToBody, float radius)
{
    Polygon2D::TPaths tiled;
    if (!GenerateTiledOutline(outline, tiled))
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    // The array may already hold shapes, so only those appended from this index on receive this
    // collider's radius.
    const size_t first = shapes.size();
    // The decomposition works on a copy of the error state, which is written back whether or not
    // it succeeded.
    int32_t errorState = GetErrorState();
    const bool made =
        DecomposePolygonToShapes(shapes, tiled, colliderToBody, Vector2f(0.0f, 0.0f), kWeldTolerance, errorState);
    SetErrorState(errorState);
    // This also runs when the decomposition reports failure, so pieces added before it gave up
    // carry the radius too.
    for (size_t i = first; i < shapes.size(); ++i)
        shapes[i]->m_radius = radius;
    return made;
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOffsetOfOldData(transfer, m_Offset);
    TransferAutoTiling(transfer);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
    // The qualified call bypasses virtual dispatch, so only this class's level and its base are
    // checked at this point.
    if constexpr (TransferFunction::IsReading())
        BoxCollider2D::CheckConsistency();
}

// --- Circle ---

CircleCollider2D::CircleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Radius = ClampPhysics2DValue(m_Radius, kMinRadius, kMaxRadius, 0.5f);
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::isnan(radius) || std::fabs(radius - m_Radius) <= 1e-6f)
        return;
    m_Radius = ClampPhysics2DValue(radius, kMinRadius, kMaxRadius, m_Radius);
    // Without shapes the radius is only stored; the next GenerateShapes picks it up.
    if (!GetShapes().empty())
        RecreateShapes(nullptr);
}

bool CircleCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    // The centre follows the whole matrix, while the radius below uses only the scale, as a circle
    // has no rotation to apply.
    const Vector2f centre = TransformPoint2D(colliderToBody, m_Offset.x, m_Offset.y);
    const Vector3f scale = TransformOfComponent(*this)->GetLossyScale();
    // The absolute values keep a mirrored scale from giving a negative radius: 0.5 under a scale
    // of (2, -3) becomes 1.5. The product is clamped again because scale can carry a valid radius
    // out of range; a scale of 0 gives 0.0001, so an active circle yields a shape.
    const float radius = ClampPhysics2DValue(m_Radius * std::fmax(std::fabs(scale.x), std::fabs(scale.y)), kMinRadius,
                                             kMaxRadius, kMinRadius);
    b2CircleShape* circle = ORVEX_NEW(b2CircleShape, kMemPhysics2D);
    circle->m_p = b2Vec2(centre.x, centre.y);
    circle->m_radius = radius;
    shapes.push_back(circle);
    return true;
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(2);
    TransferOffsetOfOldData(transfer, m_Offset);
    transfer.Transfer(m_Radius, "m_Radius");
    if constexpr (TransferFunction::IsReading())
        CircleCollider2D::CheckConsistency();
}

// --- Capsule ---

CapsuleCollider2D::CapsuleCollider2D(MemoryLabel label, ObjectCreationMode mode) : Collider2D(label, mode) {}

void CapsuleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(0.5f, 1.0f);
    m_Direction = 0;
}

void CapsuleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    m_Size = ClampSize(m_Size);
    // An unknown stored direction is read as vertical.
    if (m_Direction != 0 && m_Direction != 1)
        m_Direction = 0;
}

void CapsuleCollider2D::SetSize(const Vector2f& size)
{
    if (StoreSize(m_Size, size))
        RecreateShapes(nullptr);
}

void CapsuleCollider2D::SetDirection(int32_t direction)
{
    if (direction == m_Direction)
        return;
    // Anything but 1 counts as vertical, the rule CheckConsistency applies to stored data.
    m_Direction = direction == 1 ? 1 : 0;
    RecreateShapes(nullptr);
}

bool CapsuleCollider2D::GenerateShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& colliderToBody)
{
    if (!IsGameObjectActive(*this))
        return false;
    const Vector2f& o = m_Offset;
    // The midpoints of the four sides are transformed and the extents measured between them, so w
    // and h already include the scale: a size of (0.5, 1) under a uniform scale of 2 gives w 1 and
    // h 2.
    const Vector2f left = TransformPoint2D(colliderToBody, o.x - m_Size.x * 0.5f, o.y);
    const Vector2f right = TransformPoint2D(colliderToBody, o.x + m_Size.x * 0.5f, o.y);
    const Vector2f bottom = TransformPoint2D(colliderToBody, o.x, o.y - m_Size.y * 0.5f);
    const Vector2f top = TransformPoint2D(colliderToBody, o.x, o.y + m_Size.y * 0.5f);
    b2Vec2 across(right.x - left.x, right.y - left.y);
    b2Vec2 along(top.x - bottom.x, top.y - bottom.y);
    float w = std::sqrt(across.x * across.x + across.y * across.y);
    float h = std::sqrt(along.x * along.x + along.y * along.y);
    // The direction is normalised only when its length is usable, which avoids a division by zero
    // for a side that scale has collapsed.
    if (w < 1.1920929e-7f)
        w = 0.0f;
    else
        across = b2Vec2(across.x / w, across.y / w);
    if (h < 1.1920929e-7f)
        h = 0.0f;
    else
        along = b2Vec2(along.x / h, along.y / h);

    const bool vertical = m_Direction == 0;
    const float radius = (vertical ? w : h) * 0.5f;
    // The bound is 0.0025 squared, so a capsule less than 0.005 thick across its direction makes
    // no shape.
    if (radius * radius < 6.25e-6f)
    {
        SetErrorState(kCollider2DNoShapes);
        return false;
    }
    b2Vec2 p1, p2;
    if (vertical)
    {
        // The end centres move inwards by the radius, so the round caps finish at the outline:
        // with w 1 and h 2, ends at -1 and 1 give centres at -0.5 and 0.5. When the height does
        // not exceed the width, that would make the centres meet or cross. The inset then leaves
        // them 0.0001 apart: w 1 and h 0.6 give an inset of 0.29995 and almost a circle of
        // diameter 1, taller than the stated height.
        const float inset = (h > w ? w : h - 0.0001f) * 0.5f;
        p1 = b2Vec2(bottom.x + along.x * inset, bottom.y + along.y * inset);
        p2 = b2Vec2(top.x - along.x * inset, top.y - along.y * inset);
    }
    else
    {
        // The same rule with the axes exchanged: the radius is half of h and the centres lie on
        // the line from left to right.
        const float inset = (w > h ? h : w - 0.0001f) * 0.5f;
        p1 = b2Vec2(left.x + across.x * inset, left.y + across.y * inset);
        p2 = b2Vec2(right.x - across.x * inset, right.y - across.y * inset);
    }
    // Nothing is allocated until the size test has passed, so the early returns have no shape to
    // release.
    b2CapsuleShape* capsule = ORVEX_NEW(b2CapsuleShape, kMemPhysics2D);
    capsule->Set(radius, p1, p2);
    shapes.push_back(capsule);
    return true;
}

template<class TransferFunction>
void CapsuleCollider2D::Transfer(TransferFunction& transfer)
{
    Collider2D::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Direction, "m_Direction");
    if constexpr (TransferFunction::IsReading())
        CapsuleCollider2D::CheckConsistency();
}
