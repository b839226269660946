// The kit's queries over the rigid-body library: broad-phase candidates,
// the filter callbacks around each shape's exact test, and the convex tests
// themselves (rays through the library's convex cast, distances, sweeps and
// penetration through GJK with EPA for the depth).

#include "Kits/PhysX/include/PxQuery.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "PhysXInternal.h"
#include "PhysXMeshes.h"

namespace orvexpx
{
using namespace detail;

namespace
{
// A convex library shape of a query geometry, on the stack.
struct QueryShape
{
    // Only boxes, spheres, capsules and convex meshes get a library shape. For triangle meshes,
    // height fields and a convex geometry with no mesh, `shape` stays null, and the queries below
    // read that null as "cannot be used here".
    explicit QueryShape(const PxGeometry& geometry)
    {
        switch (geometry.getType())
        {
        case PxGeometryType::eBOX:
            shape = new (storage) btBoxShape(ToBt(static_cast<const PxBoxGeometry&>(geometry).halfExtents));
            break;
        case PxGeometryType::eSPHERE:
            shape = new (storage) btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius);
            break;
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            // The library's capsule takes the full distance between the cap centres, hence the
            // doubling: halfHeight 1 with radius 0.5 passes 2, and the solid is 3 long along x.
            shape = new (storage) btCapsuleShapeX(capsule.radius, 2 * capsule.halfHeight);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMeshGeometry& hull = static_cast<const PxConvexMeshGeometry&>(geometry);
            if (hull.convexMesh == nullptr)
                break;
            const PxConvexMesh& mesh = *hull.convexMesh;
            // The hull reads the vertices as raw floats with a stride of one PxVec3 and copies
            // them, so it doesn't depend on the mesh's array afterwards. Indexing the first vertex
            // needs a mesh with at least one.
            btConvexHullShape* made =
                new (storage) btConvexHullShape(&mesh.getVertices()[0].x, int(mesh.getNbVertices()), sizeof(PxVec3));
            made->setLocalScaling(ToBt(hull.scale.scale));
            made->setMargin(mesh.getMargin());
            shape = made;
            break;
        }
        default:
            break;
        }
    }
    ~QueryShape()
    {
        // The shape was built in `storage` by placement new, so nothing else ends its life. The
        // virtual destructor runs the concrete type's cleanup, such as freeing a hull's point
        // array; the storage itself goes with this object.
        if (shape != nullptr)
            shape->~btConvexShape();
    }
    // A copy's `shape` would still point into the source's storage, and both destructors would
    // then end the same object.
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;

    // Sized for the largest of the four types and aligned to 16 because the library's vectors may
    // use SIMD loads that need it. A new case in the constructor must add its type to this list.
    alignas(16) unsigned char storage[std::max({sizeof(btBoxShape), sizeof(btSphereShape), sizeof(btCapsuleShapeX),
                                                sizeof(btConvexHullShape)})];
    btConvexShape* shape = nullptr;
};

bool IsUnit(const PxVec3& v)
{
    // The tolerance is on the squared length: 1.0004 squares to about 1.0008 and passes, 1.001
    // squares to about 1.002 and fails. Lengths along a ray or sweep are computed as direction
    // times distance, so a longer direction would scale the reported distances.
    return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z) && std::fabs(v.magnitudeSquared() - 1.0f) < 1e-3f;
}

bool IsFinitePose(const PxTransform& t)
{
    // One NaN or infinity here would spread through the transforms into the boxes and the GJK
    // steps, so the queries check poses before using them.
    return IsFinite(t.p.x) && IsFinite(t.p.y) && IsFinite(t.p.z) && IsFinite(t.q.x) && IsFinite(t.q.y) &&
           IsFinite(t.q.z) && IsFinite(t.q.w);
}

// Signed distance between two convex shapes (negative: penetration depth),
// with the normal on B pointing to A and the witness point on B.
float ConvexDistance(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb,
                     btVector3& normalOnB, btVector3& pointOnB)
{
    // The simplex and the penetration solver are working state of one run, so each call builds its
    // own and nothing is shared between queries.
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector detector(a, b, &simplex, &epa);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    // No cut-off by distance: separated pairs must also give a result, because pointDistance and
    // the start test of a sweep use the positive values.
    input.m_maximumDistanceSquared = BT_LARGE_FLOAT;
    btPointCollector result;
    detector.getClosestPoints(input, result, nullptr);
    // Without a result the pair counts as very far apart, so the callers that test for <= 0 see no
    // overlap. The normal and point are then mere placeholders: straight up, and B's origin.
    if (!result.m_hasResult)
    {
        normalOnB = btVector3(0, 1, 0);
        pointOnB = tb.getOrigin();
        return BT_LARGE_FLOAT;
    }
    normalOnB = result.m_normalOnBInWorld;
    pointOnB = result.m_pointInWorld;
    return result.m_distance;
}

// A shape's own convex library shape.
const btConvexShape* ConvexOf(const ShapeCore& shape)
{
    // Null both for a shape without a collision shape and for a concave one; TestCandidates takes
    // null as the sign to try the triangle path.
    return shape.collisionShape != nullptr && shape.collisionShape->isConvex()
               ? static_cast<const btConvexShape*>(shape.collisionShape)
               : nullptr;
}

