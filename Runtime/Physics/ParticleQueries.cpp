// The particles' batched collision and overlap tests: the candidates are
// gathered once per batch (one box overlap of the batch's bounds, or a walk
// of the given colliders), blocks whose four lane boxes meet no candidate
// are skipped, and only then single particles are swept as spheres against
// the candidates' geometries.
//
// Threading: main thread, outside the scene's step.

#include "Runtime/Physics/ParticleQueries.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
// Growth in world units that gives flat or zero-sized bounds some thickness and keeps shapes that
// only just touch from being lost to rounding before the exact sweep.
constexpr float kBoundsGrowth = 0.00001f;

struct Box
{
    PxVec3 low, high;
    bool Meets(const Box& o) const
    {
        // The comparisons are inclusive, so boxes that only share a face meet: x ranges 0 to 1 and
        // 1 to 2 pass. A NaN coordinate fails its comparison and makes the boxes miss.
        return low.x <= o.high.x && o.low.x <= high.x && low.y <= o.high.y && o.low.y <= high.y && low.z <= o.high.z &&
               o.low.z <= high.z;
    }
};

struct Candidate
{
    PxShape* shape = nullptr;
    Box bounds;
};

PxVec3 Start(const ParticleCollisionBlock& block, int lane)
{
    return PxVec3(block.startX[lane], block.startY[lane], block.startZ[lane]);
}

PxVec3 End(const ParticleCollisionBlock& block, int lane)
{
    return PxVec3(block.endX[lane], block.endY[lane], block.endZ[lane]);
}

// The box around every lane's segment, grown by the largest radius.
Box BatchBounds(const ParticleCollisionBlock* blocks, size_t stride, int32_t blockCount)
{
    // Starts inverted so that the first point sets both corners. The running value is the first
    // argument of std::min and std::max, so a NaN coordinate is passed over; an infinite one stays
    // in the box, and CollideParticles turns such a batch away.
    Box box{PxVec3(INFINITY, INFINITY, INFINITY), PxVec3(-INFINITY, -INFINITY, -INFINITY)};
    float radius = 0.0f;
    for (int32_t b = 0; b < blockCount; ++b)
    {
        // The stride is the size of the caller's real block type. ParticleOverlapBlock arrays
        // arrive through a ParticleCollisionBlock pointer, and plain indexing would step wrongly
        // whenever the two sizes differ.
        const ParticleCollisionBlock& block =
            *reinterpret_cast<const ParticleCollisionBlock*>(reinterpret_cast<const char*>(blocks) + stride * b);
        for (int lane = 0; lane < 4; ++lane)
        {
            for (const PxVec3& p : {Start(block, lane), End(block, lane)})
            {
                box.low = PxVec3(std::min(box.low.x, p.x), std::min(box.low.y, p.y), std::min(box.low.z, p.z));
                box.high = PxVec3(std::max(box.high.x, p.x), std::max(box.high.y, p.y), std::max(box.high.z, p.z));
            }
            // The largest radius pads the whole batch, so the box may be too big but not too
            // small. Unused lanes of the last block are read as well, and stale values there widen
            // it.
            radius = std::max(radius, block.radius[lane]);
        }
    }
    const float grow = radius + kBoundsGrowth;
    box.low = box.low - PxVec3(grow, grow, grow);
    box.high = box.high + PxVec3(grow, grow, grow);
    return box;
}

// The lane's box: centred on its segment's midpoint.
Box LaneBox(const ParticleCollisionBlock& block, int lane)
{
    // Half the segment's extent plus the radius on each axis: x from 0 to 4 with radius 0.5 gives
    // centre 2, half size 2.5 and a box from -0.5 to 4.5. ShapeBounds has already grown the other
    // side, so nothing is added here.
    const PxVec3 start = Start(block, lane), end = End(block, lane);
    const PxVec3 mid = (start + end) * 0.5f;
    const float r = block.radius[lane];
    const PxVec3 half(std::fabs(end.x - start.x) * 0.5f + r, std::fabs(end.y - start.y) * 0.5f + r,
                      std::fabs(end.z - start.z) * 0.5f + r);
    return Box{mid - half, mid + half};
}

// True says only that some lane's box meets some candidate, so the callers test each lane again
// before sweeping it.
bool BlockMeetsAny(const ParticleCollisionBlock& block, const dynamic_array<Candidate>& candidates)
{
    Box lanes[4];
    for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = LaneBox(block, lane);
    for (const Candidate& candidate : candidates)
        for (const Box& lane : lanes)
            if (lane.Meets(candidate.bounds))
                return true;
    return false;
}

Box ShapeBounds(const PxShape& shape)
{
    const PxBounds3 bounds = shape.getWorldBounds(1.0f);
    const PxVec3 grow(kBoundsGrowth, kBoundsGrowth, kBoundsGrowth);
    return Box{bounds.minimum - grow, bounds.maximum + grow};
}

