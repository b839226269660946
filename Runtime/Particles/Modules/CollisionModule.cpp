// The collision module's settings, plane set-up, world and cache queries and
// collision response (CollisionModule.h). PrepareUpdate runs on the main
// thread; everything else in the system's update job.

#include "Runtime/Particles/Modules/CollisionModule.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Runtime/Core/Utilities/CollisionCellKey.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemSupport.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
constexpr char kTransformReferenceTypeName[] = "PPtr<Transform>";
// A dead particle's age percent: just past 100 (bits 0x42C80001).
constexpr float kDeadAgePercent = 100.00001f;

// The field is compared as a simulation space, not read as a flag. Every value other than the
// world one takes the conversion paths through `worldToSimulation` and `simulationToWorld`.
bool SimulatesInWorld(const ParticleSystem& system)
{
    return system.main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
}

// Own plus animated velocity is the motion that the queries and the response work with. Only the
// own part may be written back, so ApplyCollisions subtracts the animated part again.
Vector3f StepVelocity(const ParticleArrays& particles, uint32_t i)
{
    return Vector3f(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                    particles.velocity.y[i] + particles.animatedVelocity.y[i],
                    particles.velocity.z[i] + particles.animatedVelocity.z[i]);
}

Vector3f PositionOf(const ParticleArrays& particles, uint32_t i)
{
    return Vector3f(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
}

// Divides the distance together with the normal, so the plane stays where it is: normal (0, 2, 0)
// with distance -6 becomes (0, 1, 0) with -3, still y = 3. A zero normal is left alone.
// QueryPlanes then gets a zero dot product with the velocity and skips that plane.
void NormalizeCollisionPlane(ParticleCollisionPlane& plane)
{
    const float length = Magnitude(plane.normal);
    if (length > 0.0f)
    {
        plane.normal = plane.normal / length;
        plane.distance /= length;
    }
}

// The rotation of a matrix: its first two columns normalised, the second
// made orthogonal to the first, the third their cross product; degenerate
// columns give the identity.
void RotationColumns(const Matrix4x4f& m, Vector3f axes[3])
{
    Vector3f x = m.GetAxisX();
    Vector3f y = m.GetAxisY();
    const float lx = Magnitude(x);
    const float ly = Magnitude(y);
    if (lx < 1e-30f || ly < 1e-30f)
    {
        axes[0] = Vector3f(1.0f, 0.0f, 0.0f);
        axes[1] = Vector3f(0.0f, 1.0f, 0.0f);
        axes[2] = Vector3f(0.0f, 0.0f, 1.0f);
        return;
    }
    x = x / lx;
    // Removing the part of y along x takes out shear, and the divisions take out scale. Normals
    // rotated by these axes therefore keep their length, which MultiplyVector3 would not ensure
    // under a scaled matrix.
    y = y - x * Dot(x, y);
    const float lo = Magnitude(y);
    y = lo < 1e-30f ? Vector3f(0.0f, 1.0f, 0.0f) : y / lo;
    axes[0] = x;
    axes[1] = y;
    axes[2] = Cross(x, y);
}

Vector3f RotateByColumns(const Vector3f axes[3], const Vector3f& v)
{
    return axes[0] * v.x + axes[1] * v.y + axes[2] * v.z;
}

// The world hit record's fields as the module reads them: the ray vector
// over the segment's length; the hit point is the particle's centre where it
// touches the surface, as the plane queries give it, so that the response
// mirrors the centre about the touching position and never below the surface.
ParticleCollisionHit HitFromWorldRecord(uint32_t index, const float start[3], const float direction[3],
                                        const float normal[3], const float position[3], float segmentLength,
                                        int32_t collider, int32_t component)
{
    ParticleCollisionHit hit;
    hit.particleIndex = index;
    hit.rayStart = Vector3f(start[0], start[1], start[2]);
    hit.rayVector = Vector3f(direction[0], direction[1], direction[2]) * segmentLength;
    hit.normal = Vector3f(normal[0], normal[1], normal[2]);
    hit.hitPoint = Vector3f(position[0], position[1], position[2]);
    hit.colliderInstanceID = collider;
    hit.componentInstanceID = component;
    return hit;
}
} // namespace

