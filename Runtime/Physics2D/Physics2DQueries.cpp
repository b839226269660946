/*
 * Answers the 2D scene queries (rays, lines, rays through depth and overlaps) against the one
 * solver world. A Physics2D function checks its arguments and builds a query object; its Run
 * starts the solver's search, which calls ReportFixture back for each candidate. ReportFixture
 * applies the filter, keeps one entry per collider and stores what passes. Run then sorts, casts
 * by fraction and overlaps by depth, so the single-result and fixed-buffer forms can take entries
 * from the front. The filter copy must be normalized before a fixture is tested, which the query
 * constructors do.
 */
#include "Runtime/Physics2D/Physics2DQueries.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQuerySupport.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Distance.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace orvex;
using namespace physics2dquery;

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kInfiniteRayLength = 100000.0f;
constexpr float kMinimumQuerySize = 0.0001f;

// The unit vector of `value`; zero stays zero.
Vector2f Normalized(const Vector2f& value)
{
    const float length = std::sqrt(value.x * value.x + value.y * value.y);
    return length > 0.0f ? Vector2f(value.x / length, value.y / length) : Vector2f(0.0f, 0.0f);
}

// Without a settings object the answer is false, so triggers are left out of the results.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetQueriesHitTriggers();
}
bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetQueriesStartInColliders();
}

// The fixture's userData holds its collider. It can be null, and callers skip such fixtures.
Collider2D* ColliderOf(const b2Fixture& fixture)
{
    return static_cast<Collider2D*>(fixture.userData);
}

// Ranges of at most this many elements are insertion-sorted.
constexpr ptrdiff_t kInsertionSortLimit = 32;

// Equal elements keep their order, because an element moves only past ones that `less` puts
// strictly after it.
template<class T, class Less>
void InsertionSort(T* first, T* last, Less less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

// Restores the heap below `root` with the greatest element on top, provided both subtrees are
// heaps already. Elements at or past `count` are not touched, which lets HeapSort keep its sorted
// tail there.
template<class T, class Less>
void SiftDown(T* first, ptrdiff_t root, ptrdiff_t count, Less less)
{
    for (;;)
    {
        ptrdiff_t child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && less(first[child], first[child + 1]))
            ++child;
        if (!less(first[root], first[child]))
            return;
        std::swap(first[root], first[child]);
        root = child;
    }
}

// Builds the heap from the last parent down to the root, then repeatedly swaps the greatest
// element behind the shrinking heap. IntroSort falls back to it to bound the worst case.
template<class T, class Less>
void HeapSort(T* first, T* last, Less less)
{
    const ptrdiff_t count = last - first;
    for (ptrdiff_t i = count / 2 - 1; i >= 0; --i)
        SiftDown(first, i, count, less);
    for (ptrdiff_t end = count - 1; end > 0; --end)
    {
        std::swap(first[0], first[end]);
        SiftDown(first, 0, end, less);
    }
}

// Recurses into the right part and loops on the left. `budget` counts the partitions still allowed
// on this path; it is passed by value, so sibling ranges do not use up each other's share. Ranges
// above the insertion limit may reorder equal elements.
template<class T, class Less>
void IntroSort(T* first, T* last, int32_t budget, Less less)
{
    while (last - first > kInsertionSortLimit)
    {
        if (budget-- == 0)
        {
            HeapSort(first, last, less);
            return;
        }
        // Median of three to the front, then a Hoare partition around it.
        T* middle = first + (last - first) / 2;
        T* back = last - 1;
        // After these three exchanges first <= middle <= back. Moving the median to the front
        // makes it the pivot and leaves an element not less than it at the back, so the first
        // upward scan stops inside the range without a bounds check. The pivot itself stops the
        // downward scan.
        if (less(*middle, *first))
            std::swap(*middle, *first);
        if (less(*back, *middle))
            std::swap(*back, *middle);
        if (less(*middle, *first))
            std::swap(*middle, *first);
        std::swap(*first, *middle);
        T* low = first + 1;
        T* high = last - 1;
        for (;;)
        {
            // Both scans also stop on elements equal to the pivot, so runs of equal keys are split
            // between the two sides instead of all landing in one.
            while (less(*low, *first))
                ++low;
            while (less(*first, *high))
                --high;
            if (low >= high)
                break;
            std::swap(*low, *high);
            ++low;
            --high;
        }
        // `high` now rests on an element not greater than the pivot, so this swap puts the pivot
        // in its final place. It belongs to neither remaining part, which means each round shrinks
        // the range.
        std::swap(*first, *high);
        IntroSort(high + 1, last, budget, less);
        last = high;
    }
    InsertionSort(first, last, less);
}