// The first hit of a ray on one convex shape: fraction along the ray (0 at
// the start when it starts inside) and normal.
struct RayOnShape : btCollisionWorld::RayResultCallback
{
    // Stays zero until a hit is stored, which RayConvex allows for before it normalizes.
    btVector3 normal{0, 0, 0};
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        (void)normalInWorldSpace;
        // Overriding this method means the base's fields must be kept here: the fraction gives the
        // distance, and the object pointer is what hasHit() looks at.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Taken as it comes, whatever the flag says: for a convex shape the library has already
        // turned the normal into world space.
        normal = result.m_hitNormalLocal;
        return result.m_hitFraction;
    }
};

// Whether the point lies in (or on) the geometry at the pose.
bool Contains(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& point)
{
    // In the geometry's own frame the shapes are centred at the origin and aligned to the axes, so
    // the pose's rotation needs no further thought below.
    const PxVec3 local = pose.transformInv(point);
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        return std::fabs(local.x) <= h.x && std::fabs(local.y) <= h.y && std::fabs(local.z) <= h.z;
    }
    case PxGeometryType::eSPHERE:
    {
        const float r = static_cast<const PxSphereGeometry&>(geometry).radius;
        return local.magnitudeSquared() <= r * r;
    }
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        // The nearest point of the capsule's axis segment, found by clamping x. With halfHeight 1,
        // radius 0.5 and a local point (1.3, 0.3, 0), x clamps to 1, the squared offset is 0.09 +
        // 0.09 = 0.18, and 0.18 <= 0.25 puts the point inside.
        const float x = std::max(-capsule.halfHeight, std::min(capsule.halfHeight, local.x));
        return (local - PxVec3(x, 0, 0)).magnitudeSquared() <= capsule.radius * capsule.radius;
    }
    default:
        // Other types, convex meshes among them, have no test here and count as outside, so
        // RayConvex leaves them to the library's cast.
        return false;
    }
}

// The ray's entry into a convex shape of the geometry at a pose; false for a
// miss.
bool RayConvex(const PxVec3& origin, const PxVec3& dir, float distance, const btConvexShape* convex,
               const PxGeometry& geometry, const PxTransform& at, PxRaycastHit& hit)
{
    // Inside (or on) the shape: a hit at the start.
    if (Contains(geometry, at, origin))
    {
        // A start inside is told by distance 0. The position is zeroed rather than set to the
        // origin, and the normal simply opposes the ray, since no surface point was found.
        hit.distance = 0;
        hit.position = PxVec3(0, 0, 0);
        hit.normal = -dir;
        return true;
    }
    const btTransform pose = ToBt(at);
    const btVector3 from = ToBt(origin);
    const btVector3 to = ToBt(origin + dir * distance);
    RayOnShape result;
    // The library names an object in the result only; the shape and pose are
    // what it tests.
    static btCollisionObject s_Named;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                    btTransform(btQuaternion::getIdentity(), to), &s_Named, convex, pose, result);
    // hasHit() tests the stored object pointer, not the fraction. That is why a real object's
    // address goes into the call even though its own shape and pose are not used.
    if (!result.hasHit())
        return false;
    // The fraction runs over the segment from origin to origin + dir * distance, so 0.25 of a ray
    // of length 8 is a hit at 2.
    hit.distance = result.m_closestHitFraction * distance;
    hit.position = origin + dir * hit.distance;
    btVector3 n = result.normal;
    // Normalizing a zero vector would divide by zero and hand out NaN.
    if (n.length2() > 0)
        n.normalize();
    hit.normal = FromBt(n);
    return true;
}

// A convex cast of `moving` from `pose` along the direction against the
// shape; initial overlaps give distance 0 (or the MTD with eMTD).
bool SweepConvex(const btConvexShape* moving, const PxTransform& pose, const PxVec3& dir, float distance,
                 const btConvexShape* target, const btTransform& targetPose, PxHitFlags flags, PxSweepHit& hit)
{
    btVector3 normalOnB, pointOnB;
    const btTransform from = ToBt(pose);
    // The cast below is for shapes that start apart, so the start pose is measured first. Exact
    // touching, distance 0, already counts as an initial overlap.
    const float startDistance = ConvexDistance(moving, from, target, targetPose, normalOnB, pointOnB);
    if (startDistance <= 0)
    {
        hit.position = PxVec3(0, 0, 0);
        if (flags & PxHitFlag::eMTD)
        {
            // With eMTD the distance is the negative depth: a start 0.2 deep reports -0.2, with
            // the normal pointing from the target to the moving shape and the position on the
            // target. As QueryRun compares plain distances, a deeper overlap ranks as the nearer
            // hit.
            hit.distance = startDistance;
            hit.normal = FromBt(normalOnB);
            hit.position = FromBt(pointOnB);
        }
        else
        {
            hit.distance = 0;
            hit.normal = -dir;
        }
        return true;
    }
    // Only the origin moves; the rotation is that of the start for the whole sweep. The target is
    // passed with the same pose twice, so it stands still during the cast.
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBt(dir) * distance);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btContinuousConvexCollision cast(moving, target, &simplex, &epa);
    btConvexCast::CastResult result;
    result.m_fraction = 1;
    if (!cast.calcTimeOfImpact(from, to, targetPose, targetPose, result) || result.m_fraction > 1)
        return false;
    // The time of impact is a fraction of the whole travel: 0.5 over a distance of 6 gives 3.
    hit.distance = result.m_fraction * distance;
    btVector3 n = result.m_normal;
    if (n.length2() > 0)
        n.normalize();
    // The normal faces the moving geometry.
    if (n.dot(ToBt(dir)) > 0)
        n = -n;
    hit.normal = FromBt(n);
    hit.position = FromBt(result.m_hitPoint);
    return true;
}