uint64_t ParticleCollisionCacheKey(const Vector3f& rayStart, const Vector3f& rayVector, float voxelSize)
{
    const float start[3] = {rayStart.x, rayStart.y, rayStart.z};
    const float direction[3] = {rayVector.x, rayVector.y, rayVector.z};
    return CollisionCellKey(start, direction, voxelSize);
}

// The module's cache of hits by cell and direction; the table's hash is the
// key's high word, where the cell hash lives.
class ParticleCollisionCache
{
public:
    struct KeyHash
    {
        // The low word takes no part in the hash, so keys that differ only there share a bucket.
        // The map still tells them apart by comparing the full 64 bits.
        size_t operator()(uint64_t key) const { return size_t(key >> 32) * 0x9E3779B1u; }
    };
    std::unordered_map<uint64_t, ParticleCollisionCacheEntry, KeyHash> entries;
};

// The module owns the cache through a raw pointer. The delete has to stand where
// ParticleCollisionCache is a complete type, so it belongs below the class definition.
CollisionModule::~CollisionModule()
{
    delete m_Cache;
}

// With dampen 0, bounce 1 and energy loss 0, a collision is a plain mirror reflection that costs
// neither speed nor life. The cache is deleted here, so `m_Cache` must already be null or point to
// an owned cache when this is called. PrepareUpdate makes a new one when it is needed.
void CollisionModule::SetDefaults()
{
    enabled = false;
    type = 0;
    collisionMode = 0;
    SetConstantCurve(m_Dampen, 0.0f);
    SetConstantCurve(m_Bounce, 1.0f);
    SetConstantCurve(m_EnergyLossOnCollision, 0.0f);
    minKillSpeed = 0.0f;
    maxKillSpeed = 10000.0f;
    radiusScale = 1.0f;
    collidesWithDynamic = true;
    interiorCollisions = true;
    maxCollisionShapes = 256;
    collidesWith = 0xFFFFFFFFu;
    quality = 0;
    voxelSize = 0.5f;
    collisionMessages = false;
    for (int32_t& plane : m_Planes)
        plane = 0;
    const uint32_t zero[4] = {0, 0, 0, 0};
    randomState.Seed(zero);
    delete m_Cache;
    m_Cache = nullptr;
}

void CollisionModule::CheckConsistency()
{
    m_Dampen.SetScalar(std::clamp(m_Dampen.scalar, 0.0f, 1.0f));
    m_Bounce.SetScalar(std::clamp(m_Bounce.scalar, 0.0f, 2.0f));
    m_EnergyLossOnCollision.SetScalar(std::clamp(m_EnergyLossOnCollision.scalar, 0.0f, 1.0f));
    // The upper speed is bounded first because the lower one is then capped by it. With a minimum
    // of 5 and a maximum of 3 the minimum becomes 3; in the other order it could end up above a
    // maximum that was just raised or kept.
    maxKillSpeed = std::max(maxKillSpeed, 0.0f);
    minKillSpeed = std::min(minKillSpeed, maxKillSpeed);
    radiusScale = std::max(radiusScale, 0.01f);
    maxCollisionShapes = std::max(maxCollisionShapes, 0);
}