// A sphere of the radius from `start` along the unit direction over the
// length against the shape; a length of 0 tests the start only.
bool SweepSphere(const PxVec3& start, const PxVec3& direction, float length, float radius, const PxShape& shape,
                 PxHitFlags flags, PxSweepHit& hit)
{
    // The kit's sweep wants a unit direction even for a length of 0, so a resting particle, whose
    // direction comes in as zero, borrows the up axis.
    const PxVec3 along = direction.magnitudeSquared() > 0.0f ? direction : PxVec3(0, 1, 0);
    return PxGeometryQuery::sweep(along, length, PxSphereGeometry(radius), PxTransform(start), PxShapeGeometry(shape),
                                  PxShapeGlobalPose(shape), hit, flags);
}

// Collects the touching shapes of a box overlap.
class ShapeCollector : public PxOverlapCallback
{
public:
    explicit ShapeCollector(dynamic_array<PxShape*>& shapes) : PxOverlapCallback(m_Block, 64), m_Shapes(shapes) {}
    bool processTouches(const PxOverlapHit* hits, PxU32 count) override
    {
        // The kit reuses its 64-hit buffer, so the shapes are copied out before returning. True
        // asks it to go on; false would end the query early with shapes missing.
        Store(hits, count);
        return true;
    }
    void finalizeQuery() override { Store(touches, nbTouches); }

private:
    void Store(const PxOverlapHit* hits, PxU32 count)
    {
        for (PxU32 i = 0; i < count; ++i)
            m_Shapes.push_back(hits[i].shape);
    }
    PxOverlapHit m_Block[64];
    dynamic_array<PxShape*>& m_Shapes;
};

// Colliders that share a Rigidbody all answer the body's id here; a collider without one stands
// for itself.
int32_t BodyOrColliderId(const Collider& collider)
{
    const Rigidbody* body = collider.GetRigidbody();
    return body != nullptr ? body->GetInstanceID() : collider.GetInstanceID();
}
} // namespace

void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                      dynamic_array<ParticleCollision>& collisions, uint32_t layerMask, bool collideDynamic,
                      int32_t maxColliders, int32_t triggerInteraction, bool acceptInitialOverlaps)
{
    PxScene* scene = GetPhysicsScene();
    if (maxColliders < 1 || particleCount <= 0 || blocks == nullptr || scene == nullptr)
        return;
    // Rounds up to whole blocks: 5 particles make 2 blocks, the second with three unused lanes.
    const int32_t blockCount = (particleCount + 3) / 4;
    const Box batch = BatchBounds(blocks, sizeof(ParticleCollisionBlock), blockCount);
    const PxVec3 center = (batch.low + batch.high) * 0.5f, half = (batch.high - batch.low) * 0.5f;
    // Infinite input shows up here as a non-finite centre or half size. The kit's box geometry
    // also needs positive half sizes. `collisions` is left as it was.
    if (!center.isFinite() || !half.isFinite() || !(half.x > 0.0f && half.y > 0.0f && half.z > 0.0f))
        return;

    // One overlap of the batch's bounds; height fields would follow the
    // other shapes.
    dynamic_array<PxShape*> shapes(kMemTempAlloc);
    ShapeCollector collector(shapes);
    // eTOUCH makes the overlap report every shape instead of stopping at a blocking one. The
    // filter is consulted only because ePREFILTER is set below.
    QueryFilter filter(PxQueryHitType::eTOUCH, layerMask, QueryHitsTriggers(triggerInteraction));
    const PxQueryFlags kinds =
        PxQueryFlags(PxQueryFlag::eSTATIC | PxQueryFlag::ePREFILTER | (collideDynamic ? PxQueryFlag::eDYNAMIC : 0));
    PxSceneQuery::overlap(*scene, PxBoxGeometry(half), PxTransform(center), collector, PxQueryFilterData(kinds),
                          &filter);
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    for (PxShape* shape : shapes)
    {
        // The limit keeps the first shapes in the order the overlap reported them, which need not
        // be the nearest ones.
        if (int32_t(candidates.size()) >= maxColliders)
            break;
        candidates.push_back({shape, ShapeBounds(*shape)});
    }
    if (candidates.empty())
        return;

    const PxHitFlags flags = PxHitFlags(PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eMTD |
                                        (acceptInitialOverlaps ? 0 : PxHitFlag::eDISTANCE));
    // With eMTD a sphere that starts inside a shape gets the penetration depth as a negative
    // distance. A depth of 0.2 gives -0.2, which passes the limit of -1 but not the limit of 0.
    const float least = acceptInitialOverlaps ? -1.0f : 0.0f;
    for (int32_t b = 0; b < blockCount; ++b)
    {
        const ParticleCollisionBlock& block = blocks[b];
        if (!BlockMeetsAny(block, candidates))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            if (b * 4 + lane >= particleCount)
                break;
            const PxVec3 start = Start(block, lane), end = End(block, lane);
            const float length = (end - start).magnitude();
            // A particle that hardly moved gets a zero direction, which avoids dividing by a tiny
            // length; its record then carries that zero vector.
            const PxVec3 direction = length > 0.000001f ? (end - start) * (1.0f / length) : PxVec3(0, 0, 0);
            const Box laneBox = LaneBox(block, lane);
            bool kept = false;
            PxSweepHit best;
            const Collider* bestCollider = nullptr;
            for (const Candidate& candidate : candidates)
            {
                const Collider* collider = static_cast<const Collider*>(candidate.shape->userData);
                // Triggers give no collision here even when the query filter let them through, and
                // a shape without a collider could not be reported.
                if (!laneBox.Meets(candidate.bounds) || collider == nullptr ||
                    (collider->SupportsIsTrigger() && collider->GetIsTrigger()))
                    continue;
                PxSweepHit hit;
                if (!SweepSphere(start, direction, length, block.radius[lane], *candidate.shape, flags, hit) ||
                    !(hit.distance > least))
                    continue;
                // Nearest is measured from the start to the contact point, not by sweep distance,
                // so initial overlaps with distances of 0 or less compare on the same scale. On a
                // tie the earlier candidate stays.
                if (!kept || (hit.position - start).magnitudeSquared() < (best.position - start).magnitudeSquared())
                {
                    best = hit;
                    bestCollider = collider;
                    kept = true;
                }
            }
            if (!kept)
                continue;
            ParticleCollision record;
            record.particleIndex = block.index[lane];
            record.segmentStart = ToVector3(start);
            record.segmentDirection = ToVector3(direction);
            PxVec3 normal = best.normal;
            if (best.distance <= 0.0f)
            {
                // For an initial overlap the normal points from the contact back to the start. If
                // the two coincide there is no direction to take, and up is used.
                const PxVec3 back = start - best.position;
                const float backLength = back.magnitude();
                normal = backLength > 0.00001f ? back * (1.0f / backLength) : PxVec3(0, 1, 0);
            }
            record.normal = ToVector3(normal);
            // This is the sphere's centre at the contact, not the contact itself: a contact at the
            // origin with normal up and radius 0.5 gives y = 0.500001.
            record.position = ToVector3(best.position + normal * (block.radius[lane] + 0.000001f));
            record.colliderInstanceId = bestCollider->GetInstanceID();
            record.bodyInstanceId = BodyOrColliderId(*bestCollider);
            collisions.push_back(record);
        }
    }
}