// The candidate objects of one query: the first few held in place, so that a
// query over a scene of a few objects allocates nothing; more go to the
// kit's heap.
class CandidateList
{
public:
    void push_back(const btCollisionObject* object)
    {
        // The 17th object triggers the switch: the 16 held in place are copied over first, then it
        // is appended. From then on `m_More` holds the complete list in one run of memory, and the
        // in-place array is no longer read.
        if (m_Count < kInPlace)
            m_InPlace[m_Count] = object;
        else
        {
            if (m_Count == kInPlace)
                m_More.assign(m_InPlace, m_InPlace + kInPlace);
            m_More.push_back(object);
        }
        ++m_Count;
    }
    // Must pick the array by the same limit as push_back: at exactly 16 objects `m_More` is still
    // empty. A further push can move the list, so the pointers hold only until then.
    const btCollisionObject* const* begin() const { return m_Count <= kInPlace ? m_InPlace : m_More.data(); }
    const btCollisionObject* const* end() const { return begin() + m_Count; }

private:
    static constexpr size_t kInPlace = 16;
    // Left uninitialized; only the first `m_Count` entries carry meaning, and only while the count
    // is at most kInPlace.
    const btCollisionObject* m_InPlace[kInPlace];
    size_t m_Count = 0;
    KitVector<const btCollisionObject*> m_More;
};