template<class TransferFunction>
void CollisionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // The slots hold bare instance IDs, so they pass through wrappers that give the transfer its
    // reference type name. The wrappers are filled first and copied back after each transfer,
    // which lets one path serve reading, writing and remapping.
    ClassNamedPPtr<kTransformReferenceTypeName> planes[kMaxPlanes];
    for (int i = 0; i < kMaxPlanes; ++i)
        planes[i].SetInstanceID(m_Planes[i]);
    if constexpr (!TransferFunction::IsRemapping())
    {
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(collisionMode, "collisionMode");
    }
    static const char* const kPlaneNames[kMaxPlanes] = {"plane0", "plane1", "plane2", "plane3", "plane4", "plane5"};
    for (int i = 0; i < kMaxPlanes; ++i)
    {
        transfer.Transfer(planes[i], kPlaneNames[i]);
        m_Planes[i] = planes[i].GetInstanceID();
    }
    // Remapping concerns object references, and the planes are the ones in this module, so the
    // plain settings are skipped both above and below the plane loop.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(m_Dampen, "m_Dampen");
        transfer.Transfer(m_Bounce, "m_Bounce");
        transfer.Transfer(m_EnergyLossOnCollision, "m_EnergyLossOnCollision");
        transfer.Transfer(minKillSpeed, "minKillSpeed");
        transfer.Transfer(maxKillSpeed, "maxKillSpeed");
        transfer.Transfer(radiusScale, "radiusScale");
        // The mask travels as a BitField and is copied back afterwards, so a read reaches
        // `collidesWith` and a write leaves it unchanged.
        BitField mask;
        mask.m_Bits = collidesWith;
        transfer.Transfer(mask, "collidesWith");
        collidesWith = mask.m_Bits;
        transfer.Transfer(maxCollisionShapes, "maxCollisionShapes");
        transfer.Transfer(quality, "quality");
        transfer.Transfer(voxelSize, "voxelSize");
        transfer.Transfer(collisionMessages, "collisionMessages");
        transfer.Transfer(collidesWithDynamic, "collidesWithDynamic");
        transfer.Transfer(interiorCollisions, "interiorCollisions");
        transfer.Align();
        if constexpr (TransferFunction::IsMatchingReader())
        {
            if (transfer.IsOldVersion(1))
            {
                // Version 1 data holds these three as plain floats under other names. The locals
                // start from the current scalars, so a value the transfer does not touch stays as
                // it was.
                float dampen = m_Dampen.scalar;
                float bounce = m_Bounce.scalar;
                float energyLoss = m_EnergyLossOnCollision.scalar;
                transfer.Transfer(dampen, "dampen");
                transfer.Transfer(bounce, "bounce");
                transfer.Transfer(energyLoss, "energyLossOnCollision");
                m_Dampen.SetScalar(dampen);
                m_Bounce.SetScalar(bounce);
                m_EnergyLossOnCollision.SetScalar(energyLoss);
            }
            // This has to follow the transfers of `type`, `collisionMode` and `radiusScale`: it
            // tests the first two and replaces the third. The result, 0.01, is the smallest scale
            // CheckConsistency lets through.
            if (transfer.IsOldVersion(2) && type == 1 && collisionMode == 0)
                radiusScale = 0.01f;
        }
    }
}

// Gathers what the job needs from scene objects: world-space planes for type 0, or an allocated
// cache for type 1 with a quality above 0. TransformPlanes later moves the planes into simulation
// space, and QueryPlanes reads them in the order pushed here.
void CollisionModule::PrepareUpdate(ParticleSystemJobData& job)
{
    // Clearing comes before the early return, so planes from an earlier update neither pile up nor
    // remain after the type has changed.
    FreePlanes(job);
    // An existing cache is kept, so hits found in earlier updates stay available to QueryCache.
    if (type == 1 && quality > 0 && m_Cache == nullptr)
        m_Cache = new ParticleCollisionCache();
    if (type != 0)
        return;
    for (int32_t id : m_Planes)
    {
        if (id == 0)
            continue;
        Transform* transform = PPtr<Transform>::FromInstanceID(id).Resolve();
        if (transform == nullptr)
            continue;
        ParticleCollisionPlane plane;
        // The plane passes through the transform's position and faces along its up axis. An
        // unrotated transform at (0, 3, 0) gives normal (0, 1, 0) and distance -3, so a point at y
        // = 5 lies at 5 - 3 = 2 in front of it.
        plane.normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        plane.distance = -Dot(plane.normal, transform->GetPosition());
        NormalizeCollisionPlane(plane);
        plane.instanceID = transform->GetInstanceID();
        job.collisionPlanes.push_back(plane);
    }
}