template<class T, class Less>
void Sort(T* first, T* last, Less less)
{
    if (last - first < 2)
        return;
    // Two partitions are allowed per halving of the length: 100 elements halve six times before
    // reaching 1, which gives a budget of 12.
    int32_t budget = 0;
    for (ptrdiff_t n = last - first; n > 1; n >>= 1)
        budget += 2;
    IntroSort(first, last, budget, less);
}

// Turns the fractions of an unbounded ray into world units. Such a ray is cast with a length of
// 100000, so a hit at fraction 0.0005 ends up with 50, the same as its distance.
void RescaleInfiniteFractions(RaycastHit2D* first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        first[i].fraction *= kInfiniteRayLength;
}

// The end of a ray; false for arguments that give no result.
bool RayEnd(const Vector2f& origin, const Vector2f& direction, float distance, Vector2f& unitDirection, Vector2f& end)
{
    // The self-comparison catches a NaN distance. An infinite distance passes and is replaced by a
    // finite length below.
    if (!IsFinite(origin) || !IsFinite(direction) || distance != distance)
        return false;
    // A zero direction stays zero, so `end` equals `origin` and the query can report just the
    // colliders at the start point.
    unitDirection = Normalized(direction);
    const float length = distance == INFINITY ? kInfiniteRayLength : distance;
    end = origin + unitDirection * length;
    const Vector2f span = end - origin;
    // Catches finite distances whose square overflows a float: 1e20 squared is beyond the float
    // range, so the length comes out infinite and the end is pulled in to 100000 units.
    if (!std::isfinite(std::sqrt(span.x * span.x + span.y * span.y)))
        end = origin + unitDirection * kInfiniteRayLength;
    return true;
}

b2Transform Identity()
{
    b2Transform identity;
    identity.SetIdentity();
    return identity;
}

Collider2D* FirstOrNull(const Colliders2D& results)
{
    return results.empty() ? nullptr : results[0];
}
} // namespace

// Takes whole turns off by flooring, so negative angles come out positive: -90 / 360 is -0.25,
// floored to -1, which gives 270. In the same way 450 becomes 90 and 360 becomes 0.
float WrapAngleDegrees2D(float degrees)
{
    const float quotient = degrees / 360.0f;
    return degrees - 360.0f * std::floor(quotient);
}

// Brings the limits into the form the Rejects methods compare against: infinite depths become the
// largest finite floats and reversed limits are exchanged. A caller may therefore give the depths
// in either order, which GetRayIntersectionAll relies on for rays running towards smaller z.
void QueryFilter2D::Normalize()
{
    if (std::isinf(depthMin))
        depthMin = -FLT_MAX;
    if (std::isinf(depthMax))
        depthMax = FLT_MAX;
    if (depthMin > depthMax)
        std::swap(depthMin, depthMax);
    if (std::isinf(normalAngleMin))
        normalAngleMin = -FLT_MAX;
    normalAngleMin = WrapAngleDegrees2D(normalAngleMin);
    if (std::isinf(normalAngleMax))
        normalAngleMax = FLT_MAX;
    normalAngleMax = WrapAngleDegrees2D(normalAngleMax);
    if (normalAngleMin > normalAngleMax)
        std::swap(normalAngleMin, normalAngleMax);
}

// Both limits are inclusive, so a collider exactly at depthMin or depthMax passes.
bool QueryFilter2D::RejectsDepth(const Collider2D& collider) const
{
    if (!filterByDepth)
        return false;
    const float z = ColliderDepth2D(collider);
    return depthMin > z || z > depthMax;
}

