/*
 * Sweeps shapes through the 2D physics world, measures the gap between two colliders and collides
 * moving particles. A cast and a particle query follow the same path: the world reports fixture
 * children whose boxes meet the swept box, ReportProxy filters them into a candidate list, the
 * time of impact finds how far the shape gets, and a temporary contact at that pose gives point
 * and normal. The functions in Physics2D check their arguments, build a query object on the stack
 * and call its Run once. Distance has no box search and compares the children of both colliders
 * pair by pair.
 */
#include "Runtime/Physics2D/Physics2DCasts.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuerySupport.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Collision.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace orvex;
using namespace physics2dquery;

namespace
{
// Pi / 180. The public casts take degrees while the query classes take radians, so an angle of 90
// reaches them as about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// Length used in place of an infinite distance, since the sweep needs a finite end point.
// Fractions of such a cast are multiplied by this value afterwards, which turns them into world
// units.
constexpr float kInfiniteCastLength = 100000.0f;
// A cast's radius or size must be strictly greater than this, otherwise the cast reports no hits.
constexpr float kMinimumCastSize = 0.0001f;
// Lengths below this are not divided by when a normal is computed.
constexpr float kEpsilon = 1.1920929e-7f;

// The result can be null, so callers test it and choose their own fallback.
const Physics2DSettings* Settings()
{
    return GetPhysics2DSettingsPtr();
}

// A body's pose at rest, as a sweep.
b2Sweep RestingSweep(const b2Body& body)
{
    // The body's own sweep can still hold the start pose of its last step. Making start and end
    // equal keeps the target still, so the time of impact measures the motion of the cast shape
    // alone.
    b2Sweep sweep = body.sweep;
    sweep.c0 = sweep.c;
    sweep.a0 = sweep.a;
    sweep.alpha0 = 0.0f;
    return sweep;
}

// Straight motion from `from` at t = 0 to `to` at t = 1 without rotation. The local centre is
// zero, so the swept points are positions of the shape's origin and not of a centre of mass.
b2Sweep LinearSweep(const b2Vec2& from, const b2Vec2& to, float angle)
{
    b2Sweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0 = from;
    sweep.c = to;
    sweep.a0 = sweep.a = angle;
    sweep.alpha0 = 0.0f;
    return sweep;
}

// Copy of the contact data that outlives the contact. Only the first `pointCount` entries of
// `points` and `separations` are filled, and `normal` is set only when there is at least one
// point. A negative separation means penetration.
struct TemporaryManifold2D
{
    b2Vec2 normal;
    b2Vec2 points[2];
    float separations[2] = {0.0f, 0.0f};
    int32_t pointCount = 0;
};

// A temporary contact between the two fixture children at their
// transforms, evaluated and released; the normal points from `from` toward
// `to`. False without a contact type or without points.
bool EvaluateTemporaryContact(b2Fixture& from, int32_t fromChild, const b2Transform& fromXf, b2Fixture& to,
                              int32_t toChild, const b2Transform& toXf, b2BlockAllocator& allocator,
                              TemporaryManifold2D& out)
{
    // The transforms are passed separately because the fixtures made for a cast or a particle are
    // given a shape but no body here.
    b2Contact* contact = b2Contact::Create(&from, fromChild, &to, toChild, &allocator);
    if (contact == nullptr)
        return false;
    // Create may store the fixtures in swapped order, depending on their shape types. The
    // transforms have to follow the contact's own A and B, and the normal is flipped back below so
    // that callers can rely on the from-to direction.
    const bool fromIsA = contact->fixtureA == &from;
    const b2Transform& xfA = fromIsA ? fromXf : toXf;
    const b2Transform& xfB = fromIsA ? toXf : fromXf;
    contact->Evaluate(&contact->manifold, xfA, xfB);
    // Saved before the contact's own count is cleared, because the return value depends on it.
    out.pointCount = contact->manifold.pointCount;
    if (out.pointCount > 0)
    {
        b2WorldManifold world;
        world.Initialize(&contact->manifold, xfA, contact->radiusA, xfB, contact->radiusB);
        out.normal = fromIsA ? world.normal : -world.normal;
        for (int32_t i = 0; i < out.pointCount; ++i)
        {
            out.points[i] = world.points[i];
            out.separations[i] = world.separations[i];
        }
    }
    // No points: the destruction wakes no body.
    contact->manifold.pointCount = 0;
    // Has to be the allocator that Create used, as the contact's memory came from it.
    b2Contact::Destroy(contact, &allocator);
    return out.pointCount > 0;
}

// The end of a cast; false for arguments that give no result.
bool CastEnd(const Vector2f& origin, const Vector2f& direction, float distance, Vector2f& end)
{
    // The comparison of `distance` with itself is true only for NaN. Infinity passes here and is
    // replaced below.
    if (!IsFinite(origin) || !IsFinite(direction) || distance != distance)
        return false;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A zero direction gives a zero unit vector, so the cast stays at its origin and still tests
    // what is there. Otherwise the direction's length has no influence: origin (1, 2), direction
    // (3, 4) and distance 10 give the unit (0.6, 0.8) and the end (7, 10).
    const Vector2f unit = length > 0.0f ? direction * (1.0f / length) : Vector2f(0.0f, 0.0f);
    end = origin + unit * (distance == INFINITY ? kInfiniteCastLength : distance);
    // Catches overflow and a distance of negative infinity, neither of which gives a usable end.
    return IsFinite(end);
}

// Runs `query` into `hits` (appended) with the infinite-distance rescale.
int32_t RunCast(ShapeCastQuery2D& query, float distance, RaycastHits2D& found, RaycastHits2D& hits)
{
    // Run fills `found`, which must be the array the query was constructed with.
    query.Run(false);
    const size_t before = hits.size();
    for (RaycastHit2D& hit : found)
    {
        // The sweep was kInfiniteCastLength long, so a hit 25 units away has the fraction 0.00025,
        // which becomes 25 here. The hit's `distance` is already in world units and stays as it
        // is.
        if (distance == INFINITY)
            hit.fraction *= kInfiniteCastLength;
        HitArray2D::Append(hits, hit);
    }
    return int32_t(hits.size() - before);
}

} // namespace