// Rewrites the planes in place, so it must run once after each PrepareUpdate; a second call would
// apply the matrix again. `worldToSimulation` has to be current by then.
void CollisionModule::TransformPlanes(ParticleSystemJobData& job) const
{
    if (type != 0 || SimulatesInWorld(*job.system))
        return;
    const Matrix4x4f& worldToSimulation = job.system->state.worldToSimulation;
    for (ParticleCollisionPlane& plane : job.collisionPlanes)
    {
        // A distance cannot be carried through a scaling matrix directly, so a point on the plane
        // is transformed and the distance is derived anew. For normal (0, 1, 0), distance -3 and a
        // matrix that halves lengths, the point (0, 3, 0) becomes (0, 1.5, 0) and the distance
        // -1.5.
        const Vector3f point = worldToSimulation.MultiplyPoint3(plane.normal * -plane.distance);
        Vector3f normal = worldToSimulation.MultiplyVector3(plane.normal);
        const float length = Magnitude(normal);
        // A matrix that collapses the normal would lead to a division by almost zero, so a fixed
        // axis stands in for it.
        normal = length < 1e-5f ? Vector3f(0.0f, 0.0f, 1.0f) : normal / length;
        plane.normal = normal;
        plane.distance = -Dot(normal, point);
        NormalizeCollisionPlane(plane);
    }
}

void CollisionModule::FreePlanes(ParticleSystemJobData& job)
{
    job.collisionPlanes.clear();
}

// Runs one query according to `type`, then applies the hits it collected. Particles before `first`
// are not queried.
void CollisionModule::Update(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first, float dt)
{
    // This has to precede ApplyCollisions, which reads `collectsCollisionEvents` to decide whether
    // to record events.
    particles.SetCollisionEventsEnabled(collisionMessages);
    ParticleSystem& system = *job.system;
    dynamic_array<ParticleCollisionHit> hits(kMemTempJobAlloc);
    const uint32_t count = particles.GetCount();
    hits.reserve(std::min<uint32_t>(count, 32u));
    if (type == 0)
        QueryPlanes(job, particles, first, hits);
    else if (type == 1)
        QueryWorld(system, particles, first, dt, hits);
    // Returning here also leaves `randomState` untouched, so an update without hits draws no
    // random numbers.
    if (hits.empty())
        return;
    ApplyCollisions(system, particles, dt, hits);
    // Sorting puts events of one component next to each other. The sort is stable, so within a
    // component they keep the order in which ApplyCollisions appended them.
    if (particles.collectsCollisionEvents)
        std::stable_sort(particles.collisionEvents.begin(), particles.collisionEvents.end(),
                         [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b)
                         { return a.componentInstanceID < b.componentInstanceID; });
}

// Records at most one hit per particle: the first plane in list order that it touches wins, even
// if a later one is penetrated more deeply. Planes and particles must be in the same space, so
// TransformPlanes has to run first.
void CollisionModule::QueryPlanes(const ParticleSystemJobData& job, const ParticleArrays& particles, uint32_t first,
                                  dynamic_array<ParticleCollisionHit>& hits) const
{
    const float radiusFactor = radiusScale * 0.5f;
    const uint32_t count = particles.GetCount();
    for (uint32_t i = first; i < count; ++i)
    {
        const Vector3f x = PositionOf(particles, i);
        const Vector3f v = StepVelocity(particles, i);
        const float r = radiusFactor * particles.GetLargestSize(i);
        for (const ParticleCollisionPlane& plane : job.collisionPlanes)
        {
            const float distance = Dot(plane.normal, x) + plane.distance;
            const float u = Dot(plane.normal, v);
            if (distance > r || u == 0.0f)
                continue;
            // Solves for the time at which the centre is exactly `r` from the plane. With distance
            // 0.2, r = 0.5 and u = -3, t = -(0.2 - 0.5) / -3 = -0.1, and stepping back by 0.1
            // moves the centre to 0.2 + 0.3 = 0.5. The test above keeps u away from 0.
            const float t = -(distance - r) / u;
            ParticleCollisionHit& hit = hits.emplace_back();
            hit.particleIndex = i;
            hit.rayStart = x;
            hit.rayVector = v;
            hit.normal = plane.normal;
            hit.hitPoint = x + v * t;
            hit.colliderInstanceID = plane.instanceID;
            hit.componentInstanceID = plane.instanceID;
            break;
        }
    }
}