// Compares the direction of the normal, in degrees from the x axis: (0, 1) is 90 and (0, -1) wraps
// from -90 to 270. Only casts call this; overlap queries have no surface normal to test.
bool QueryFilter2D::RejectsNormal(const Vector2f& normal) const
{
    if (!filterByNormalAngle)
        return false;
    const float angle = WrapAngleDegrees2D(std::atan2(normal.y, normal.x) * kRadiansToDegrees);
    return WrapAngleDegrees2D(normalAngleMin) > angle || angle > WrapAngleDegrees2D(normalAngleMax);
}

// The mask has one bit per layer, so layer 8 passes when bit 0x100 is set. A collider without a
// game object counts as layer 0, and `& 31` keeps the shift within the width of the mask.
bool QueryFilter2D::RejectsLayer(const Collider2D& collider) const
{
    if (!filterByLayer)
        return false;
    const GameObject* gameObject = collider.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    return (uint32_t(layerMask) & (1u << (layer & 31))) == 0;
}

// A sensor passes only if both the filter and the project-wide setting accept triggers; the filter
// alone cannot override the setting. Fixtures that are not sensors are never rejected here.
bool QueryFilter2D::RejectsTrigger(const b2Fixture& fixture) const
{
    return fixture.IsSensor() && !(acceptTriggers && QueriesHitTriggers());
}

// Depth is the z of the transform's position, which the flat solver world does not know. A
// collider without a transform counts as depth 0.
float ColliderDepth2D(const Collider2D& collider)
{
    const Transform* transform = TransformOfComponent(collider);
    return transform != nullptr ? transform->GetPosition().z : 0.0f;
}

// Grows the capacity by doubling (0, 1, 2, 4, ...), so many appends cost few reallocations. `hit`
// must not be an element of `hits`, as the reserve can move the storage before it is copied. The
// returned reference is good until the array next grows.
RaycastHit2D& HitArray2D::Append(RaycastHits2D& hits, const RaycastHit2D& hit)
{
    if (hits.size() == hits.capacity())
        hits.reserve(hits.capacity() == 0 ? 1 : hits.capacity() * 2);
    hits.push_back(hit);
    return hits.back();
}

// A linear search. The pointer it returns goes stale as soon as an Append makes the array grow.
RaycastHit2D* HitArray2D::Find(RaycastHits2D& hits, const Collider2D* collider)
{
    for (RaycastHit2D& hit : hits)
    {
        if (hit.collider == collider)
            return &hit;
    }
    return nullptr;
}