// Stores the arguments and works out which body to ignore. The cast shape is not touched here,
// because CreateCastShape is pure virtual and the derived class's shape does not exist yet while
// this constructor runs.
ShapeCastQuery2D::ShapeCastQuery2D(const Vector2f& origin, const Vector2f& end, float angle,
                                   const QueryFilter2D& filter, Collider2D* ignoredCollider, bool ignoreOwnBody,
                                   RaycastHits2D& hits)
    : m_Origin(origin), m_End(end), m_Angle(angle), m_Filter(filter), m_Hits(hits), m_Candidates(kMemTempAlloc),
      m_IgnoredCollider(ignoredCollider), m_IgnoreOwnBody(ignoreOwnBody)
{
    // Works on the query's own copy, so the caller's filter is left unchanged.
    m_Filter.Normalize();
    // Finds the body whose colliders are skipped: that of the first shape, else that of the
    // attached rigidbody, else the ground body. Without `ignoreOwnBody` the ignored body stays
    // null and only the ignored collider itself is skipped.
    if (ignoreOwnBody && ignoredCollider != nullptr)
    {
        if (!ignoredCollider->GetShapes().empty())
            m_IgnoredBody = ignoredCollider->GetShapes()[0]->body;
        else if (Rigidbody2D* body = ignoredCollider->GetAttachedRigidbody(true); body != nullptr && body->GetBody())
            m_IgnoredBody = body->GetBody();
        else
            m_IgnoredBody = GetPhysics2DGroundBody();
    }
}

// Called from the first Run, when the derived object is complete and its shape has been set up.
// Prepares what stays the same for every candidate.
void ShapeCastQuery2D::Initialize()
{
    m_CastShape = CreateCastShape();
    m_CastFixture.shape = m_CastShape;
    m_StartTransform.Set(ToSolver(m_Origin), m_Angle);
    b2Transform endTransform;
    endTransform.Set(ToSolver(m_End), m_Angle);
    b2AABB atStart, atEnd;
    m_CastShape->ComputeAABB(&atStart, m_StartTransform, 0, true);
    m_CastShape->ComputeAABB(&atEnd, endTransform, 0, true);
    // The angle is constant and the path is straight, so the union of the start and end boxes
    // encloses the shape at each moment between them.
    m_SweptAABB.Combine(atStart, atEnd);
    // Proxy A, its sweep and `tMax` are set once. Run replaces only the B side for each candidate.
    m_ImpactInput.proxyA.Set(m_CastShape, 0);
    m_ImpactInput.sweepA = LinearSweep(ToSolver(m_Origin), ToSolver(m_End), m_Angle);
    m_ImpactInput.tMax = 1.0f;
    m_Initialized = true;
}

// Called back by the world during QueryAABBProxies. It returns true for rejected fixtures as well,
// because false would end the search and lose later candidates.
bool ShapeCastQuery2D::ReportProxy(b2FixtureProxy* proxy)
{
    b2Fixture* fixture = proxy->fixture;
    if (m_Filter.RejectsTrigger(*fixture))
        return true;
    Collider2D* collider = static_cast<Collider2D*>(fixture->userData);
    // A fixture without a collider has nothing to report as a hit. The body test is skipped while
    // there is no ignored body.
    if (collider == nullptr || collider == m_IgnoredCollider ||
        (m_IgnoredBody != nullptr && fixture->body == m_IgnoredBody))
        return true;
    if (m_Filter.RejectsLayer(*collider) || m_Filter.RejectsDepth(*collider))
        return true;
    CastCandidate2D& candidate = m_Candidates.emplace_back();
    candidate.aabb = proxy->aabb;
    candidate.fixture = fixture;
    candidate.childIndex = proxy->childIndex;
    candidate.proxyId = proxy->proxyId;
    // The pose is kept with the candidate, so the overlap test and the contact both use the same
    // transform.
    candidate.bodyTransform = fixture->body->xf;
    return true;
}