// Sends particle segments to the physics module in world space and returns hits whose normal and
// point are in simulation space. With a cache, just the slice from `start` to `end` is sent; the
// particles before and after it are answered by QueryCache.
void CollisionModule::QueryWorld(ParticleSystem& system, const ParticleArrays& particles, uint32_t first, float dt,
                                 dynamic_array<ParticleCollisionHit>& hits)
{
    PhysicsModuleInterface* physics3D = collisionMode == 0 ? GetPhysicsModuleInterface() : nullptr;
    Physics2DModuleInterface* physics2D = collisionMode == 1 ? GetPhysics2DModuleInterface() : nullptr;
    if (physics3D == nullptr && physics2D == nullptr)
        return;
    ParticleSystemState& state = system.state;
    const uint32_t count = particles.GetCount();
    const bool cached = UsesCache() && m_Cache != nullptr;
    uint32_t start = first;
    uint32_t end = count;
    if (cached)
    {
        // The stored position can lie outside the present range after particles died or `first`
        // moved, so it wraps back to `first`.
        if (state.raycastStart < int32_t(first) || state.raycastStart >= int32_t(count))
            state.raycastStart = int32_t(first);
        start = uint32_t(state.raycastStart);
        const uint32_t budget = uint32_t(std::max(state.raycastBudget4, 0));
        end = std::min(count, start + budget);
        const uint32_t used = end - start;
        // The start moves on by the full budget, even past `count`, which makes the next call
        // wrap. With count 100, start 80 and budget 32, the slice is 80 to 100, the next start is
        // 112 and 12 of the budget remain.
        state.raycastStart = int32_t(start + budget);
        state.raycastBudget4 = int32_t(RoundUp4(budget - used));
        // Particles ahead of the slice are looked up before this update's results are stored, so
        // they see hits from earlier updates.
        QueryCache(system, particles, first, start, dt, hits);
    }
    const bool worldSpace = SimulatesInWorld(system);
    const float radiusFactor = radiusScale * 0.5f;
    // Cached mode tests a fixed length along the motion instead of the actual step, so a result
    // can also serve other particles in the cell. With a voxel size of 0.5 the segment is 2 units
    // long. ApplyCollisions later checks whether the surface lies within the real step.
    const float probe = 4.0f * voxelSize;
    const uint32_t queried = end - start;
    // Five particles need (5 + 3) / 4 = 2 blocks, the last three lanes being padding. Without
    // particles there are no blocks, so the `queried - 1` below cannot wrap around.
    const uint32_t blockCount = (queried + 3) / 4;
    dynamic_array<ParticleCollisionBlock> blocks(kMemTempJobAlloc);
    blocks.resize_uninitialized(blockCount);
    dynamic_array<float> lengths(kMemTempJobAlloc);
    lengths.resize_uninitialized(blockCount * 4);
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        ParticleCollisionBlock& block = blocks[b];
        for (uint32_t k = 0; k < 4; ++k)
        {
            // Lanes past the end repeat the last particle, marked as padding
            // by the end index.
            const uint32_t n = b * 4 + k;
            const uint32_t i = start + std::min(n, queried - 1);
            Vector3f to = PositionOf(particles, i);
            // The stored position is taken as the end of the step, so the segment's start is found
            // by going back along the velocity.
            Vector3f from = to - StepVelocity(particles, i) * dt;
            if (cached)
            {
                const Vector3f motion = to - from;
                const float length = Magnitude(motion);
                to = from + (length > 0.0f ? motion / length : Vector3f(0.0f, 0.0f, 0.0f)) * probe;
            }
            if (!worldSpace)
            {
                from = state.simulationToWorld.MultiplyPoint3(from);
                to = state.simulationToWorld.MultiplyPoint3(to);
            }
            block.index[k] = n < queried ? int32_t(i) : int32_t(end);
            block.startX[k] = from.x, block.startY[k] = from.y, block.startZ[k] = from.z;
            block.endX[k] = to.x, block.endY[k] = to.y, block.endZ[k] = to.z;
            block.radius[k] = particles.GetLargestSize(i) * radiusFactor;
            // Measured after the conversion to world space, since the records come back in world
            // space and their direction is multiplied by this length.
            lengths[n] = Magnitude(to - from);
        }
    }
    const size_t before = hits.size();
    if (blockCount != 0 && physics3D != nullptr)
    {
        dynamic_array<ParticleCollision> records(kMemTempJobAlloc);
        // The count passed is `end`, not the slice's size, because the blocks carry absolute
        // particle indices and padding lanes hold `end` itself.
        physics3D->CollideParticles(blocks.data(), int32_t(end), records, collidesWith,
                                    quality == 0 && collidesWithDynamic, maxCollisionShapes, 0, interiorCollisions);
        for (const ParticleCollision& record : records)
        {
            // Records outside the slice would index `lengths` out of bounds. The upper test also
            // drops padding lanes, whose index equals `end`.
            if (record.particleIndex < int32_t(start) || record.particleIndex >= int32_t(end))
                continue;
            const uint32_t n = uint32_t(record.particleIndex) - start;
            const float s[3] = {record.segmentStart.x, record.segmentStart.y, record.segmentStart.z};
            const float d[3] = {record.segmentDirection.x, record.segmentDirection.y, record.segmentDirection.z};
            const float nn[3] = {record.normal.x, record.normal.y, record.normal.z};
            const float p[3] = {record.position.x, record.position.y, record.position.z};
            hits.push_back(HitFromWorldRecord(uint32_t(record.particleIndex), s, d, nn, p, lengths[n],
                                              record.colliderInstanceId, record.bodyInstanceId));
        }
    }
    else if (blockCount != 0 && physics2D != nullptr)
    {
        dynamic_array<ParticleBlock2D> blocks2D(kMemTempJobAlloc);
        blocks2D.resize_uninitialized(blockCount);
        for (uint32_t b = 0; b < blockCount; ++b)
            for (uint32_t k = 0; k < 4; ++k)
            {
                // The 2D query takes the same segments, radii and indices in its own block layout,
                // so padding and slice rules carry over unchanged.
                const ParticleCollisionBlock& from = blocks[b];
                ParticleBlock2D& to = blocks2D[b];
                to.index[k] = from.index[k];
                to.previousX[k] = from.startX[k], to.previousY[k] = from.startY[k], to.previousZ[k] = from.startZ[k];
                to.nextX[k] = from.endX[k], to.nextY[k] = from.endY[k], to.nextZ[k] = from.endZ[k];
                to.radius[k] = from.radius[k];
            }
        ParticleCollisionRequest2D request;
        request.blocks = blocks2D.data();
        request.blockCount = int32_t(blockCount);
        request.particleCount = int32_t(end);
        request.layerMask = int32_t(collidesWith);
        request.maxCandidates = maxCollisionShapes;
        dynamic_array<ParticleCollision2D> records(kMemTempJobAlloc);
        physics2D->CollideParticles(&request, &records);
        for (const ParticleCollision2D& record : records)
        {
            if (record.particleIndex < int32_t(start) || record.particleIndex >= int32_t(end))
                continue;
            const uint32_t n = uint32_t(record.particleIndex) - start;
            hits.push_back(HitFromWorldRecord(uint32_t(record.particleIndex), record.previousPosition, record.direction,
                                              record.normal, record.position, lengths[n], record.colliderInstanceID,
                                              record.rigidbodyInstanceID));
        }
    }
    Vector3f axes[3];
    if (!worldSpace)
        RotationColumns(state.worldToSimulation, axes);
    // Starts at `before` because hits that QueryCache added earlier already have their normal and
    // point in simulation space and must not be converted twice.
    for (size_t h = before; h < hits.size(); ++h)
    {
        ParticleCollisionHit& hit = hits[h];
        if (cached)
        {
            // The key uses the ray as it is, in world space, matching the lookup in QueryCache,
            // while the normal and point are stored in simulation space. A later hit with the same
            // key overwrites the entry.
            ParticleCollisionCacheEntry& entry =
                m_Cache->entries[ParticleCollisionCacheKey(hit.rayStart, hit.rayVector, voxelSize)];
            entry.colliderInstanceID = hit.colliderInstanceID;
            entry.componentInstanceID = hit.componentInstanceID;
            entry.normal = worldSpace ? hit.normal : RotateByColumns(axes, hit.normal);
            entry.hitPoint = worldSpace ? hit.hitPoint : state.worldToSimulation.MultiplyPoint3(hit.hitPoint);
        }
        if (!worldSpace)
        {
            hit.hitPoint = state.worldToSimulation.MultiplyPoint3(hit.hitPoint);
            hit.normal = RotateByColumns(axes, hit.normal);
        }
    }
    // The particles after the slice are looked up last, so they can already use what this update
    // has just stored.
    if (cached)
        QueryCache(system, particles, end, count, dt, hits);
}

