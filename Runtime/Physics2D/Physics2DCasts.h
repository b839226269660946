#pragma once

// The 2D queries that sweep or measure shapes with the solver's time of
// impact, distance routine and temporary contacts: circle, box, capsule and
// collider casts (ShapeCastQuery2D), the distance between two colliders, and
// the particle collision query the particle module reaches through the
// module slot. Temporary contacts come from each query's own block
// allocator, so nothing of the world's state changes; their point count is
// cleared before they go, so no body is woken.
//
// Threading: main thread, outside the world's step.
// Ownership: query objects live on the caller's stack and free their
// candidates, shapes and allocator on every return; hit and record arrays
// belong to the caller.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

class Collider2D;

// One fixture child a cast may touch.
struct CastCandidate2D
{
    orvex::b2AABB aabb;
    orvex::b2Fixture* fixture = nullptr;
    int32_t childIndex = 0;
    int32_t proxyId = -1;
    float fraction = 0.0f;
    float distance = 0.0f;
    orvex::b2Transform castTransform;
    orvex::b2Transform bodyTransform;
};

class ShapeCastQuery2D : public orvex::b2ProxyQueryCallback
{
public:
    // `angle` in radians. With `ignoreOwnBody` and an ignored collider, the
    // colliders on that collider's body are skipped too.
    ShapeCastQuery2D(const Vector2f& origin, const Vector2f& end, float angle, const QueryFilter2D& filter,
                     Collider2D* ignoredCollider, bool ignoreOwnBody, RaycastHits2D& hits);
    ~ShapeCastQuery2D() override = default;
    // The hits by ascending fraction, one per collider.
    int32_t Run(bool forceStartInColliders);
    bool ReportProxy(orvex::b2FixtureProxy* proxy) override;

protected:
    // The shape to sweep, placed around its own origin; lives as long as the query.
    virtual orvex::b2Shape* CreateCastShape() = 0;

private:
    void Initialize();
    bool ComputeHit(const CastCandidate2D& candidate, RaycastHit2D& hit);

    Vector2f m_Origin;
    Vector2f m_End;
    float m_Angle;
    QueryFilter2D m_Filter;
    orvex::b2Shape* m_CastShape = nullptr;
    orvex::b2Fixture m_CastFixture;
    orvex::b2Transform m_StartTransform;
    orvex::b2AABB m_SweptAABB;
    orvex::b2TOIInput m_ImpactInput;
    orvex::b2BlockAllocator m_Allocator;
    RaycastHits2D& m_Hits;
    dynamic_array<CastCandidate2D> m_Candidates;
    Collider2D* m_IgnoredCollider;
    orvex::b2Body* m_IgnoredBody = nullptr;
    bool m_IgnoreOwnBody;
    bool m_Initialized = false;
};

class CircleCastQuery2D : public ShapeCastQuery2D
{
public:
    CircleCastQuery2D(float radius, const Vector2f& origin, const Vector2f& end, const QueryFilter2D& filter,
                      Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits);

protected:
    orvex::b2Shape* CreateCastShape() override { return &m_Circle; }

private:
    orvex::b2CircleShape m_Circle;
};

class BoxCastQuery2D : public ShapeCastQuery2D
{
public:
    BoxCastQuery2D(const Vector2f& size, const Vector2f& origin, const Vector2f& end, float angle,
                   const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits);

protected:
    orvex::b2Shape* CreateCastShape() override { return &m_Box; }

private:
    orvex::b2PolygonShape m_Box;
};

class CapsuleCastQuery2D : public ShapeCastQuery2D
{
public:
    CapsuleCastQuery2D(const Vector2f& size, int32_t direction, const Vector2f& origin, const Vector2f& end,
                       float angle, const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody,
                       RaycastHits2D& hits);

protected:
    orvex::b2Shape* CreateCastShape() override { return &m_Capsule; }

private:
    orvex::b2CapsuleShape m_Capsule;
};

// Sweeps a shape handed in by the caller (a collider's fixture shape in its
// body's frame; the cast's transform is the body's pose).
class ColliderCastQuery2D : public ShapeCastQuery2D
{
public:
    ColliderCastQuery2D(orvex::b2Shape& shape, const Vector2f& origin, const Vector2f& end, float angle,
                        const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits)
        : ShapeCastQuery2D(origin, end, angle, filter, ignored, ignoreOwnBody, hits), m_Shape(shape)
    {
    }

protected:
    orvex::b2Shape* CreateCastShape() override { return &m_Shape; }

private:
    orvex::b2Shape& m_Shape;
};

// Result of the collider distance: points on A and B, the normal from B
// toward A, the signed distance (negative when overlapping).
struct ColliderDistance2D
{
    Vector2f pointA{0.0f, 0.0f};
    Vector2f pointB{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    float distance = 0.0f;
    int32_t isValid = 0;
};

namespace Physics2D
{
int32_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                   const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHit2D* buffer,
                   int32_t capacity);
int32_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                      const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits);
int32_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHit2D* buffer,
                int32_t capacity);
int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                   const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits);
int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                    const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignored,
                    bool ignoreOwnBody, RaycastHit2D* buffer, int32_t capacity);
int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                       const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignored,
                       bool ignoreOwnBody, RaycastHits2D& hits);

// The collider's shapes swept from its body's pose along `direction`,
// ignoring itself (and with `ignoreOwnBody` its body's colliders); one hit a
// collider, sorted by fraction, appended to `hits`; the number appended.
int32_t CastCollider(Collider2D& collider, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                     bool ignoreOwnBody, RaycastHits2D& hits);

ColliderDistance2D Distance(const Collider2D& colliderA, const Collider2D& colliderB);

// Appends one record per particle that hits a collider; nothing when
// `maxCandidates` is not positive. It reads the world and writes nothing
// of it: the particle systems' update jobs call it on several threads at
// once, while nothing changes the world (the particle manager waits for
// those jobs before the frame goes on).
void CollideParticles(const ParticleBlock2D* blocks, int32_t blockCount, int32_t particleCount,
                      dynamic_array<ParticleCollision2D>& records, int32_t layerMask, int32_t maxCandidates);
} // namespace Physics2D