// Candidate objects of a ray or a box, in the broad phase's order.
struct RayCandidates : btBroadphaseRayCallback
{
    // Must be set before the walk starts, because process() writes through it without a test.
    CandidateList* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override
    {
        // The collision world stores its collision object as the proxy's client pointer, which
        // makes this cast valid. Nothing is tested here, so the list holds objects whose boxes
        // qualify, not hits.
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

struct BoxCandidates : btBroadphaseAabbCallback
{
    CandidateList* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override
    {
        // As for rays, objects are only gathered; filter callbacks and exact tests run after the
        // broad phase's walk is over.
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

// Calls `visit` for each shape an object stands for.
template<class Visit>
void ForEachShapeIn(const btCollisionObject* object, Visit&& visit)
{
    // The tag tells what the object stands for: one shape when its `shape` is set, otherwise its
    // actor's shapes that have a child index of 0 or more. Objects without a tag are skipped.
    // `visit` returns nothing that could stop the loop, so a caller that wants to end early must
    // ignore the remaining calls.
    const ObjectTag* tag = static_cast<const ObjectTag*>(object->getUserPointer());
    if (tag == nullptr)
        return;
    if (tag->shape != nullptr)
        visit(*tag->shape);
    else
        for (ShapeCore* shape : tag->actor->shapes)
            if (shape->childIndex >= 0)
                visit(*shape);
}

// The walk of one scene query: flags, pre-filter, the exact test, the
// post-filter, and the block and touches of the callback.
template<class Hit>
class QueryRun
{
public:
    QueryRun(PxHitCallback<Hit>& hits, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall,
             bool hasDistance)
        : m_Hits(hits), m_Data(filterData), m_Filter(filterCall), m_HasDistance(hasDistance)
    {
        // Cleared at once so that a callback object used again carries nothing over. The queries
        // build the run before checking their arguments, so even a refused query ends with an
        // empty result.
        hits.hasBlock = false;
        hits.nbTouches = 0;
    }

    // The hit type of a shape before its test.
    PxQueryHitType::Enum Admit(const ShapeCore& shape, PxHitFlags& flags)
    {
        const ActorCore& actor = *shape.actor;
        const PxQueryFlags kind = actor.IsDynamic() ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
        // The static or dynamic choice comes first, so the filter callback is not called for
        // actors the query didn't ask for.
        if ((m_Data.flags & kind) == 0)
            return PxQueryHitType::eNONE;
        // Without a pre-filter each remaining shape counts as blocking; a touch can then still
        // come from the post-filter or from eNO_BLOCK.
        if ((m_Data.flags & PxQueryFlag::ePREFILTER) == 0 || m_Filter == nullptr)
            return PxQueryHitType::eBLOCK;
        // `flags` goes to the callback by reference, so a filter can change the hit flags for this
        // one shape; the exact test then runs with the changed value.
        return m_Filter->preFilter(m_Data.data, &shape, actor.actor, flags);
    }

    // Takes a found hit; false ends the query.
    bool Take(Hit& hit, const ShapeCore& shape, PxQueryHitType::Enum type)
    {
        // Shape and actor are filled in before the post-filter runs, since that callback gets the
        // hit and may look at them.
        hit.shape = const_cast<ShapeCore*>(&shape);
        hit.actor = shape.actor->actor;
        // The post-filter's answer replaces the pre-filter's; the two are not combined.
        if ((m_Data.flags & PxQueryFlag::ePOSTFILTER) != 0 && m_Filter != nullptr)
            type = m_Filter->postFilter(m_Data.data, hit);
        // Comes after both filters so that a block from either one is turned into a touch.
        if (type == PxQueryHitType::eBLOCK && (m_Data.flags & PxQueryFlag::eNO_BLOCK) != 0)
            type = PxQueryHitType::eTOUCH;
        if (type == PxQueryHitType::eNONE)
            return true;
        // The first hit that was not filtered out is enough, touch or block. It is stored as the
        // block in both cases, and false ends the walk.
        if ((m_Data.flags & PxQueryFlag::eANY_HIT) != 0)
        {
            m_Hits.block = hit;
            m_Hits.hasBlock = true;
            return false;
        }
        if (type == PxQueryHitType::eBLOCK)
        {
            // Candidates don't come in order of distance, so the nearest block is kept: blocks
            // found at 5, 3 and 4 leave 3. On a tie the earlier one stays.
            if (!m_Hits.hasBlock || (m_HasDistance && Distance(hit) < Distance(m_Hits.block)))
                m_Hits.block = hit;
            m_Hits.hasBlock = true;
            // With distances a nearer block may still follow, so the walk goes on. An overlap has
            // no nearer or farther, so its first block ends it.
            return m_HasDistance;
        }
        // A caller without a touch buffer only wants the block; touches are dropped and the search
        // continues.
        if (m_Hits.maxNbTouches == 0)
            return true;
        // The buffer is handed over when the next touch needs room, not when it fills: with room
        // for 4, the fifth touch sends the first 4. The count is reset before the call, and if the
        // callback returns false the query ends without storing the touch in hand.
        if (m_Hits.nbTouches == m_Hits.maxNbTouches)
        {
            const PxU32 count = m_Hits.nbTouches;
            m_Hits.nbTouches = 0;
            if (!m_Hits.processTouches(m_Hits.touches, count))
                return false;
        }
        m_Hits.touches[m_Hits.nbTouches++] = hit;
        return true;
    }

    // Runs at the end of every query, refused ones included, so that finalizeQuery() is called
    // exactly once per run.
    bool Finish()
    {
        if (m_Hits.hasBlock && m_HasDistance)
        {
            // Touches behind the block are not seen.
            PxU32 kept = 0;
            // Compacts in place, which works because `kept` never gets ahead of `i`. With the
            // block at 3, touches at 1, 5 and 3 leave 1 and 3: a touch level with the block stays.
            for (PxU32 i = 0; i < m_Hits.nbTouches; ++i)
                if (Distance(m_Hits.touches[i]) <= Distance(m_Hits.block))
                    m_Hits.touches[kept++] = m_Hits.touches[i];
            m_Hits.nbTouches = kept;
        }
        m_Hits.finalizeQuery();
        return m_Hits.hasAnyHits();
    }

private:
    static float Distance(const PxQueryHit& hit)
    {
        // Overlap hits have no distance field, so the cast must be compiled only for located hits.
        // It is valid there because the object passed in really is a `Hit`.
        if constexpr (std::is_base_of_v<PxLocationHit, Hit>)
            return static_cast<const PxLocationHit&>(hit).distance;
        return 0;
    }

    PxHitCallback<Hit>& m_Hits;
    // Held by reference, like the callback, so both must outlive the run; in the queries below
    // they are the caller's own arguments.
    const PxQueryFilterData& m_Data;
    PxQueryFilterCallback* m_Filter;
    bool m_HasDistance;
};

// Queries only read the world; the broad phase's walks are not const.
btCollisionWorld* WorldOf(const PxScene& scene)
{
    return SceneCore::Of(scene).world;
}

// A distance the library can handle: an infinite one stops past the scene.
float ClipToScene(const PxScene& scene, const PxVec3& origin, float distance)
{
    btVector3 low, high;
    WorldOf(scene)->getBroadphase()->getBroadphaseAabb(low, high);
    // The box's diagonal plus the way to its centre reaches past every point of the box. With a
    // diagonal of 20 and an origin 50 from the centre the reach is 71: an infinite distance
    // becomes 71, one of 30 stays. Left infinite, it would give NaN as soon as it was multiplied
    // by a zero component of the direction.
    const float reach = FromBt(high - low).magnitude() + (origin - FromBt((low + high) * 0.5f)).magnitude() + 1.0f;
    return IsFinite(reach) ? std::min(distance, reach) : distance;
}

void BoxCandidatesOf(const PxScene& scene, const btVector3& low, const btVector3& high,
                     CandidateList& out)
{
    BoxCandidates callback;
    callback.out = &out;
    WorldOf(scene)->getBroadphase()->aabbTest(low, high, callback);
}

// The nearest hit of `triangleTest` (a world triangle, the flags, the hit to
// fill -> found) over the triangles of a triangle-mesh shape in the box; an
// overlap takes the first.
template<class Hit, class TriangleTest>
bool NearestTriangleHit(const ShapeCore& shape, const btVector3& low, const btVector3& high, PxHitFlags flags,
                        TriangleTest& triangleTest, Hit& best)
{
    bool found = false;
    // The triangles arrive in world space. The lambda returns true to go on to the next one and
    // false to stop the walk.
    ForEachTriangle(TriangleGeometryOf(shape.geometry), PxShapeGlobalPose(shape), low, high,
                    [&](const WorldTriangle& triangle)
                    {
                        Hit hit;
                        if constexpr (std::is_base_of_v<PxLocationHit, Hit>)
                            hit.flags = flags;
                        if (!triangleTest(triangle, flags, hit))
                            return true;
                        // Set here because the triangle tests know only the geometry of one
                        // triangle, not its place in the mesh.
                        hit.faceIndex = triangle.faceIndex;
                        if constexpr (std::is_base_of_v<PxLocationHit, Hit>)
                        {
                            // `best` means nothing until `found` is set, so the first hit is taken
                            // without a comparison.
                            if (!found || hit.distance < best.distance)
                                best = hit;
                            found = true;
                            return true;
                        }
                        best = hit;
                        found = true;
                        return false;
                    });
    return found;
}

// A triangle as a convex library shape at the identity pose.
struct TriangleConvex
{
    // Without a margin the triangle is a flat face, so distances are measured to its true surface.
    // Its corners are already in world space, which is why callers pass the identity transform
    // with it.
    explicit TriangleConvex(const WorldTriangle& t) : shape(t.v[0], t.v[1], t.v[2]) { shape.setMargin(0); }
    btTriangleShape shape;
};

// The ray's crossing of a triangle (its front face only unless both sides
// are asked): distance, the face normal against the ray, u and v.
bool RayTriangle(const PxVec3& origin, const PxVec3& dir, float distance, const WorldTriangle& t, PxHitFlags flags,
                 PxRaycastHit& hit)
{
    const btVector3 o = ToBt(origin), d = ToBt(dir);
    const btVector3 e1 = t.v[1] - t.v[0], e2 = t.v[2] - t.v[0];
    // A triangle without a usable area (or whose area over- or underflows a
    // float) is never hit.
    btVector3 normal = e1.cross(e2);
    // The cross product's squared length, which is four times the squared area; its root below
    // makes the normal a unit vector.
    const btScalar area2 = normal.length2();
    if (!(area2 > 1e-30f) || !std::isfinite(area2))
        return false;
    normal /= std::sqrt(area2);
    // The front is the side from which the corners run counter-clockwise. For (0,0,0), (1,0,0),
    // (0,1,0) the normal is (0,0,1): a ray going down -z meets the front, one going up +z needs
    // eMESH_BOTH_SIDES.
    const bool front = normal.dot(d) < 0;
    if (!front && (flags & PxHitFlag::eMESH_BOTH_SIDES) == 0)
        return false;
    // Every range test is written to fail for NaN: an origin far beyond the
    // triangle's size overflows the products below to infinities whose sums
    // are NaN, and such a ray must miss.
    const btVector3 p = d.cross(e2);
    // This equals minus the direction's dot product with the unnormalized normal, so it nears zero
    // when the ray runs parallel to the plane, where 1 / det would blow up.
    const btScalar det = e1.dot(p);
    if (!(std::fabs(det) >= 1e-12f))
        return false;
    const btScalar inv = 1 / det;
    const btVector3 s = o - t.v[0];
    // For the triangle above, with origin (0.25, 0.25, 2) and direction (0,0,-1): p is (1,0,0),
    // det is 1, and u = 0.25. Next q is (0, 2, -0.25), so v = 0.25 and the distance along the ray
    // is 2.
    const btScalar u = s.dot(p) * inv;
    if (!(u >= 0 && u <= 1))
        return false;
    const btVector3 q = s.cross(e1);
    const btScalar v = d.dot(q) * inv;
    if (!(v >= 0 && u + v <= 1))
        return false;
    const btScalar along = e2.dot(q) * inv;
    // Refuses crossings behind the origin as well as those past the end of the ray.
    if (!(along >= 0 && along <= distance))
        return false;
    hit.distance = along;
    hit.position = origin + dir * along;
    hit.normal = FromBt(front ? normal : -normal);
    // u and v are the weights of the second and third corner; the first has 1 - u - v.
    hit.u = u;
    hit.v = v;
    return true;
}

// Runs `test` (the shape, its convex, the flags, the hit to fill -> found)
// on every admitted convex shape of the candidates, and `triangleTest` on
// the triangles in [low, high] of every admitted triangle-mesh shape, until
// the run ends.
template<class Hit, class Test, class TriangleTest>
void TestCandidates(QueryRun<Hit>& run, const CandidateList& candidates, PxHitFlags hitFlags,
                    const btVector3& low, const btVector3& high, Test&& test, TriangleTest&& triangleTest)
{
    bool going = true;
    for (const btCollisionObject* object : candidates)
    {
        ForEachShapeIn(object,
                       [&](const ShapeCore& shape)
                       {
                           // ForEachShapeIn cannot be stopped from here, so once the run has ended
                           // the object's other shapes are passed over one by one.
                           if (!going)
                               return;
                           // A fresh copy for each shape, so that a pre-filter's change to one
                           // shape's flags doesn't leak into the next.
                           PxHitFlags flags = hitFlags;
                           const PxQueryHitType::Enum type = run.Admit(shape, flags);
                           if (type == PxQueryHitType::eNONE)
                               return;
                           const btConvexShape* convex = ConvexOf(shape);
                           if (convex == nullptr)
                           {
                               Hit nearest;
                               // A mesh gives at most one hit, that of its nearest triangle, so
                               // the post-filter sees the mesh once and not once per triangle.
                               // Shapes that are neither convex nor made of triangles are passed
                               // over.
                               if (IsTriangleGeometry(shape.geometry.getType()) &&
                                   NearestTriangleHit(shape, low, high, flags, triangleTest, nearest))
                                   going = run.Take(nearest, shape, type);
                               return;
                           }
                           Hit hit;
                           // Set before the test so that the post-filter finds the flags in the
                           // hit; overlap hits have no such field.
                           if constexpr (std::is_base_of_v<PxLocationHit, Hit>)
                               hit.flags = flags;
                           if (test(shape, convex, flags, hit))
                               going = run.Take(hit, shape, type);
                       });
        // Leaves the outer loop; the check inside the lambda only silences the rest of the current
        // object.
        if (!going)
            break;
    }
}
} // namespace

bool PxGeometryIsValid(const PxGeometry& geometry)
{
    return IsValidGeometry(geometry);
}

const PxGeometry& PxShapeGeometry(const PxShape& shape)
{
    // The result refers to the geometry held by the shape itself, so it must not be kept beyond
    // the shape. Types not named in the switch are answered as a sphere.
    const PxGeometryHolder& g = ShapeCore::Of(shape).geometry;
    switch (g.getType())
    {
    case PxGeometryType::eBOX:
        return g.box();
    case PxGeometryType::eCAPSULE:
        return g.capsule();
    case PxGeometryType::eCONVEXMESH:
        return g.convexMesh();
    case PxGeometryType::eTRIANGLEMESH:
        return g.triangleMesh();
    case PxGeometryType::eHEIGHTFIELD:
        return g.heightField();
    default:
        return g.sphere();
    }
}

PxTransform PxShapeGlobalPose(const PxShape& shape)
{
    const ShapeCore& s = ShapeCore::Of(shape);
    // The order matters: the local pose is applied first, then the actor's. With the actor at
    // (10,0,0) turned 90 degrees about z, a local offset of (1,0,0) ends up at (10,1,0).
    return s.actor->GlobalPose() * s.localPose;
}

bool PxSceneQuery::raycast(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, float distance,
                           PxRaycastCallback& hits, PxHitFlags hitFlags, const PxQueryFilterData& filterData,
                           PxQueryFilterCallback* filterCall)
{
    QueryRun<PxRaycastHit> run(hits, filterData, filterCall, true);
    // Written as !(distance >= 0) so that NaN is refused along with negative values. Infinity
    // passes and is cut down by ClipToScene.
    if (!IsFinite(origin.x) || !IsFinite(origin.y) || !IsFinite(origin.z) || !IsUnit(unitDir) || !(distance >= 0))
    {
        ORVEXPX_REFUSE("PxScene::raycast: the origin, direction or distance is not valid");
        return run.Finish();
    }
    distance = ClipToScene(scene, origin, distance);
    CandidateList candidates;
    RayCandidates callback;
    callback.out = &candidates;
    const btVector3 from = ToBt(origin), to = ToBt(origin + unitDir * distance);
    const btVector3 dir = to - from;
    // The broad phase's box test multiplies by these inverses. An axis on which the ray doesn't
    // move gets a huge number in place of a division by zero.
    for (int i = 0; i < 3; ++i)
        callback.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
    // The signs tell the box test which side of a box the ray meets first on each axis, so they
    // must be taken after the inverses are set.
    callback.m_signs[0] = callback.m_rayDirectionInverse[0] < 0;
    callback.m_signs[1] = callback.m_rayDirectionInverse[1] < 0;
    callback.m_signs[2] = callback.m_rayDirectionInverse[2] < 0;
    // The inverse direction above is of the whole segment, so the segment
    // runs over t in [0, 1]; its squared length would cut rays shorter
    // than 1 short.
    callback.m_lambda_max = 1;
    WorldOf(scene)->getBroadphase()->rayTest(from, to, callback);
    // The box around the segment, built from both ends because the ray may run towards lower
    // coordinates. It limits which triangles of a mesh are looked at.
    btVector3 low = from, high = from;
    low.setMin(to);
    high.setMax(to);
    TestCandidates(
        run, candidates, hitFlags, low, high,
        [&](const ShapeCore& shape, const btConvexShape* convex, PxHitFlags, PxRaycastHit& hit)
        { return RayConvex(origin, unitDir, distance, convex, PxShapeGeometry(shape), PxShapeGlobalPose(shape), hit); },
        [&](const WorldTriangle& triangle, PxHitFlags flags, PxRaycastHit& hit)
        { return RayTriangle(origin, unitDir, distance, triangle, flags, hit); });
    return run.Finish();
}

bool PxSceneQuery::sweep(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose,
                         const PxVec3& unitDir, float distance, PxSweepCallback& hits, PxHitFlags hitFlags,
                         const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall)
{
    QueryRun<PxSweepHit> run(hits, filterData, filterCall, true);
    // Built before the checks because its null `shape` is one of them: a triangle mesh or height
    // field cannot be the moving geometry.
    QueryShape moving(geometry);
    if (moving.shape == nullptr || !IsValidGeometry(geometry) || !IsFinitePose(pose) || !IsUnit(unitDir) ||
        !(distance >= 0))
    {
        ORVEXPX_REFUSE("PxScene::sweep: the geometry, pose, direction or distance is not valid");
        return run.Finish();
    }
    distance = ClipToScene(scene, pose.p, distance);
    btVector3 low, high;
    moving.shape->getAabb(ToBt(pose), low, high);
    // The moving shape keeps its rotation, so its box at the end is the start box shifted by the
    // travel, and the union covers the whole path. A box from -1 to 1 on x that moves 5 along x
    // gives -1 to 6.
    const btVector3 travel = ToBt(unitDir * distance);
    btVector3 endLow = low + travel, endHigh = high + travel;
    low.setMin(endLow);
    high.setMax(endHigh);
    CandidateList candidates;
    BoxCandidatesOf(scene, low, high, candidates);
    TestCandidates(
        run, candidates, hitFlags, low, high,
        [&](const ShapeCore& shape, const btConvexShape* convex, PxHitFlags flags, PxSweepHit& hit) {
            return SweepConvex(moving.shape, pose, unitDir, distance, convex, ToBt(PxShapeGlobalPose(shape)), flags,
                               hit);
        },
        [&](const WorldTriangle& triangle, PxHitFlags flags, PxSweepHit& hit)
        {
            TriangleConvex target(triangle);
            return SweepConvex(moving.shape, pose, unitDir, distance, &target.shape, btTransform::getIdentity(), flags,
                               hit);
        });
    return run.Finish();
}

bool PxSceneQuery::overlap(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose,
                           PxOverlapCallback& hits, const PxQueryFilterData& filterData,
                           PxQueryFilterCallback* filterCall)
{
    // No distance, so QueryRun stops at the first block and doesn't trim the touches at the end.
    QueryRun<PxOverlapHit> run(hits, filterData, filterCall, false);
    QueryShape query(geometry);
    if (query.shape == nullptr || !IsValidGeometry(geometry) || !IsFinitePose(pose))
    {
        ORVEXPX_REFUSE("PxScene::overlap: the geometry or pose is not valid");
        return run.Finish();
    }
    btVector3 low, high;
    const btTransform at = ToBt(pose);
    query.shape->getAabb(at, low, high);
    CandidateList candidates;
    BoxCandidatesOf(scene, low, high, candidates);
    TestCandidates(
        run, candidates, 0, low, high,
        [&](const ShapeCore& shape, const btConvexShape* convex, PxHitFlags, PxOverlapHit&)
        {
            btVector3 normal, point;
            // Touching counts as overlapping. The boxes of the broad phase only suggest
            // candidates, and this is the test that decides.
            return ConvexDistance(query.shape, at, convex, ToBt(PxShapeGlobalPose(shape)), normal, point) <= 0;
        },
        [&](const WorldTriangle& triangle, PxHitFlags, PxOverlapHit&)
        {
            TriangleConvex target(triangle);
            btVector3 normal, point;
            return ConvexDistance(query.shape, at, &target.shape, btTransform::getIdentity(), normal, point) <= 0;
        });
    return run.Finish();
}

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                               const PxTransform& pose, float maxDistance, PxHitFlags hitFlags, PxU32 maxHits,
                               PxRaycastHit* rayHits)
{
    if (IsTriangleGeometry(geometry.getType()))
    {
        const PxGeometry& mesh = geometry;
        if (maxHits == 0 || !IsValidMeshGeometry(mesh) || !IsUnit(unitDir) || !(maxDistance >= 0) || !IsFinitePose(pose) ||
            !origin.isFinite())
            return 0;
        // An infinite maxDistance would put NaN or infinity into the box, so the box uses a capped
        // reach. The triangle test itself still gets the full distance.
        const float reach = std::min(maxDistance, 1e18f);
        btVector3 low = ToBt(origin), high = low;
        low.setMin(ToBt(origin + unitDir * reach));
        high.setMax(ToBt(origin + unitDir * reach));
        bool found = false;
        ForEachTriangle(mesh, pose, low, high,
                        [&](const WorldTriangle& triangle)
                        {
                            PxRaycastHit hit;
                            hit.flags = hitFlags;
                            // Only the nearest crossing is kept, in the first entry, so the result
                            // is 0 or 1 however large maxHits is. After a miss on a mesh the
                            // caller's buffer is untouched.
                            if (RayTriangle(origin, unitDir, maxDistance, triangle, hitFlags, hit) &&
                                (!found || hit.distance < rayHits[0].distance))
                            {
                                hit.faceIndex = triangle.faceIndex;
                                rayHits[0] = hit;
                                found = true;
                            }
                            return true;
                        });
        return found ? 1 : 0;
    }
    QueryShape shape(geometry);
    if (maxHits == 0 || shape.shape == nullptr || !IsUnit(unitDir) || !(maxDistance >= 0) || !IsFinitePose(pose))
        return 0;
    // Clears what the caller's entry held before, since RayConvex fills in only distance, position
    // and normal. Unlike the mesh path, this happens even when the ray then misses.
    rayHits[0] = PxRaycastHit();
    rayHits[0].flags = hitFlags;
    return RayConvex(origin, unitDir, maxDistance, shape.shape, geometry, pose, rayHits[0]) ? 1 : 0;
}

bool PxGeometryQuery::sweep(const PxVec3& unitDir, float distance, const PxGeometry& geometry0,
                            const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1,
                            PxSweepHit& sweepHit, PxHitFlags hitFlags)
{
    QueryShape moving(geometry0), target(geometry1);
    // Both sides must be convex here: a triangle mesh or height field leaves a null shape and the
    // answer is false.
    if (moving.shape == nullptr || target.shape == nullptr || !IsUnit(unitDir) || !(distance >= 0) ||
        !IsFinitePose(pose0) || !IsFinitePose(pose1))
        return false;
    sweepHit = PxSweepHit();
    sweepHit.flags = hitFlags;
    return SweepConvex(moving.shape, pose0, unitDir, distance, target.shape, ToBt(pose1), hitFlags, sweepHit);
}

bool PxGeometryQuery::overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
                              const PxTransform& pose1)
{
    QueryShape a(geometry0), b(geometry1);
    if (a.shape == nullptr || b.shape == nullptr || !IsFinitePose(pose0) || !IsFinitePose(pose1))
        return false;
    btVector3 normal, point;
    // As in the scene's overlap, a distance of exactly 0 is an overlap.
    return ConvexDistance(a.shape, ToBt(pose0), b.shape, ToBt(pose1), normal, point) <= 0;
}

bool PxGeometryQuery::computePenetration(PxVec3& direction, float& depth, const PxGeometry& geometry0,
                                         const PxTransform& pose0, const PxGeometry& geometry1,
                                         const PxTransform& pose1)
{
    // The outputs are set first, so every early false leaves a zero direction and depth behind.
    direction = PxVec3(0, 0, 0);
    depth = 0;
    if (!IsFinitePose(pose0) || !IsFinitePose(pose1))
        return false;
    // A convex geometry against a triangle mesh (either way round): the
    // deepest of its triangles.
    const bool meshFirst = IsTriangleGeometry(geometry0.getType());
    if (meshFirst || IsTriangleGeometry(geometry1.getType()))
    {
        // With triangle geometries on both sides the one chosen as convex yields no shape, and the
        // call returns false below.
        const PxGeometry& convexGeometry = meshFirst ? geometry1 : geometry0;
        const PxTransform& convexPose = meshFirst ? pose1 : pose0;
        const PxGeometry& mesh = meshFirst ? geometry0 : geometry1;
        QueryShape convex(convexGeometry);
        if (convex.shape == nullptr || !IsValidMeshGeometry(mesh))
            return false;
        btVector3 low, high;
        convex.shape->getAabb(ToBt(convexPose), low, high);
        float deepest = 0;
        ForEachTriangle(mesh, meshFirst ? pose0 : pose1, low, high,
                        [&](const WorldTriangle& triangle)
                        {
                            TriangleConvex target(triangle);
                            btVector3 normal, point;
                            const float distance = ConvexDistance(convex.shape, ToBt(convexPose), &target.shape,
                                                                  btTransform::getIdentity(), normal, point);
                            // Starting from 0, only true penetration gets in, and the most
                            // negative distance wins: -0.1, -0.3 and -0.2 leave -0.3.
                            if (distance < deepest)
                            {
                                deepest = distance;
                                // The direction is the way to push geometry0 out. The normal
                                // points from the triangle to the convex shape, so it is right
                                // when the convex is geometry0 and reversed when the mesh is. For
                                // a box sunk into a floor that is (0,1,0) for the box and (0,-1,0)
                                // for the floor.
                                direction = FromBt(meshFirst ? -normal : normal);
                            }
                            return true;
                        });
        depth = -deepest;
        return deepest < 0;
    }
    QueryShape a(geometry0), b(geometry1);
    if (a.shape == nullptr || b.shape == nullptr)
        return false;
    btVector3 normal, point;
    const float distance = ConvexDistance(a.shape, ToBt(pose0), b.shape, ToBt(pose1), normal, point);
    // Mere touching is no penetration here, though overlap() counts it: at distance 0 there is no
    // depth to resolve.
    if (distance >= 0)
        return false;
    // The normal sits on geometry1 and points to geometry0, so moving geometry0 along it by
    // `depth` separates the pair.
    direction = FromBt(normal);
    depth = -distance;
    return true;
}

float PxGeometryQuery::pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose,
                                     PxVec3* closestPoint)
{
    QueryShape shape(geometry);
    // The default answer is the point itself. It stands for a point inside or on the geometry, and
    // also for a geometry or pose that cannot be tested; both return 0.
    if (closestPoint != nullptr)
        *closestPoint = point;
    if (shape.shape == nullptr || !IsFinitePose(pose))
        return 0;
    // A sphere of radius and margin 0 is a single point, which lets the same GJK routine measure
    // from it with nothing to subtract.
    btSphereShape probe(0);
    probe.setMargin(0);
    btVector3 normal, onShape;
    // The probe goes in as A because the witness point is reported on B, the geometry, and that is
    // the closest point the caller wants.
    const float distance = ConvexDistance(&probe, btTransform(btQuaternion::getIdentity(), ToBt(point)), shape.shape,
                                          ToBt(pose), normal, onShape);
    if (distance <= 0)
        return 0;
    if (closestPoint != nullptr)
        *closestPoint = FromBt(onShape);
    return distance;
}
} // namespace orvexpx