void SortHitsByFraction(RaycastHit2D* first, RaycastHit2D* last)
{
    Sort(first, last, [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

// Smallest z first. The depth is read from the transforms during the comparisons, so the entries
// must be non-null and must not move while the sort runs.
void SortCollidersByDepth(Collider2D** first, Collider2D** last)
{
    Sort(first, last,
         [](const Collider2D* a, const Collider2D* b) { return ColliderDepth2D(*a) < ColliderDepth2D(*b); });
}

// Rays and lines.

RaycastQuery2D::RaycastQuery2D(const QueryFilter2D& filter, Collider2D* ignoredCollider, const Vector2f& start,
                               const Vector2f& end, RaycastHits2D& hits)
    : m_Filter(filter), m_IgnoredCollider(ignoredCollider), m_Start(start), m_End(end), m_Hits(hits)
{
    m_Filter.Normalize();
}

// Works on the whole of m_Hits: earlier entries take part in the per-collider merge, the sort and
// the returned count. Callers therefore pass a fresh array and append its content to their own
// afterwards.
int32_t RaycastQuery2D::Run(bool forceStartInColliders)
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return int32_t(m_Hits.size());
    const Vector2f span = m_End - m_Start;
    // A span no longer than about 1.2e-7 has no usable direction. It still reports the colliders
    // at the start point, but no cast is made.
    const bool valid = span.x * span.x + span.y * span.y > 1.4210855e-14f;
    if (forceStartInColliders || QueriesStartInColliders())
    {
        // Colliders containing the start point are found with a point overlap, before the cast.
        // They carry the start as their point and a normal facing back along the ray: a ray
        // towards +x gives (-1, 0). The layer, depth and trigger filters apply to them, the normal
        // filter does not.
        Colliders2D inside(kMemTempAlloc);
        Physics2D::OverlapPointAll(m_Start, m_Filter, m_IgnoredCollider, inside);
        const Vector2f backwards = valid ? Normalized(m_Start - m_End) : Vector2f(0.0f, 0.0f);
        for (Collider2D* collider : inside)
        {
            RaycastHit2D hit;
            hit.centroid = hit.point = m_Start;
            hit.normal = backwards;
            hit.collider = collider;
            HitArray2D::Append(m_Hits, hit);
        }
    }
    if (!valid)
        return int32_t(m_Hits.size());
    world->RayCast(this, ToSolver(m_Start), ToSolver(m_End));
    SortHitsByFraction(m_Hits.begin(), m_Hits.end());
    return int32_t(m_Hits.size());
}

// Called by the solver for each fixture the ray meets. The returned value steers the cast: -1
// ignores the fixture and 1 goes on with the ray at full length. Returning `fraction` instead
// would shorten the ray to this hit and lose the colliders behind it.
float RaycastQuery2D::ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction)
{
    if (m_Filter.RejectsTrigger(*fixture))
        return -1.0f;
    Collider2D* collider = ColliderOf(*fixture);
    if (collider == nullptr || collider == m_IgnoredCollider)
        return 1.0f;
    if (m_Filter.RejectsLayer(*collider) || m_Filter.RejectsDepth(*collider) ||
        m_Filter.RejectsNormal(FromSolver(normal)))
        return -1.0f;
    RaycastHit2D hit;
    hit.centroid = hit.point = FromSolver(point);
    hit.normal = FromSolver(normal);
    hit.fraction = fraction;
    hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
    hit.collider = collider;
    // A collider made of several fixtures is reported once per fixture, in no promised order. Just
    // the nearest hit is kept: with 0.6 stored, a report at 0.3 replaces it, while one at 0.8 is
    // dropped.
    if (RaycastHit2D* stored = HitArray2D::Find(m_Hits, collider))
    {
        if (stored->fraction > fraction)
            *stored = hit;
    }
    else
        HitArray2D::Append(m_Hits, hit);
    return 1.0f;
}

namespace Physics2D
{
// Adds to `hits` without disturbing what is there and returns how many were added. The hits are
// collected in a separate array so that a collider already in `hits` from another query is not
// merged with the new ones.
int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                   Collider2D* ignored, bool forceStartInColliders, RaycastHits2D& hits)
{
    Vector2f unit, end;
    if (!RayEnd(origin, direction, distance, unit, end))
        return 0;
    const size_t before = hits.size();
    RaycastHits2D found(kMemTempAlloc);
    RaycastQuery2D query(filter, ignored, origin, end, found);
    query.Run(forceStartInColliders);
    if (distance == INFINITY)
        RescaleInfiniteFractions(found.begin(), int32_t(found.size()));
    for (const RaycastHit2D& hit : found)
        HitArray2D::Append(hits, hit);
    return int32_t(hits.size() - before);
}

// Gathers and sorts every hit before copying, since which ones are nearest is known only once the
// cast has finished. `capacity` limits the copy, not the work.
int32_t Raycast(const Vector2f& origin, const Vector2f& direction, float distance, const QueryFilter2D& filter,
                Collider2D* ignored, bool forceStartInColliders, RaycastHit2D* buffer, int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    RaycastAll(origin, direction, distance, filter, ignored, forceStartInColliders, hits);
    return CopyFirstHits(hits, buffer, capacity);
}

// Unlike a ray, both ends are given, so the fractions stay relative to the line from `start` to
// `end` and need no rescaling.
int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignored,
                    bool forceStartInColliders, RaycastHits2D& hits)
{
    if (!IsFinite(start) || !IsFinite(end))
        return 0;
    const size_t before = hits.size();
    RaycastHits2D found(kMemTempAlloc);
    RaycastQuery2D query(filter, ignored, start, end, found);
    query.Run(forceStartInColliders);
    for (const RaycastHit2D& hit : found)
        HitArray2D::Append(hits, hit);
    return int32_t(hits.size() - before);
}

int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, Collider2D* ignored,
                 bool forceStartInColliders, RaycastHit2D* buffer, int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    LinecastAll(start, end, filter, ignored, forceStartInColliders, hits);
    return CopyFirstHits(hits, buffer, capacity);
}