// Collects candidates, drops those the sweep does not reach, sorts the rest by fraction and turns
// them into hits. `forceStartInColliders` overrides the settings and accepts colliders that the
// shape already overlaps at its start.
int32_t ShapeCastQuery2D::Run(bool forceStartInColliders)
{
    if (!m_Initialized)
        Initialize();
    // Cleared before the early returns, so a query without a world or candidates leaves no old
    // hits behind. This is also why the cast functions pass a local array and not the caller's.
    m_Hits.clear();
    m_Candidates.clear();
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return 0;
    world->QueryAABBProxies(this, m_SweptAABB);
    if (m_Candidates.empty())
        return 0;

    // Without settings, colliders overlapped at the start are left out unless the caller forces
    // them in.
    const Physics2DSettings* settings = Settings();
    const bool startInColliders =
        forceStartInColliders || (settings != nullptr && settings->GetQueriesStartInColliders());
    // Kept candidates are moved to the front of the same array. `kept` never passes the element
    // being read, so no unread candidate is overwritten.
    size_t kept = 0;
    for (CastCandidate2D& candidate : m_Candidates)
    {
        m_ImpactInput.proxyB.Set(candidate.fixture->shape, candidate.childIndex);
        m_ImpactInput.sweepB = RestingSweep(*candidate.fixture->body);
        b2TOIOutput output;
        b2TimeOfImpact(&output, &m_ImpactInput);
        // Touching means that the sweep reaches the candidate. Overlapped means that the shapes
        // already intersect, which counts only if starting inside colliders is allowed. Other
        // states, such as separated or failed, are dropped.
        bool keep =
            output.state == b2TOIOutput::e_touching || (output.state == b2TOIOutput::e_overlapped && startInColliders);
        // An overlap at the start can also come back as touching at a time of almost zero. The
        // direct overlap test at the start pose tells it from a shape that merely begins next to a
        // surface, which remains a hit.
        if (keep && !startInColliders && output.t <= 1.1920929e-6f &&
            b2TestOverlap(m_CastShape, 0, candidate.fixture->shape, candidate.childIndex, m_StartTransform,
                          candidate.bodyTransform))
            keep = false;
        if (!keep)
            continue;
        // An initial overlap is a hit at the very start of the cast.
        const float t = output.state == b2TOIOutput::e_overlapped ? 0.0f : output.t;
        candidate.fraction = t;
        // With origin (0, 0), end (10, 0) and t = 0.25, the shape stops at (2.5, 0) and the
        // distance is 2.5.
        const Vector2f position = m_Origin + (m_End - m_Origin) * t;
        candidate.castTransform.Set(ToSolver(position), m_Angle);
        candidate.distance = Magnitude(position - m_Origin);
        m_Candidates[kept++] = candidate;
    }
    m_Candidates.resize_uninitialized(kept);
    if (kept == 0)
        return 0;
    // The order of candidates with equal fractions is not defined, as std::sort is not stable.
    std::sort(m_Candidates.begin(), m_Candidates.end(),
              [](const CastCandidate2D& a, const CastCandidate2D& b) { return a.fraction < b.fraction; });
    for (const CastCandidate2D& candidate : m_Candidates)
    {
        const Collider2D* collider = static_cast<const Collider2D*>(candidate.fixture->userData);
        // A collider can own several fixtures or children but gets one hit. Candidates come in
        // ascending order, so the first one that yields a hit stays. If ComputeHit rejects a
        // candidate, a later child of the same collider can still supply the hit.
        RaycastHit2D* stored = HitArray2D::Find(m_Hits, collider);
        if (stored != nullptr && !(stored->fraction > candidate.fraction))
            continue;
        RaycastHit2D hit;
        if (!ComputeHit(candidate, hit))
            continue;
        if (stored != nullptr)
            *stored = hit;
        else
            HitArray2D::Append(m_Hits, hit);
    }
    return int32_t(m_Hits.size());
}

// Builds the hit from a contact at the pose where the sweep stopped. False when that contact has
// no points or the filter rejects its normal, and `hit` is not written in either case.
bool ShapeCastQuery2D::ComputeHit(const CastCandidate2D& candidate, RaycastHit2D& hit)
{
    TemporaryManifold2D manifold;
    // The candidate is passed first, so the normal points from the collider that was hit toward
    // the cast shape.
    if (!EvaluateTemporaryContact(*candidate.fixture, candidate.childIndex, candidate.bodyTransform, m_CastFixture, 0,
                                  candidate.castTransform, m_Allocator, manifold))
        return false;
    const Vector2f normal = FromSolver(manifold.normal);
    if (m_Filter.RejectsNormal(normal))
        return false;
    // The centroid is the position of the cast shape's origin at impact.
    hit.centroid = FromSolver(candidate.castTransform.p);
    hit.normal = normal;
    hit.fraction = candidate.fraction;
    hit.distance = candidate.distance;
    hit.collider = static_cast<Collider2D*>(candidate.fixture->userData);
    // Two points at nearly the same depth, such as a box landing flat, give their midpoint.
    // Otherwise the deeper one is used: separations of -0.001 and -0.003 differ by more than the
    // tolerance, so the second point is taken.
    if (manifold.pointCount == 1)
        hit.point = FromSolver(manifold.points[0]);
    else if (std::fabs(manifold.separations[0] - manifold.separations[1]) <= 0.000025f)
        hit.point = FromSolver(0.5f * (manifold.points[0] + manifold.points[1]));
    else
        hit.point =
            FromSolver(manifold.separations[0] < manifold.separations[1] ? manifold.points[0] : manifold.points[1]);
    return true;
}

