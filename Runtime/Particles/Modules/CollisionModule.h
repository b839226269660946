#pragma once

// The collision module: particles collide with up to six infinite planes
// given by Transforms (their up axis is the normal), or with the 3D or 2D
// physics world through the physics modules' slots. After each step the
// module finds the particles that crossed a surface, puts them back on it,
// reflects their velocity with bounce and damping, takes lifetime off them,
// kills those outside the speed window and records collision events for
// scripts. At medium and low quality only the system's budgeted window of
// particles is queried each step; the rest reuse hits cached per cell and
// ray direction.
//
// Stored as "CollisionModule" (version 3): "enabled" (aligned), "type",
// "collisionMode", "plane0".."plane5" ("PPtr<Transform>"), "m_Dampen",
// "m_Bounce", "m_EnergyLossOnCollision" ("MinMaxCurve"), "minKillSpeed",
// "maxKillSpeed", "radiusScale", "collidesWith" ("BitField"),
// "maxCollisionShapes", "quality", "voxelSize", "collisionMessages",
// "collidesWithDynamic", "interiorCollisions" (aligned). Version 1 stored
// plain "dampen", "bounce" and "energyLossOnCollision"; a version-2 world
// module for 3D physics loads with radiusScale 0.01.
//
// Threading: PrepareUpdate runs on the main thread (it resolves the plane
// Transforms); TransformPlanes and Update run in the system's update job on
// a worker and call the physics slots from there. The cache belongs to the
// module's system and is used by its job alone.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"
#include "Runtime/Particles/Rand4.h"

class ParticleArrays;
class ParticleSystem;
class ParticleCollisionCache;
struct ParticleSystemJobData;

// One plane of a step: n.x + d = 0, with the Transform's instance identifier.
struct ParticleCollisionPlane
{
    Vector3f normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    int32_t instanceID = 0;
};

// One particle's hit: the ray it moved along, the surface it met and what it
// met (the collider, and the component colliding: its body or the collider).
struct ParticleCollisionHit
{
    uint32_t particleIndex = 0;
    Vector3f rayStart{0.0f, 0.0f, 0.0f};
    Vector3f rayVector{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f hitPoint{0.0f, 0.0f, 0.0f};
    int32_t colliderInstanceID = 0;
    int32_t componentInstanceID = 0;
};

// A hit the cache keeps for a cell and a ray direction, in simulation space.
struct ParticleCollisionCacheEntry
{
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f hitPoint{0.0f, 0.0f, 0.0f};
    int32_t colliderInstanceID = 0;
    int32_t componentInstanceID = 0;
};

// The cache's key of a world-space ray: the cell of its start (cell size
// `voxelSize`, cells four times taller than wide) with the ray's dominant
// direction (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z) in the low bits.
uint64_t ParticleCollisionCacheKey(const Vector3f& rayStart, const Vector3f& rayVector, float voxelSize);

struct CollisionModule : ParticleSystemModule
{
    ORVEX_PARTICLE_MODULE_STORED("CollisionModule")

    static constexpr int kMaxPlanes = 6;

    // 0 planes, 1 world; other values collide with nothing.
    int32_t type = 0;
    // 0 3D physics, 1 2D physics; other values collide with nothing.
    int32_t collisionMode = 0;
    MinMaxCurve m_Dampen;
    MinMaxCurve m_Bounce;
    MinMaxCurve m_EnergyLossOnCollision;
    float minKillSpeed = 0.0f;
    float maxKillSpeed = 10000.0f;
    // Collision radius = size * radiusScale * 0.5.
    float radiusScale = 1.0f;
    bool collidesWithDynamic = true;
    bool interiorCollisions = true;
    int32_t maxCollisionShapes = 256;
    uint32_t collidesWith = 0xFFFFFFFFu;
    // World queries: 0 high (every particle every step), 1 medium, 2 low
    // (budgeted window plus cache); values above 2 behave as low.
    int32_t quality = 0;
    float voxelSize = 0.5f;
    bool collisionMessages = false;
    // Instance identifiers of the plane transforms; 0 is empty.
    int32_t m_Planes[kMaxPlanes] = {};
    Rand4 randomState;

    CollisionModule() { SetDefaults(); }
    ~CollisionModule() override;
    CollisionModule(const CollisionModule&) = delete;
    CollisionModule& operator=(const CollisionModule&) = delete;

    void SetDefaults();
    void Reset() { SetDefaults(); }
    // Dampen in [0, 1], bounce in [0, 2], energy loss in [0, 1], kill speeds
    // ordered and not negative, radiusScale at least 0.01, shapes at least 0.
    void CheckConsistency();
    void Reseed(uint32_t seed) { randomState.Seed(seed); }

    bool UsesCache() const { return type == 1 && quality > 0; }
    // The cache, made on first use; null before.
    ParticleCollisionCache* GetCache() const { return m_Cache; }

    // Main thread, before the step's job: makes the cache for a world module
    // at medium or low quality, and the plane records of a plane module.
    void PrepareUpdate(ParticleSystemJobData& job);
    // In the job: the planes into simulation space for a system not
    // simulated in world space.
    void TransformPlanes(ParticleSystemJobData& job) const;
    static void FreePlanes(ParticleSystemJobData& job);

    // In the job, after the step's integration, particles first .. count.
    void Update(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first, float dt);

    void QueryPlanes(const ParticleSystemJobData& job, const ParticleArrays& particles, uint32_t first,
                     dynamic_array<ParticleCollisionHit>& hits) const;
    void QueryWorld(ParticleSystem& system, const ParticleArrays& particles, uint32_t first, float dt,
                    dynamic_array<ParticleCollisionHit>& hits);
    void QueryCache(const ParticleSystem& system, const ParticleArrays& particles, uint32_t first, uint32_t end,
                    float dt, dynamic_array<ParticleCollisionHit>& hits) const;
    void ApplyCollisions(ParticleSystem& system, ParticleArrays& particles, float dt,
                         const dynamic_array<ParticleCollisionHit>& hits);

private:
    ParticleCollisionCache* m_Cache = nullptr;
};