// Treats each collider as a flat shape lying in the plane of its own z. A cast of the ray's xy
// projection gathers candidates, then the ray is intersected with each candidate's plane and the
// collider is asked about that exact point. `hits` is emptied first, even when the arguments are
// refused.
int32_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                              Collider2D* ignored, RaycastHits2D& hits)
{
    hits.clear_dealloc();
    if (!IsFinite(origin) || !IsFinite(direction) || distance != distance)
        return 0;
    const float length3 = Magnitude(direction);
    const Vector3f unit = length3 > 0.0f ? direction / length3 : Vector3f(0.0f, 0.0f, 0.0f);
    // Turns a distance along the ray into a fraction. For an unbounded ray it is 1, so fraction
    // and distance are equal, as in RaycastAll.
    const float inverse = distance == INFINITY ? 1.0f : 1.0f / distance;
    const float length = distance == INFINITY ? kInfiniteRayLength : distance;
    const Vector3f end = origin + unit * length;
    // A ray that stays at one depth crosses no collider plane. This also covers a zero direction
    // and a zero distance, where `inverse` is infinite but never used.
    if (!IsFinite(end) || std::fabs(origin.z - end.z) <= 1e-6f)
        return 0;

    QueryFilter2D filter;
    filter.acceptTriggers = QueriesHitTriggers();
    filter.filterByLayer = true;
    filter.layerMask = layerMask;
    filter.filterByDepth = true;
    filter.depthMin = origin.z;
    filter.depthMax = end.z;
    filter.normalAngleMin = -INFINITY;
    filter.normalAngleMax = INFINITY;
    RaycastHits2D found(kMemTempAlloc);
    RaycastQuery2D query(filter, ignored, Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), found);
    // Starting inside colliders is forced because a ray along z projects to a single point: from
    // (2, 3, -10) towards +z the projected start and end are both (2, 3), no cast is possible, and
    // every candidate comes from the point overlap.
    if (query.Run(true) == 0)
        return 0;

    const bool ascending = end.z > origin.z;
    // The fraction order of the flat cast says nothing about depth, so the candidates are
    // reordered by z along the ray's direction. The planes are then crossed nearest first and
    // `hits` needs no further sort.
    Sort(found.begin(), found.end(),
         [ascending](const RaycastHit2D& a, const RaycastHit2D& b)
         {
             const float za = ColliderDepth2D(*a.collider);
             const float zb = ColliderDepth2D(*b.collider);
             return ascending ? za < zb : za > zb;
         });
    const float side = ascending ? 1.0f : -1.0f;
    for (RaycastHit2D& hit : found)
    {
        const float z = ColliderDepth2D(*hit.collider);
        // Avoids dividing by a tiny z step. The earlier check does not cover this, as a long ray
        // can change depth by more than its limit with a very small unit.z.
        if (std::fabs(unit.z * side) <= 1e-6f)
            continue;
        // Distance along the ray to the collider's plane: from z -10 with unit.z 1, a collider at
        // z 0 gives t = 10, and a ray of length 100 stores the fraction 0.1. Planes at or behind
        // the origin are skipped.
        const float t = (z - origin.z) / unit.z;
        if (!(t > 0.0f))
            continue;
        const Vector2f p(origin.x + unit.x * t, origin.y + unit.y * t);
        // The projected line may touch a collider somewhere other than where the ray crosses its
        // plane, so being a candidate is not enough.
        if (!hit.collider->OverlapPoint(p))
            continue;
        hit.point = p;
        hit.distance = hit.fraction = t * inverse;
        HitArray2D::Append(hits, hit);
    }
    return int32_t(hits.size());
}

int32_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                           Collider2D* ignored, RaycastHit2D* buffer, int32_t capacity)
{
    if (capacity <= 0 || buffer == nullptr)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, ignored, hits);
    return CopyFirstHits(hits, buffer, capacity);
}
} // namespace Physics2D

// Overlaps.

OverlapQuery2D::OverlapQuery2D(const QueryFilter2D& filter, Collider2D* ignoredCollider, b2Body* ignoredBody,
                               Colliders2D& results)
    : m_Filter(filter), m_IgnoredCollider(ignoredCollider), m_IgnoredBody(ignoredBody), m_Results(results)
{
    m_Filter.Normalize();
}