// The angle is fixed at zero, because turning a circle about its centre changes nothing.
CircleCastQuery2D::CircleCastQuery2D(float radius, const Vector2f& origin, const Vector2f& end,
                                     const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody,
                                     RaycastHits2D& hits)
    : ShapeCastQuery2D(origin, end, 0.0f, filter, ignored, ignoreOwnBody, hits)
{
    m_Circle.m_p.SetZero();
    m_Circle.m_radius = radius;
}

// SetAsBox takes half extents, so a size of (2, 1) is passed as (1, 0.5). The polygon radius is
// read from the solver settings when the query is constructed.
BoxCastQuery2D::BoxCastQuery2D(const Vector2f& size, const Vector2f& origin, const Vector2f& end, float angle,
                               const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody,
                               RaycastHits2D& hits)
    : ShapeCastQuery2D(origin, end, angle, filter, ignored, ignoreOwnBody, hits)
{
    m_Box.SetAsBox(size.x * 0.5f, size.y * 0.5f);
    m_Box.m_radius = b2GetSolverSettings().polygonRadius;
}

CapsuleCastQuery2D::CapsuleCastQuery2D(const Vector2f& size, int32_t direction, const Vector2f& origin,
                                       const Vector2f& end, float angle, const QueryFilter2D& filter,
                                       Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits)
    : ShapeCastQuery2D(origin, end, angle, filter, ignored, ignoreOwnBody, hits)
{
    // Placed around the shape's own origin; the cast's transform turns it.
    SetQueryCapsule2D(m_Capsule, Vector2f(0.0f, 0.0f), size, direction, 0.0f);
}

namespace Physics2D
{
// Appends to `hits` and returns how many were added. The hits come in ascending order of fraction,
// and earlier entries of `hits` are kept.
int32_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                      const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits)
{
    Vector2f end;
    // Written as a negated comparison so that a NaN radius is refused too. The separate finite
    // test catches infinity.
    if (!(radius > kMinimumCastSize) || !std::isfinite(radius) || !CastEnd(origin, direction, distance, end))
        return 0;
    RaycastHits2D found(kMemTempAlloc);
    CircleCastQuery2D query(radius, origin, end, filter, ignored, ignoreOwnBody, found);
    return RunCast(query, distance, found, hits);
}

// Collects the full sorted result first and then copies from its front, so a small buffer receives
// the nearest hits and not just those found first.
int32_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                   const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHit2D* buffer,
                   int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, filter, ignored, ignoreOwnBody, hits);
    return CopyFirstHits(hits, buffer, capacity);
}

// The angle is in degrees. Both sides must exceed the minimum, so a box that is flat along one
// axis finds nothing.
int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                   const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHits2D& hits)
{
    Vector2f end;
    if (!(size.x > kMinimumCastSize && size.y > kMinimumCastSize) || !IsFinite(size) || !std::isfinite(angle) ||
        !CastEnd(origin, direction, distance, end))
        return 0;
    RaycastHits2D found(kMemTempAlloc);
    BoxCastQuery2D query(size, origin, end, angle * kDegreesToRadians, filter, ignored, ignoreOwnBody, found);
    return RunCast(query, distance, found, hits);
}

// A missing buffer or a capacity of zero or less returns before the world is queried.
int32_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                const QueryFilter2D& filter, Collider2D* ignored, bool ignoreOwnBody, RaycastHit2D* buffer,
                int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, filter, ignored, ignoreOwnBody, hits);
    return CopyFirstHits(hits, buffer, capacity);
}

// Same checks and flow as BoxCastAll. `capsuleDirection` goes unchanged to SetQueryCapsule2D, and
// the angle turns the finished capsule through the cast's transform.
int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                       const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignored,
                       bool ignoreOwnBody, RaycastHits2D& hits)
{
    Vector2f end;
    if (!(size.x > kMinimumCastSize && size.y > kMinimumCastSize) || !IsFinite(size) || !std::isfinite(angle) ||
        !CastEnd(origin, direction, distance, end))
        return 0;
    RaycastHits2D found(kMemTempAlloc);
    CapsuleCastQuery2D query(size, capsuleDirection, origin, end, angle * kDegreesToRadians, filter, ignored,
                             ignoreOwnBody, found);
    return RunCast(query, distance, found, hits);
}

