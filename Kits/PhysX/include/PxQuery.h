#pragma once

// The physics kit's queries: scene raycasts, sweeps and overlaps with a
// filter callback called before (per candidate shape) and after (per hit)
// the exact test, touching hits delivered in blocks of the caller's buffer
// and one nearest blocking hit; and single-geometry queries (ray, sweep and
// overlap against one geometry at a pose, penetration depth and direction of
// two overlapping geometries, point distance).
//
// Scene queries: the candidates are the shapes whose world bounds the ray,
// the swept bounds or the overlap bounds meet, in the broad phase's order.
// A shape passes the query flags (eSTATIC, eDYNAMIC by its actor), then the
// pre-filter (with ePREFILTER and a callback; else every shape blocks), then
// the exact test, then the post-filter (with ePOSTFILTER and a callback;
// raycasts and sweeps hand it a PxLocationHit). With eANY_HIT the first
// kept hit, touch or block, becomes the block and ends the query. Else a
// blocking hit replaces the kept block when nearer; a
// touching hit goes into the callback's buffer, and a full buffer is handed
// to `processTouches` (false ends the query). Touches farther than the final
// block are dropped. Overlaps have no distance: touches are kept, eNO_BLOCK
// turns blocks into touches, and any block ends the overlap.
//
// Hits on convex shapes: a ray or sweep that starts inside the shape hits at
// distance 0 with the normal against the direction and position (0, 0, 0);
// with eMTD the distance is minus the penetration depth and the normal the
// direction that separates the moving geometry. Rays hit every shape once
// (its nearest entry); u, v and the face index are those of a triangle (0
// and 0xFFFFFFFF on other shapes).
//
// Threading: the scene's thread, outside `simulate` .. `fetchResults`.
// Ownership: the callbacks and buffers are the caller's.

#include "Kits/PhysX/include/PxScene.h"

namespace orvexpx
{
struct PxQueryFlag
{
    enum Enum : PxU16
    {
        eSTATIC = 1 << 0,
        eDYNAMIC = 1 << 1,
        ePREFILTER = 1 << 2,
        ePOSTFILTER = 1 << 3,
        eANY_HIT = 1 << 4,
        eNO_BLOCK = 1 << 5,
    };
};
using PxQueryFlags = PxU16;

struct PxQueryHitType
{
    enum Enum : PxU32
    {
        eNONE = 0,
        eTOUCH = 1,
        eBLOCK = 2,
    };
};

struct PxHitFlag
{
    enum Enum : PxU16
    {
        ePOSITION = 1 << 0,
        eNORMAL = 1 << 1,
        eDISTANCE = 1 << 2,
        eUV = 1 << 3,
        eMESH_BOTH_SIDES = 1 << 7,
        eMTD = 1 << 9,
        eDEFAULT = ePOSITION | eNORMAL | eDISTANCE,
    };
};
using PxHitFlags = PxU16;

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxU32 faceIndex = 0xFFFFFFFFu;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    float distance = 0;
};

struct PxRaycastHit : PxLocationHit
{
    float u = 0, v = 0;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    explicit PxQueryFilterData(PxQueryFlags f) : flags(f) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    // The hit type of a candidate shape; may change the hit flags asked.
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, PxHitFlags& queryFlags) = 0;
    // The hit type of a found hit.
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Where a query puts its hits: the nearest block, and touches in `touches`
// (up to `maxNbTouches`; `nbTouches` after the query says how many of the
// last block are there).
template<class Hit>
class PxHitCallback
{
public:
    PxHitCallback(Hit* touchBuffer, PxU32 touchCount) : touches(touchBuffer), maxNbTouches(touchCount) {}
    virtual ~PxHitCallback() = default;
    // A full buffer of touches; false ends the query.
    virtual bool processTouches(const Hit* buffer, PxU32 count) = 0;
    // After the query, with the touches still in the buffer.
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    Hit block;
    bool hasBlock = false;
    Hit* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps what fits in its buffer and stops when it is full.
template<class Hit>
class PxHitBuffer : public PxHitCallback<Hit>
{
public:
    explicit PxHitBuffer(Hit* touchBuffer = nullptr, PxU32 touchCount = 0) : PxHitCallback<Hit>(touchBuffer, touchCount)
    {
    }
    bool processTouches(const Hit*, PxU32) override { return false; }
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;

// Scene queries; each answers whether any hit was kept. Non-finite or
// invalid arguments (a direction that is not unit length, a negative
// distance, an invalid geometry) report an error and find nothing.
struct PxSceneQuery
{
    static bool raycast(const PxScene& scene, const PxVec3& origin, const PxVec3& unitDir, float distance,
                        PxRaycastCallback& hits, PxHitFlags hitFlags = PxHitFlag::eDEFAULT,
                        const PxQueryFilterData& filterData = PxQueryFilterData(),
                        PxQueryFilterCallback* filterCall = nullptr);
    // Convex geometries (box, sphere, capsule) moved from `pose` along the
    // direction; an infinite distance is clipped to the scene's extent.
    static bool sweep(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir,
                      float distance, PxSweepCallback& hits, PxHitFlags hitFlags = PxHitFlag::eDEFAULT,
                      const PxQueryFilterData& filterData = PxQueryFilterData(),
                      PxQueryFilterCallback* filterCall = nullptr);
    static bool overlap(const PxScene& scene, const PxGeometry& geometry, const PxTransform& pose,
                        PxOverlapCallback& hits, const PxQueryFilterData& filterData = PxQueryFilterData(),
                        PxQueryFilterCallback* filterCall = nullptr);
};

// Queries against one geometry at a pose (box, sphere, capsule).
struct PxGeometryQuery
{
    // At most one hit: the ray's entry (distance 0 from inside).
    static PxU32 raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                         const PxTransform& pose, float maxDistance, PxHitFlags hitFlags, PxU32 maxHits,
                         PxRaycastHit* rayHits);
    static bool sweep(const PxVec3& unitDir, float distance, const PxGeometry& geometry0, const PxTransform& pose0,
                      const PxGeometry& geometry1, const PxTransform& pose1, PxSweepHit& sweepHit,
                      PxHitFlags hitFlags = PxHitFlag::eDEFAULT);
    static bool overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
                        const PxTransform& pose1);
    // Whether the two overlap; then the unit direction along which geometry
    // 0 must move by `depth` to separate. One of the two may be a triangle
    // mesh or a height field (its deepest triangle answers); rays take both
    // too.
    static bool computePenetration(PxVec3& direction, float& depth, const PxGeometry& geometry0,
                                   const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1);
    // The distance from the point to the geometry (0 inside) and the closest
    // point on it (the point itself inside).
    static float pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose,
                               PxVec3* closestPoint = nullptr);
};

// Whether the kit takes the geometry (a box, sphere or capsule with finite,
// positive sizes).
bool PxGeometryIsValid(const PxGeometry& geometry);
// The kit's geometry of a shape, whatever its kind.
const PxGeometry& PxShapeGeometry(const PxShape& shape);
// The shape's pose in the world (its actor's pose times its local pose).
PxTransform PxShapeGlobalPose(const PxShape& shape);
} // namespace orvexpx