// Builds the key from the particle's real step in world space and copies the stored normal and
// point as they are. The point usually comes from another particle's ray, so the hit is a
// candidate that ApplyCollisions confirms or drops.
void CollisionModule::QueryCache(const ParticleSystem& system, const ParticleArrays& particles, uint32_t first,
                                 uint32_t end, float dt, dynamic_array<ParticleCollisionHit>& hits) const
{
    if (m_Cache == nullptr)
        return;
    const bool worldSpace = SimulatesInWorld(system);
    const Matrix4x4f& toWorld = system.state.simulationToWorld;
    for (uint32_t i = first; i < end; ++i)
    {
        Vector3f to = PositionOf(particles, i);
        Vector3f from = to - StepVelocity(particles, i) * dt;
        if (!worldSpace)
        {
            from = toWorld.MultiplyPoint3(from);
            to = toWorld.MultiplyPoint3(to);
        }
        const auto found = m_Cache->entries.find(ParticleCollisionCacheKey(from, to - from, voxelSize));
        if (found == m_Cache->entries.end())
            continue;
        ParticleCollisionHit& hit = hits.emplace_back();
        hit.particleIndex = i;
        hit.rayStart = from;
        hit.rayVector = to - from;
        hit.normal = found->second.normal;
        hit.hitPoint = found->second.hitPoint;
        hit.colliderInstanceID = found->second.colliderInstanceID;
        hit.componentInstanceID = found->second.componentInstanceID;
    }
}