// Sorts through CapsuleCastAll before copying, so the buffer's limited room goes to the lowest
// fractions.
int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
                    const Vector2f& direction, float distance, const QueryFilter2D& filter, Collider2D* ignored,
                    bool ignoreOwnBody, RaycastHit2D* buffer, int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    CapsuleCastAll(origin, size, capsuleDirection, angle, direction, distance, filter, ignored, ignoreOwnBody, hits);
    return CopyFirstHits(hits, buffer, capacity);
}

// Runs one cast for each child of each fixture and merges the results, because a single query
// sweeps only child 0 of one shape.
int32_t CastCollider(Collider2D& collider, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                     bool ignoreOwnBody, RaycastHits2D& hits)
{
    const dynamic_array<b2Fixture*>& fixtures = collider.GetShapes();
    if (fixtures.empty() || !IsFinite(direction) || distance != distance)
        return 0;
    // One pose serves the whole collider: the first fixture's body gives origin and angle. Fixture
    // shapes are stored in the body's frame, so the sweep follows the body's origin, `xf.p`.
    const b2Body& body = *fixtures[0]->body;
    const Vector2f origin = FromSolver(body.xf.p);
    Vector2f end;
    if (!CastEnd(origin, direction, distance, end))
        return 0;
    // `merged` gathers the best hit for each collider over the casts, while `found` is reused and
    // emptied by each Run.
    RaycastHits2D merged(kMemTempAlloc);
    RaycastHits2D found(kMemTempAlloc);
    for (b2Fixture* fixture : fixtures)
    {
        for (int32_t child = 0; child < fixture->shape->GetChildCount(); ++child)
        {
            // Declared before the query so that it outlives it, since the query keeps a reference
            // to the shape.
            b2EdgeShape edge;
            b2Shape* shape = fixture->shape;
            // The query uses child index 0, which for a chain would sweep the first segment again
            // and again. Each segment is therefore copied into an edge of its own. The radius is
            // assigned after GetChildEdge so that this value is the one the cast uses.
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                edge.m_radius = b2_linearSlop;
                shape = &edge;
            }
            ColliderCastQuery2D query(*shape, origin, end, body.sweep.a, filter, &collider, ignoreOwnBody, found);
            query.Run(false);
            for (const RaycastHit2D& hit : found)
            {
                // Two fixtures may reach the same collider. If they do so at fractions 0.4 and
                // 0.25, the hit at 0.25 remains, as it is where the moving collider is stopped
                // first.
                RaycastHit2D* stored = HitArray2D::Find(merged, hit.collider);
                if (stored == nullptr)
                    HitArray2D::Append(merged, hit);
                else if (hit.fraction < stored->fraction)
                    *stored = hit;
            }
        }
    }
    // Each cast was sorted by itself, but merging mixes their orders. The stable sort keeps hits
    // with equal fractions in merge order.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    for (RaycastHit2D& hit : merged)
    {
        // Rescaled only after merging and sorting, so fractions are compared in the same unit
        // throughout.
        if (distance == INFINITY)
            hit.fraction *= kInfiniteCastLength;
        HitArray2D::Append(hits, hit);
    }
    return int32_t(merged.size());
}