// ComputeQueryAABB bounds the area, the solver reports the fixtures near it, and TestFixture
// decides exactly. Colliders already in m_Results are sorted and counted along with the new ones.
int32_t OverlapQuery2D::Run()
{
    const b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return int32_t(m_Results.size());
    b2AABB aabb;
    ComputeQueryAABB(aabb);
    world->QueryAABB(this, aabb);
    SortCollidersByDepth(m_Results.begin(), m_Results.end());
    return int32_t(m_Results.size());
}

// Returns true on every path, because false would end the solver's search and the remaining
// fixtures would go unseen.
bool OverlapQuery2D::ReportFixture(b2Fixture* fixture)
{
    if (m_Filter.RejectsTrigger(*fixture))
        return true;
    Collider2D* collider = ColliderOf(*fixture);
    if (collider == nullptr || collider == m_IgnoredCollider)
        return true;
    if (m_IgnoredBody != nullptr && fixture->body == m_IgnoredBody)
        return true;
    if (m_Filter.RejectsLayer(*collider) || m_Filter.RejectsDepth(*collider))
        return true;
    // Looking the collider up before the shape test saves testing further fixtures of one already
    // listed. A collider whose first fixture missed is not listed, so its other fixtures still get
    // their turn.
    for (const Collider2D* listed : m_Results)
    {
        if (listed == collider)
            return true;
    }
    if (TestFixture(*fixture))
        m_Results.push_back(collider);
    return true;
}

// Shapes can consist of several children, so each pair is tried until one overlaps. `xf` places
// the query shape; the fixture is placed by its own body.
bool OverlapQuery2D::ShapeOverlapsFixture(const b2Shape& shape, const b2Transform& xf, const b2Fixture& fixture)
{
    for (int32_t child = 0; child < shape.GetChildCount(); ++child)
    {
        for (int32_t other = 0; other < fixture.shape->GetChildCount(); ++other)
        {
            if (b2TestOverlap(&shape, child, fixture.shape, other, xf, fixture.body->xf))
                return true;
        }
    }
    return false;
}

void OverlapPointQuery2D::ComputeQueryAABB(b2AABB& aabb)
{
    aabb.lowerBound = aabb.upperBound = ToSolver(m_Point);
}

bool OverlapPointQuery2D::TestFixture(const b2Fixture& fixture)
{
    return fixture.shape->TestPoint(fixture.body->xf, ToSolver(m_Point));
}

// Radii below 0.00001, zero and negative ones included, turn the query into a point test through
// the base class, which holds the centre as its point.
OverlapCircleQuery2D::OverlapCircleQuery2D(const Vector2f& centre, float radius, const QueryFilter2D& filter,
                                           Collider2D* ignored, Colliders2D& results)
    : OverlapPointQuery2D(centre, filter, ignored, results), m_PointMode(radius < 0.00001f)
{
    m_Circle.m_p = ToSolver(centre);
    m_Circle.m_radius = radius;
}

void OverlapCircleQuery2D::ComputeQueryAABB(b2AABB& aabb)
{
    if (m_PointMode)
    {
        OverlapPointQuery2D::ComputeQueryAABB(aabb);
        return;
    }
    // The circle's centre is already in world coordinates, so the identity transform is used here
    // and in the shape test. The box and capsule queries do the same.
    m_Circle.ComputeAABB(&aabb, Identity(), 0, true);
}

bool OverlapCircleQuery2D::TestFixture(const b2Fixture& fixture)
{
    if (m_PointMode)
        return OverlapPointQuery2D::TestFixture(fixture);
    return ShapeOverlapsFixture(m_Circle, Identity(), fixture);
}

// `angle` is in radians. Half extents have a floor of 0.0001, so a size of (0, 2) still gives a
// box with area, 0.0001 by 1 in half extents.
OverlapBoxQuery2D::OverlapBoxQuery2D(const Vector2f& centre, const Vector2f& size, float angle,
                                     const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results)
    : OverlapQuery2D(filter, ignored, nullptr, results)
{
    float hx = size.x * 0.5f;
    float hy = size.y * 0.5f;
    hx = hx > kMinimumQuerySize ? hx : kMinimumQuerySize;
    hy = hy > kMinimumQuerySize ? hy : kMinimumQuerySize;
    m_Box.SetAsBox(hx, hy, ToSolver(centre), angle);
    m_Box.m_radius = b2GetSolverSettings().polygonRadius;
}

