// The queries a collider answers about itself for scripts: its bounds, the
// touching tests, and the ray and shape casts that start from it.

#include <algorithm>

#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DCasts.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace orvex;

void Collider2D::GetBounds(Vector3f& center, Vector3f& extent) const
{
    const Transform* transform = TransformOfComponent(*this);
    // Read up front because its z is used in both outcomes, and the whole position is the answer
    // when there are no fixtures.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    center = position;
    extent = Vector3f(0.0f, 0.0f, 0.0f);
    bool any = false;
    b2AABB bounds;
    for (const b2Fixture* fixture : GetShapes())
    {
        // One shape can have several children, as a chain has one for each of its edges, so every
        // child's box has to join the union.
        for (int32_t child = 0; child < fixture->shape->GetChildCount(); ++child)
        {
            b2AABB box;
            fixture->shape->ComputeAABB(&box, fixture->body->xf, child, true);
            // The first box seeds the union, since `bounds` holds nothing meaningful before it.
            // Boxes (0, 0)-(1, 1) and (3, 0)-(4, 2) end as centre (2, 1) and extent (2, 1).
            if (!any)
                bounds = box;
            bounds.lowerBound = b2Min(bounds.lowerBound, box.lowerBound);
            bounds.upperBound = b2Max(bounds.upperBound, box.upperBound);
            any = true;
        }
    }
    if (!any)
        return;
    const b2Vec2 middle = bounds.GetCenter();
    const b2Vec2 half = bounds.GetExtents();
    center = Vector3f(middle.x, middle.y, position.z);
    extent = Vector3f(half.x, half.y, 0.0f);
}

bool Collider2D::IsTouching(const Collider2D* collider) const
{
    return collider != nullptr && collider != this && Physics2D::IsTouching(this, collider);
}

bool Collider2D::IsTouching(const Collider2D* collider, const QueryFilter2D& filter) const
{
    return collider != nullptr && collider != this && Physics2D::IsTouching(this, collider, filter);
}

bool Collider2D::IsTouching(const QueryFilter2D& filter) const
{
    return Physics2D::IsTouching(this, filter);
}

bool Collider2D::IsTouchingLayers(int32_t layerMask) const
{
    return Physics2D::IsTouchingLayers(this, layerMask);
}

int32_t Collider2D::Raycast(const Vector2f& direction, float distance, const QueryFilter2D& filter,
                            RaycastHit2D* buffer, int32_t capacity) const
{
    if (buffer == nullptr || capacity <= 0)
        return 0;
    const Transform* transform = TransformOfComponent(*this);
    const Vector3f offset(GetOffset().x, GetOffset().y, 0.0f);
    // The offset goes through the full transform, so scale and rotation count: offset (1, 0) on an
    // unrotated object at (5, 0) with scale 2 starts the ray at (7, 0). Without a transform the
    // offset itself is taken as the world point.
    const Vector3f start = transform != nullptr ? transform->TransformPoint(offset) : offset;
    return Physics2D::Raycast(Vector2f(start.x, start.y), direction, distance, filter, const_cast<Collider2D*>(this),
                              true, buffer, capacity);
}

int32_t Collider2D::Cast(const Vector2f& direction, float distance, const QueryFilter2D& filter, bool ignoreSiblings,
                         RaycastHit2D* buffer, int32_t capacity) const
{
    // A collider without fixtures has nothing to sweep and reports no hits.
    if (buffer == nullptr || capacity <= 0 || GetShapes().empty())
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    Physics2D::CastCollider(*const_cast<Collider2D*>(this), direction, distance, filter, ignoreSiblings, hits);
    // All hits are gathered first and the front of the list is kept: 7 hits with a capacity of 4
    // return the first 4. Which ones survive therefore depends on the order CastCollider leaves
    // them in. Entries of `buffer` past the returned count are not written.
    const int32_t count = std::min<int32_t>(capacity, int32_t(hits.size()));
    std::copy(hits.begin(), hits.begin() + count, buffer);
    return count;
}