// Returns the smallest signed distance over the pairs of children. Separated pairs use the
// distance routine, while touching or overlapping pairs use a contact to measure depth. If either
// collider has no shapes, the default result is returned with `isValid` at 0.
ColliderDistance2D Distance(const Collider2D& colliderA, const Collider2D& colliderB)
{
    ColliderDistance2D result;
    const dynamic_array<b2Fixture*>& fixturesA = colliderA.GetShapes();
    const dynamic_array<b2Fixture*>& fixturesB = colliderB.GetShapes();
    if (fixturesA.empty() || fixturesB.empty())
        return result;
    const b2Transform xfA = fixturesA[0]->body->xf;
    const b2Transform xfB = fixturesB[0]->body->xf;
    b2BlockAllocator allocator;
    bool found = false;
    for (b2Fixture* fixtureA : fixturesA)
    {
        for (int32_t childA = 0; childA < fixtureA->shape->GetChildCount(); ++childA)
        {
            for (b2Fixture* fixtureB : fixturesB)
            {
                for (int32_t childB = 0; childB < fixtureB->shape->GetChildCount(); ++childB)
                {
                    b2DistanceInput input;
                    input.proxyA.Set(fixtureA->shape, childA);
                    input.proxyB.Set(fixtureB->shape, childB);
                    input.transformA = xfA;
                    input.transformB = xfB;
                    // Measures between the shapes' cores. The radii are subtracted below, which
                    // keeps the core distance available for deciding whether the pair is really
                    // apart.
                    input.useRadii = false;
                    b2SimplexCache cache;
                    b2DistanceOutput output;
                    b2Distance(&output, &cache, &input);
                    const float radiusA = input.proxyA.m_radius;
                    const float radiusB = input.proxyB.m_radius;
                    const float radii = radiusA + radiusB;
                    ColliderDistance2D pair;
                    // Two circles of radius 0.5 centred at x = 0 and x = 3 have a core distance of
                    // 3 and radii adding up to 1. The normal is (-1, 0), the points move to 0.5
                    // and 2.5, and the distance is 2.
                    if (output.distance > radii && output.distance > kEpsilon)
                    {
                        b2Vec2 n = output.pointA - output.pointB;
                        const float length = n.Length();
                        if (length >= kEpsilon)
                            n = (1.0f / length) * n;
                        pair.pointA = FromSolver(output.pointA - radiusA * n);
                        pair.pointB = FromSolver(output.pointB + radiusB * n);
                        pair.distance = output.distance - radii;
                        pair.normal = FromSolver(n);
                    }
                    else
                    {
                        // The core distance gives no penetration depth, so a temporary contact
                        // supplies it. A pair without contact points is passed over.
                        TemporaryManifold2D manifold;
                        if (!EvaluateTemporaryContact(*fixtureA, childA, xfA, *fixtureB, childB, xfB, allocator,
                                                      manifold))
                            continue;
                        b2Vec2 p = manifold.points[0];
                        float s = manifold.separations[0];
                        // Two contact points are averaged, both in position and in depth.
                        if (manifold.pointCount == 2)
                        {
                            p = 0.5f * (manifold.points[0] + manifold.points[1]);
                            s = 0.5f * (manifold.separations[0] + manifold.separations[1]);
                        }
                        pair.distance = s;
                        // The contact point lies midway between the surfaces, so each side is half
                        // the separation away. Circles of radius 1 at x = 0 and x = 1.5 give s =
                        // -0.5 and p = 0.75, hence point A at 1 and point B at 0.5. As in the
                        // separated case, the normal runs from point B toward point A.
                        pair.pointA = FromSolver(p - (0.5f * s) * manifold.normal);
                        pair.pointB = FromSolver(p + (0.5f * s) * manifold.normal);
                        pair.normal = FromSolver(manifold.normal);
                    }
                    // The first measured pair is taken unconditionally, because the default
                    // distance of 0 would otherwise beat every positive one. Negative distances
                    // compare lower, so the deepest overlap wins.
                    if (!found || pair.distance < result.distance)
                        result = pair;
                    found = true;
                }
            }
        }
    }
    result.isValid = 1;
    return result;
}
} // namespace Physics2D

// Particles.

namespace
{
// A fixture child that particles may hit. `lanes` tells which of the current block's four
// particles have a box meeting it, and is rewritten for each block.
struct ParticleCandidate2D
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    bool lanes[4];
};

// Makes one box query for the whole set of blocks, then tests each block's particles against the
// shared candidates. An object serves a single Run, since Run adds to the candidates without
// emptying them. Candidates and contact allocator belong to the object, so calls on different
// threads share neither.
class ParticleCollisionQuery2D : public b2ProxyQueryCallback
{
public:
    ParticleCollisionQuery2D(int32_t layerMask, int32_t maxCandidates, int32_t particleCount)
        : m_LayerMask(layerMask), m_MaxCandidates(maxCandidates), m_ParticleCount(particleCount),
          m_Candidates(kMemTempJobAlloc)
    {
    }

    void Run(const ParticleBlock2D* blocks, int32_t blockCount, dynamic_array<ParticleCollision2D>& records);
    bool ReportProxy(b2FixtureProxy* proxy) override;

private:
    void CollideLane(const ParticleBlock2D& block, int32_t lane, dynamic_array<ParticleCollision2D>& records);

    b2AABB m_AABB;
    int32_t m_LayerMask;
    int32_t m_MaxCandidates;
    int32_t m_ParticleCount;
    dynamic_array<ParticleCandidate2D> m_Candidates;
    b2BlockAllocator m_Allocator;
};

// Keeps fixtures whose collider has a game object on a layer in the mask. Sensors count only when
// settings exist and let queries hit triggers.
bool ParticleCollisionQuery2D::ReportProxy(b2FixtureProxy* proxy)
{
    const b2Fixture* fixture = proxy->fixture;
    const Physics2DSettings* settings = Settings();
    if (fixture->IsSensor() && !(settings != nullptr && settings->GetQueriesHitTriggers()))
        return true;
    const Collider2D* collider = static_cast<const Collider2D*>(fixture->userData);
    const GameObject* gameObject = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
    // Masking the layer with 31 keeps the shift inside the 32-bit mask. This test also drops null
    // colliders, so CollideLane can use a candidate's collider without checking it.
    if (gameObject == nullptr || (uint32_t(m_LayerMask) & (1u << (gameObject->GetLayer() & 31))) == 0)
        return true;
    m_Candidates.push_back(ParticleCandidate2D{proxy->aabb, proxy->fixture, proxy->childIndex, {}});
    // False ends the world's search once the limit is reached. With a limit of 2, the first
    // candidate returns true and the second returns false. The limit covers the whole call, not
    // each block.
    return int32_t(m_Candidates.size()) < m_MaxCandidates;
}