void OverlapBoxQuery2D::ComputeQueryAABB(b2AABB& aabb)
{
    m_Box.ComputeAABB(&aabb, Identity(), 0, true);
}

bool OverlapBoxQuery2D::TestFixture(const b2Fixture& fixture)
{
    return ShapeOverlapsFixture(m_Box, Identity(), fixture);
}

// `direction` 0 is vertical, any other value horizontal; `angle` is in radians. A vertical size of
// (1, 3) gives radius 0.5 and a segment of length 2, so the caps bring the height back to 3. A
// size of (3, 1) would give a length of -2, which is raised to 0.0001: practically a circle of
// radius 1.5.
void SetQueryCapsule2D(b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int32_t direction,
                       float angle)
{
    const float width = size.x > kMinimumQuerySize ? size.x : kMinimumQuerySize;
    const float height = size.y > kMinimumQuerySize ? size.y : kMinimumQuerySize;
    const bool vertical = direction == 0;
    const float radius = (vertical ? width : height) * 0.5f;
    float length = vertical ? height - width : width - height;
    length = length > kMinimumQuerySize ? length : kMinimumQuerySize;
    // A horizontal capsule lies along its local x axis.
    const b2Rot rotation(angle);
    // The local y axis (vertical) or x axis (horizontal) turned by the angle. At angle 0 these are
    // (0, 1) and (1, 0).
    const b2Vec2 axis = vertical ? b2Vec2(-rotation.s, rotation.c) : b2Vec2(rotation.c, rotation.s);
    const b2Vec2 middle = ToSolver(centre);
    capsule.Set(radius, middle - (0.5f * length) * axis, middle + (0.5f * length) * axis);
}

OverlapCapsuleQuery2D::OverlapCapsuleQuery2D(const Vector2f& centre, const Vector2f& size, int32_t direction,
                                             float angle, const QueryFilter2D& filter, Collider2D* ignored,
                                             Colliders2D& results)
    : OverlapQuery2D(filter, ignored, nullptr, results)
{
    SetQueryCapsule2D(m_Capsule, centre, size, direction, angle);
}

void OverlapCapsuleQuery2D::ComputeQueryAABB(b2AABB& aabb)
{
    m_Capsule.ComputeAABB(&aabb, Identity(), 0, true);
}

bool OverlapCapsuleQuery2D::TestFixture(const b2Fixture& fixture)
{
    return ShapeOverlapsFixture(m_Capsule, Identity(), fixture);
}

// Passes the collider itself as the ignored one, since it would otherwise always find its own
// fixtures.
OverlapColliderQuery2D::OverlapColliderQuery2D(Collider2D& collider, b2Body* ignoredBody, const QueryFilter2D& filter,
                                               Colliders2D& results)
    : OverlapQuery2D(filter, &collider, ignoredBody, results), m_Collider(collider)
{
}

// Joins the boxes of all children of all the collider's fixtures. The first box is copied, not
// combined, because `aabb` arrives without a value; the collider must therefore have at least one
// shape, which OverlapCollider checks.
void OverlapColliderQuery2D::ComputeQueryAABB(b2AABB& aabb)
{
    bool first = true;
    for (const b2Fixture* fixture : m_Collider.GetShapes())
    {
        for (int32_t child = 0; child < fixture->shape->GetChildCount(); ++child)
        {
            b2AABB box;
            fixture->shape->ComputeAABB(&box, fixture->body->xf, child, true);
            if (first)
                aabb = box;
            else
                aabb.Combine(aabb, box);
            first = false;
        }
    }
}

bool OverlapColliderQuery2D::TestFixture(const b2Fixture& fixture)
{
    for (const b2Fixture* own : m_Collider.GetShapes())
    {
        if (ShapeOverlapsFixture(*own->shape, own->body->xf, fixture))
            return true;
    }
    return false;
}

namespace Physics2D
{
// The count returned is the size of `results` after the query, earlier entries included; a point
// that is not finite returns 0 and leaves the array as it was. The other overlap functions filling
// an array follow the same rule.
int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results)
{
    if (!IsFinite(point))
        return 0;
    OverlapPointQuery2D query(point, filter, ignored, results);
    return query.Run();
}

