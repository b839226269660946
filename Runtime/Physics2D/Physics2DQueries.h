#pragma once

// The 2D world's queries: the query filter every query copies and
// normalises, the hit record and its one-hit-per-collider array, the two
// orderings of results, rays and lines (with the start-in-colliders rule),
// 3D rays through the 2D colliders laid out in depth, and the point, circle,
// box, area, capsule and collider overlaps. Degenerate arguments (non-finite
// points, directions, distances or sizes, empty capacities) give no result;
// nothing here reports an error.
//
// Threading: main thread, outside the world's step; the queries read the
// solver world without locks and keep no state between calls.
// Ownership: the query objects live on the caller's stack; result arrays
// belong to the caller, every temporary array and shape is freed on return.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

class Collider2D;
class Rigidbody2D;

struct QueryFilter2D
{
    bool acceptTriggers = true;
    bool filterByLayer = false;
    bool filterByDepth = false;
    bool filterByNormalAngle = false;
    int32_t layerMask = -1;
    float depthMin = 0.0f;
    float depthMax = 0.0f;
    float normalAngleMin = 0.0f;
    float normalAngleMax = 0.0f;

    // Triggers allowed (the settings still decide), nothing else filtered.
    static QueryFilter2D NoFilter() { return QueryFilter2D(); }

    // Infinite bounds made finite, angles wrapped into [0, 360), each pair
    // ordered; whatever the flags say.
    void Normalize();
    bool RejectsDepth(const Collider2D& collider) const;
    bool RejectsNormal(const Vector2f& normal) const;
    bool RejectsLayer(const Collider2D& collider) const;
    // A sensor needs both acceptTriggers and the settings' queries-hit-triggers.
    bool RejectsTrigger(const orvex::b2Fixture& fixture) const;
};
static_assert(sizeof(QueryFilter2D) == 24, "the filter is a 24-byte record");

// x - 360 floor(x / 360), the quotient in single precision.
float WrapAngleDegrees2D(float degrees);

struct RaycastHit2D
{
    Vector2f centroid{0.0f, 0.0f};
    Vector2f point{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    float distance = 0.0f;
    float fraction = 0.0f;
    Collider2D* collider = nullptr;
};

using RaycastHits2D = dynamic_array<RaycastHit2D>;
using Colliders2D = dynamic_array<Collider2D*>;

struct HitArray2D
{
    // Appends `hit` and returns the stored element.
    static RaycastHit2D& Append(RaycastHits2D& hits, const RaycastHit2D& hit);
    // The stored hit of `collider`, null when there is none.
    static RaycastHit2D* Find(RaycastHits2D& hits, const Collider2D* collider);
};

// Ascending fraction; ascending transform z. Introspective sorts: ranges of
// at most 32 are insertion-sorted, so ties keep their order there.
void SortHitsByFraction(RaycastHit2D* first, RaycastHit2D* last);
void SortCollidersByDepth(Collider2D** first, Collider2D** last);

// The world z of the collider's game object (0 when detached).
float ColliderDepth2D(const Collider2D& collider);

class RaycastQuery2D : public orvex::b2RayCastCallback
{
public:
    RaycastQuery2D(const QueryFilter2D& filter, Collider2D* ignoredCollider, const Vector2f& start, const Vector2f& end,
                   RaycastHits2D& hits);
    // The hits, sorted; start-in-colliders hits first when `forceStartInColliders`
    // or the settings ask for them.
    int32_t Run(bool forceStartInColliders);
    float ReportFixture(orvex::b2Fixture* fixture, const orvex::b2Vec2& point, const orvex::b2Vec2& normal,
                        float fraction) override;

private:
    QueryFilter2D m_Filter;
    Collider2D* m_IgnoredCollider;
    Vector2f m_Start;
    Vector2f m_End;
    RaycastHits2D& m_Hits;
};

class OverlapQuery2D : public orvex::b2QueryCallback
{
public:
    OverlapQuery2D(const QueryFilter2D& filter, Collider2D* ignoredCollider, orvex::b2Body* ignoredBody,
                   Colliders2D& results);
    // Gathers, then sorts by depth; the size of the list.
    int32_t Run();
    bool ReportFixture(orvex::b2Fixture* fixture) override;

protected:
    virtual void ComputeQueryAABB(orvex::b2AABB& aabb) = 0;
    virtual bool TestFixture(const orvex::b2Fixture& fixture) = 0;
    // Whether `shape` at `xf` overlaps any child of the fixture's shape.
    static bool ShapeOverlapsFixture(const orvex::b2Shape& shape, const orvex::b2Transform& xf,
                                     const orvex::b2Fixture& fixture);