// Works in two stages: a box around the motion of the blocks' particles fetches the candidates,
// then smaller boxes for each lane decide which of them need a time of impact.
void ParticleCollisionQuery2D::Run(const ParticleBlock2D* blocks, int32_t blockCount,
                                   dynamic_array<ParticleCollision2D>& records)
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr || blockCount <= 0)
        return;
    // Starts as an inverted box, so the first finite lane sets the limits. If there is none, the
    // bounds stay infinite and the check before the world query returns.
    float low[2] = {INFINITY, INFINITY};
    float high[2] = {-INFINITY, -INFINITY};
    float largest = 0.0f;
    for (int32_t b = 0; b < blockCount; ++b)
    {
        const ParticleBlock2D& block = blocks[b];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            // A lane with a non-finite value finds nothing and widens nothing.
            if (!std::isfinite(block.previousX[lane] + block.previousY[lane] + block.nextX[lane] + block.nextY[lane] +
                               block.radius[lane]))
                continue;
            low[0] = std::min({low[0], block.previousX[lane], block.nextX[lane]});
            low[1] = std::min({low[1], block.previousY[lane], block.nextY[lane]});
            high[0] = std::max({high[0], block.previousX[lane], block.nextX[lane]});
            high[1] = std::max({high[1], block.previousY[lane], block.nextY[lane]});
            largest = std::max(largest, block.radius[lane]);
        }
    }
    const float widen = largest + 0.00001f;
    m_AABB.lowerBound = b2Vec2(low[0] - widen, low[1] - widen);
    m_AABB.upperBound = b2Vec2(high[0] + widen, high[1] + widen);
    // Non-finite positions give no query at all.
    if (!std::isfinite(m_AABB.lowerBound.x) || !std::isfinite(m_AABB.lowerBound.y) ||
        !std::isfinite(m_AABB.upperBound.x) || !std::isfinite(m_AABB.upperBound.y))
        return;
    world->ReadAABBProxies(this, m_AABB);
    if (m_Candidates.empty())
        return;

    for (int32_t b = 0; b < blockCount; ++b)
    {
        const ParticleBlock2D& block = blocks[b];
        // One radius, the largest of the four, widens each lane's box. With radii 0.1, 0.2, 0.05
        // and 0.1, a particle moving from x = 1 to x = 3 gets the range 0.8 to 3.2. A box that is
        // too large only costs an extra exact test.
        float r = 0.0f;
        for (int32_t lane = 0; lane < 4; ++lane)
            r = std::max(r, block.radius[lane]);
        float boxLow[2][4], boxHigh[2][4];
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            boxLow[0][lane] = std::min(block.previousX[lane], block.nextX[lane]) - r;
            boxLow[1][lane] = std::min(block.previousY[lane], block.nextY[lane]) - r;
            boxHigh[0][lane] = std::max(block.previousX[lane], block.nextX[lane]) + r;
            boxHigh[1][lane] = std::max(block.previousY[lane], block.nextY[lane]) + r;
        }
        bool anyFlag[4] = {false, false, false, false};
        for (ParticleCandidate2D& candidate : m_Candidates)
        {
            for (int32_t lane = 0; lane < 4; ++lane)
            {
                // Closed intervals on both axes, so boxes that merely touch are kept.
                candidate.lanes[lane] =
                    boxLow[0][lane] <= candidate.aabb.upperBound.x && candidate.aabb.lowerBound.x <= boxHigh[0][lane] &&
                    boxLow[1][lane] <= candidate.aabb.upperBound.y && candidate.aabb.lowerBound.y <= boxHigh[1][lane];
                anyFlag[lane] = anyFlag[lane] || candidate.lanes[lane];
            }
        }
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            // Lanes whose index is not below the particle count are skipped, as are particles with
            // almost no radius.
            if (anyFlag[lane] && block.index[lane] < m_ParticleCount && block.radius[lane] > 0.0001f)
                CollideLane(block, lane, records);
        }
    }
}