void OverlapParticles(ParticleOverlapBlock* blocks, int32_t blockCount, Component* const* colliders,
                      int32_t colliderCount)
{
    if (blocks == nullptr || blockCount <= 0 || colliders == nullptr || colliderCount <= 0)
        return;
    const Box batch = BatchBounds(blocks, sizeof(ParticleOverlapBlock), blockCount);
    dynamic_array<Candidate> candidates(kMemTempAlloc);
    for (int32_t i = 0; i < colliderCount; ++i)
    {
        Component* component = colliders[i];
        if (component == nullptr || !component->GetType()->IsDerivedFrom(Collider::GetTypeStatic()))
            continue;
        Collider& collider = static_cast<Collider&>(*component);
        GameObject* gameObject = collider.GetGameObjectPtr();
        if (gameObject == nullptr || !gameObject->IsActive() || collider.GetShape() == nullptr)
            continue;
        const Box bounds = ShapeBounds(*collider.GetShape());
        if (bounds.Meets(batch))
            candidates.push_back({collider.GetShape(), bounds});
    }
    if (candidates.empty())
        return;
    for (int32_t b = 0; b < blockCount; ++b)
    {
        ParticleOverlapBlock& block = blocks[b];
        // A skipped block keeps the results it came with, as does the whole array when there are
        // no candidates, so a caller that reads every lane has to clear them beforehand.
        if (!BlockMeetsAny(block, candidates))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const PxVec3 start = Start(block, lane), end = End(block, lane);
            const float length = (end - start).magnitude();
            const PxVec3 direction = length > 0.00001f ? (end - start) * (1.0f / length) : PxVec3(0, 1, 0);
            const Box laneBox = LaneBox(block, lane);
            int32_t touching = 0;
            for (const Candidate& candidate : candidates)
            {
                PxSweepHit hit;
                // One touching shape settles the lane, so the loop ends there; the hit flags are 0
                // because only hit or miss matters.
                if (laneBox.Meets(candidate.bounds) &&
                    SweepSphere(start, direction, length, block.radius[lane], *candidate.shape, 0, hit))
                {
                    touching = 1;
                    break;
                }
            }
            block.result[lane] = touching;
        }
    }
}