// Reads the hits' normals and points in simulation space, the space of the particle arrays. It
// first draws the random factors for all hits, then changes position, velocity and age hit by hit.
void CollisionModule::ApplyCollisions(ParticleSystem& system, ParticleArrays& particles, float dt,
                                      const dynamic_array<ParticleCollisionHit>& hits)
{
    const size_t hitCount = hits.size();
    dynamic_array<float> factors(kMemTempJobAlloc);
    // One allocation holds three arrays, each rounded up to whole groups of four because the loop
    // below writes four lanes at a time. Five hits give 3 * 8 = 24 floats, and lanes 5 to 7 are
    // written but not read.
    factors.resize_uninitialized(RoundUp4(uint32_t(hitCount)) * 3);
    float* const bounceFactor = factors.data();
    float* const loss = bounceFactor + RoundUp4(uint32_t(hitCount));
    float* const dampFactor = loss + RoundUp4(uint32_t(hitCount));
    const Lanes4 zero(0.0f);
    for (size_t base = 0; base < hitCount; base += 4)
    {
        // Three draws are made per group of four hits, in this order: bounce, energy loss, dampen.
        // Changing the order or skipping a draw changes the results for the same seed.
        const Lanes4 bounceRandom = randomState.GetFloat();
        const Lanes4 lossRandom = randomState.GetFloat();
        const Lanes4 dampRandom = randomState.GetFloat();
        // The curves are evaluated at 0 rather than at the particle's age, so what varies between
        // hits is the random value.
        const Lanes4 bounce = m_Bounce.Evaluate4(zero, bounceRandom);
        const Lanes4 energyLoss = m_EnergyLossOnCollision.Evaluate4(zero, lossRandom);
        const Lanes4 dampen = m_Dampen.Evaluate4(zero, dampRandom);
        for (int k = 0; k < 4; ++k)
        {
            bounceFactor[base + k] = 1.0f - bounce[k];
            loss[base + k] = energyLoss[k];
            dampFactor[base + k] = 1.0f - dampen[k];
        }
    }

    const float minKill2 = minKillSpeed * minKillSpeed;
    const float maxKill2 = maxKillSpeed * maxKillSpeed;
    const bool refine = UsesCache();
    const bool worldSpace = SimulatesInWorld(system);
    const Matrix4x4f& toWorld = system.state.simulationToWorld;
    for (size_t h = hitCount; h-- > 0;)
    {
        const ParticleCollisionHit& hit = hits[h];
        const uint32_t i = hit.particleIndex;
        const Vector3f n = hit.normal;
        const Vector3f x = PositionOf(particles, i);
        const Vector3f v = StepVelocity(particles, i);
        Vector3f point = hit.hitPoint;
        if (refine)
        {
            // The probe had a fixed length: the surface must lie on the
            // particle's own step, which must move into it.
            const Vector3f step = v * dt;
            const Vector3f from = x - step;
            const float k = Dot(n, step);
            // The negated comparisons also reject NaN. A step almost parallel to the surface would
            // make the division below unstable, and a positive `k` means that the particle is
            // moving away. A rejected hit costs the particle nothing, as no age has been added
            // yet.
            if (!(std::fabs(k) >= 1.1920929e-7f) || !(k < 0.0f))
                continue;
            // Finds where the step crosses the plane through the cached point. If the start lies 1
            // above that plane and the step goes 2 down, s = -(1) / -2 = 0.5, so the contact is
            // halfway along.
            const float s = -(Dot(n, from) - Dot(n, point)) / k;
            if (!(s >= 0.0f && s <= 1.0f))
                continue;
            point = from + step * s;
        }
        // The loss is a fraction of the whole lifetime, not of what remains: 0.25 adds 25 to the
        // age percent.
        particles.agePercent[i] += loss[h] * 100.0f;
        const float speed2 = SqrMagnitude(v);
        // The speed is the one before the response, and a speed exactly at either limit survives.
        // A killed particle still goes through the rest of the loop, so it is moved, emits its
        // sub-emitters and can record an event.
        if (particles.agePercent[i] > 100.0f || speed2 < minKill2 || speed2 > maxKill2)
            particles.agePercent[i] = kDeadAgePercent;

        const float damp = dampFactor[h];
        const Vector3f p = x - point;
        const Vector3f pr = (p - n * (2.0f * Dot(p, n))) * damp;
        const Vector3f vr = (v - n * (2.0f * Dot(v, n))) * damp;
        // Bounce scales only the part along the normal. For v = (3, -4, 0), n = (0, 1, 0) and
        // dampen 0.5, `vr` is (1.5, 2, 0); a bounce of 0.25 gives the factor 0.75 and leaves (1.5,
        // 0.5, 0). A bounce of 2 gives the factor -1 and doubles the normal part.
        const Vector3f pf = pr - n * (Dot(pr, n) * bounceFactor[h]);
        const Vector3f vf = vr - n * (Dot(vr, n) * bounceFactor[h]);
        const Vector3f position = point + pf;
        particles.position.x[i] = position.x;
        particles.position.y[i] = position.y;
        particles.position.z[i] = position.z;
        // Taking out the animated part makes own plus animated velocity equal to `vf`, the full
        // reflected result.
        particles.velocity.x[i] = vf.x - particles.animatedVelocity.x[i];
        particles.velocity.y[i] = vf.y - particles.animatedVelocity.y[i];
        particles.velocity.z[i] = vf.z - particles.animatedVelocity.z[i];

        // Collision sub-emitters of the update running on this system.
        ParticleSystem::EmitEventSubEmitters(system, particles, kParticleSubEmitterCollision, i);

        // The response above applies in either case; a hit without a collider ID is merely not
        // reported.
        if (!particles.collectsCollisionEvents || hit.colliderInstanceID == 0)
            continue;
        ParticleCollisionEvent& event = particles.collisionEvents.emplace_back();
        event.particleIndex = i;
        event.intersection = worldSpace ? point : toWorld.MultiplyPoint3(point);
        event.normal = worldSpace ? n : toWorld.MultiplyVector3(n);
        // The event carries the velocity from before the collision, as `v` was read before the
        // arrays were changed.
        event.velocity = worldSpace ? v : toWorld.MultiplyVector3(v);
        event.colliderInstanceID = hit.colliderInstanceID;
        event.componentInstanceID = hit.componentInstanceID;
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(CollisionModule)