// Finds the earliest impact of one particle among the candidates marked for its lane and appends
// at most one record.
void ParticleCollisionQuery2D::CollideLane(const ParticleBlock2D& block, int32_t lane,
                                           dynamic_array<ParticleCollision2D>& records)
{
    const b2Vec2 previous(block.previousX[lane], block.previousY[lane]);
    const b2Vec2 next(block.nextX[lane], block.nextY[lane]);
    b2CircleShape particle;
    particle.m_p.SetZero();
    particle.m_radius = block.radius[lane];
    b2TOIInput input;
    input.proxyA.Set(&particle, 0);
    input.sweepA = LinearSweep(previous, next, 0.0f);
    // Starts at the end of the motion, so an impact at exactly t = 1 still counts.
    float best = 1.0f;
    const ParticleCandidate2D* hit = nullptr;
    for (const ParticleCandidate2D& candidate : m_Candidates)
    {
        if (!candidate.lanes[lane])
            continue;
        input.proxyB.Set(candidate.fixture->shape, candidate.childIndex);
        input.sweepB = RestingSweep(*candidate.fixture->body);
        // Later candidates are searched only up to the best time so far. After a hit at 0.6, the
        // next one must touch by 0.6 to replace it; on a tie the later candidate wins.
        input.tMax = best;
        b2TOIOutput output;
        b2TimeOfImpact(&output, &input);
        const float t = output.state == b2TOIOutput::e_overlapped ? 0.0f : output.t;
        if ((output.state == b2TOIOutput::e_touching || output.state == b2TOIOutput::e_overlapped) && t <= best)
        {
            best = t;
            hit = &candidate;
        }
    }
    if (hit == nullptr)
        return;

    // Where the particle's centre is at impact. An overlap at the start gives time 0 and therefore
    // the previous position.
    b2Vec2 centre = previous + best * (next - previous);
    b2Fixture particleFixture;
    particleFixture.shape = &particle;
    b2Transform particleXf;
    particleXf.Set(centre, 0.0f);
    TemporaryManifold2D manifold;
    // The collider is passed first, so the normal points toward the particle and moving along it
    // leads out of the collider.
    if (!EvaluateTemporaryContact(*hit->fixture, hit->childIndex, hit->fixture->body->xf, particleFixture, 0,
                                  particleXf, m_Allocator, manifold))
        return;
    const float s = manifold.separations[0];
    // Pushes a penetrating particle out by part of its depth beyond 0.005, limited by the maximum
    // correction. With both fallbacks of 0.2, s = -0.105 gives 0.1 * 0.2 = 0.02, while s = -0.003
    // gives no push.
    if (s < 0.0000011920929f)
    {
        const Physics2DSettings* settings = Settings();
        const float maxCorrection = settings != nullptr ? settings->GetMaxLinearCorrection() : 0.2f;
        const float baumgarte = settings != nullptr ? settings->GetBaumgarteScale() : 0.2f;
        centre += std::min(maxCorrection, std::max(0.0f, -(s + 0.005f) * baumgarte)) * manifold.normal;
    }
    // Added only after the early returns, so the output never holds a half-filled record.
    ParticleCollision2D& record = records.emplace_back();
    record.particleIndex = block.index[lane];
    record.previousPosition[0] = previous.x;
    record.previousPosition[1] = previous.y;
    record.previousPosition[2] = block.previousZ[lane];
    const b2Vec2 motion = next - previous;
    const float moved = motion.Length();
    // Motion too short to normalise gives a zero direction instead of a division by almost
    // nothing.
    const b2Vec2 direction = moved > 0.00001f ? (1.0f / moved) * motion : b2Vec2(0.0f, 0.0f);
    record.direction[0] = direction.x;
    record.direction[1] = direction.y;
    record.direction[2] = 0.0f;
    record.normal[0] = manifold.normal.x;
    record.normal[1] = manifold.normal.y;
    record.normal[2] = 0.0f;
    record.position[0] = centre.x;
    record.position[1] = centre.y;
    // The collision is solved in the plane, so depth is carried over from the previous position.
    record.position[2] = block.previousZ[lane];
    const Collider2D* collider = static_cast<const Collider2D*>(hit->fixture->userData);
    record.colliderInstanceID = collider->GetInstanceID();
    const Rigidbody2D* body = collider->GetAttachedRigidbody(true);
    // A collider without a rigidbody reports its own instance ID here, so both ID fields are then
    // equal.
    record.rigidbodyInstanceID = body != nullptr ? body->GetInstanceID() : collider->GetInstanceID();
}
} // namespace

namespace Physics2D
{
void CollideParticles(const ParticleBlock2D* blocks, int32_t blockCount, int32_t particleCount,
                      dynamic_array<ParticleCollision2D>& records, int32_t layerMask, int32_t maxCandidates)
{
    // Has to be tested before the query, because ReportProxy adds a candidate before it compares
    // against the limit and would take one even with a limit of 0.
    if (maxCandidates <= 0 || blocks == nullptr)
        return;
    ParticleCollisionQuery2D query(layerMask, maxCandidates, particleCount);
    query.Run(blocks, blockCount, records);
}
} // namespace Physics2D

// Untyped entry to the particle query. `request` must point to a ParticleCollisionRequest2D and
// `records` to a dynamic_array of ParticleCollision2D, since both are cast without a check.
// Records are appended, and the return value counts only those added by this call.
int32_t Physics2DManager::CollideParticles(const void* request, void* records)
{
    if (request == nullptr || records == nullptr)
        return 0;
    const ParticleCollisionRequest2D& query = *static_cast<const ParticleCollisionRequest2D*>(request);
    dynamic_array<ParticleCollision2D>& out = *static_cast<dynamic_array<ParticleCollision2D>*>(records);
    const size_t before = out.size();
    Physics2D::CollideParticles(query.blocks, query.blockCount, query.particleCount, out, query.layerMask,
                                query.maxCandidates);
    return int32_t(out.size() - before);
}