// Of several colliders at the point, the one with the smallest z is returned, as the results are
// sorted by depth; null when there is none. The other single-collider forms choose alike.
Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, Collider2D* ignored)
{
    Colliders2D results(kMemTempAlloc);
    OverlapPointAll(point, filter, ignored, results);
    return FirstOrNull(results);
}

int32_t OverlapCircleAll(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignored,
                         Colliders2D& results)
{
    if (!IsFinite(centre) || !IsFinite(radius))
        return 0;
    OverlapCircleQuery2D query(centre, radius, filter, ignored, results);
    return query.Run();
}

Collider2D* OverlapCircle(const Vector2f& centre, float radius, const QueryFilter2D& filter, Collider2D* ignored)
{
    Colliders2D results(kMemTempAlloc);
    OverlapCircleAll(centre, radius, filter, ignored, results);
    return FirstOrNull(results);
}

// Takes degrees and converts them, as the query object expects radians.
int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                      Collider2D* ignored, Colliders2D& results)
{
    if (!IsFinite(centre) || !IsFinite(size) || !IsFinite(angle))
        return 0;
    OverlapBoxQuery2D query(centre, size, angle * kDegreesToRadians, filter, ignored, results);
    return query.Run();
}

Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, const QueryFilter2D& filter,
                       Collider2D* ignored)
{
    Colliders2D results(kMemTempAlloc);
    OverlapBoxAll(centre, size, angle, filter, ignored, results);
    return FirstOrNull(results);
}

// `a` and `b` are any two opposite corners: (1, 4) and (3, 0) give centre (2, 2) and size (2, 4).
// Corners that are not finite are refused by the check in OverlapBoxAll.
int32_t OverlapAreaAll(const Vector2f& a, const Vector2f& b, const QueryFilter2D& filter, Collider2D* ignored,
                       Colliders2D& results)
{
    const Vector2f centre = (a + b) * 0.5f;
    const Vector2f size(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
    return OverlapBoxAll(centre, size, 0.0f, filter, ignored, results);
}

Collider2D* OverlapArea(const Vector2f& a, const Vector2f& b, const QueryFilter2D& filter, Collider2D* ignored)
{
    Colliders2D results(kMemTempAlloc);
    OverlapAreaAll(a, b, filter, ignored, results);
    return FirstOrNull(results);
}

int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                          const QueryFilter2D& filter, Collider2D* ignored, Colliders2D& results)
{
    if (!IsFinite(centre) || !IsFinite(size) || !IsFinite(angle))
        return 0;
    OverlapCapsuleQuery2D query(centre, size, direction, angle * kDegreesToRadians, filter, ignored, results);
    return query.Run();
}

Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t direction, float angle,
                           const QueryFilter2D& filter, Collider2D* ignored)
{
    Colliders2D results(kMemTempAlloc);
    OverlapCapsuleAll(centre, size, direction, angle, filter, ignored, results);
    return FirstOrNull(results);
}

// A collider without fixtures has no area to search and returns 0. With a `rigidbody`, all
// fixtures on its body are ignored as well; with null, just the collider itself is.
int32_t OverlapCollider(Collider2D& collider, Rigidbody2D* rigidbody, const QueryFilter2D& filter, Colliders2D& results)
{
    if (collider.GetShapes().empty())
        return 0;
    b2Body* ignoredBody = rigidbody != nullptr ? rigidbody->GetBody() : nullptr;
    OverlapColliderQuery2D query(collider, ignoredBody, filter, results);
    return query.Run();
}
} // namespace Physics2D

// `hit` is written only on success. The signed conversion of the mask keeps its bits, and
// RejectsLayer converts it back before testing them. `found.collider` can be used unchecked after
// a count of 1, since each stored hit has a collider.
bool Physics2DManager::RayIntersects(const Vector3f& origin, const Vector3f& direction, float distance,
                                     uint32_t layerMask, Physics2DRaycastHit& hit)
{
    RaycastHit2D found;
    if (Physics2D::GetRayIntersection(origin, direction, distance, int32_t(layerMask), nullptr, &found, 1) != 1)
        return false;
    hit.point = found.point;
    hit.normal = found.normal;
    hit.distance = found.distance;
    hit.collider = found.collider;
    hit.rigidbody = found.collider->GetAttachedRigidbody(true);
    return true;
}