    QueryFilter2D m_Filter;
    Collider2D* m_IgnoredCollider;
    orvex::b2Body* m_IgnoredBody;
    Colliders2D& m_Results;
};

class OverlapPointQuery2D : public OverlapQuery2D
{
public:
    OverlapPointQuery2D(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results)
        : OverlapQuery2D(filter, ignored, nullptr, results), m_Point(point)
    {
    }

protected:
    void ComputeQueryAABB(orvex::b2AABB& aabb) override;
    bool TestFixture(const orvex::b2Fixture& fixture) override;

    Vector2f m_Point;
};

class OverlapCircleQuery2D : public OverlapPointQuery2D
{
public:
    OverlapCircleQuery2D(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignored,
                         Colliders2D& results);

protected:
    void ComputeQueryAABB(orvex::b2AABB& aabb) override;
    bool TestFixture(const orvex::b2Fixture& fixture) override;

private:
    orvex::b2CircleShape m_Circle;
    bool m_PointMode;
};

class OverlapBoxQuery2D : public OverlapQuery2D
{
public:
    OverlapBoxQuery2D(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                      Collider2D* ignored, Colliders2D& results);

protected:
    void ComputeQueryAABB(orvex::b2AABB& aabb) override;
    bool TestFixture(const orvex::b2Fixture& fixture) override;

private:
    orvex::b2PolygonShape m_Box;
};

class OverlapCapsuleQuery2D : public OverlapQuery2D
{
public:
    OverlapCapsuleQuery2D(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                          const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results);

protected:
    void ComputeQueryAABB(orvex::b2AABB& aabb) override;
    bool TestFixture(const orvex::b2Fixture& fixture) override;

private:
    orvex::b2CapsuleShape m_Capsule;
};

class OverlapColliderQuery2D : public OverlapQuery2D
{
public:
    OverlapColliderQuery2D(Collider2D& collider, orvex::b2Body* ignoredBody, const QueryFilter2D& filter,
                           Colliders2D& results);

protected:
    void ComputeQueryAABB(orvex::b2AABB& aabb) override;
    bool TestFixture(const orvex::b2Fixture& fixture) override;

private:
    Collider2D& m_Collider;
};

// The capsule of a query: width and height at least 0.0001; direction 0
// stands along the local y axis, any other along the local x axis; turned
// by `angle` (radians) about `centre`.
void SetQueryCapsule2D(orvex::b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int32_t direction,
                       float angle);

namespace Physics2D
{
int32_t Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                Collider2D* ignored, bool forceStartInColliders, RaycastHit2D* buffer, int32_t capacity);
int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                   Collider2D* ignored, bool forceStartInColliders, RaycastHits2D& hits);
int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignored,
                 bool forceStartInColliders, RaycastHit2D* buffer, int32_t capacity);
int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignored,
                    bool forceStartInColliders, RaycastHits2D& hits);
// A 3D ray through the colliders at their depths, in the order the ray
// meets their planes; fraction and distance are both the ray's parameter
// over the distance.
int32_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                              Collider2D* ignored, RaycastHits2D& hits);
int32_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                           Collider2D* ignored, RaycastHit2D* buffer, int32_t capacity);

// The list forms append to `results` and return its size; the single forms
// answer the first collider by depth or null. Angles in degrees.
int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results);
Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignored);
int32_t OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignored,
                         Colliders2D& results);
Collider2D* OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignored);
int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                      Collider2D* ignored, Colliders2D& results);
Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                       Collider2D* ignored);
// The box between two corners, angle 0.
int32_t OverlapAreaAll(const Vector2f& a, const Vector2f& b, const QueryFilter2D& filter, Collider2D* ignored,
                       Colliders2D& results);
Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, const QueryFilter2D& filter, Collider2D* ignored);
int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                          const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results);
Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                           const QueryFilter2D& filter, Collider2D* ignored);
// The colliders overlapping `collider`'s shapes, except itself and, with a
// body, that body's colliders; appended to `results` without duplicates.
int32_t OverlapCollider(Collider2D& collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter,
                        Colliders2D& results);
} // namespace Physics2D
