#pragma once

// The 3D physics module's interface as the engine calls it: collision
// meshes built from a mesh or from the bytes the importer baked, and their
// release (the mesh code); the scene ray cast (the lens flares' visibility,
// the cameras' mouse-event ray casts); the particles' batched collision and
// overlap tests.
// Handles are the module's own records; null means none.
//
// The slot (GetPhysicsModuleInterface, ModuleSlots.h) stays empty while no
// physics module is linked; every caller tests it and skips its work.
//
// Threading: the building calls may run on the loading thread (meshes bake
// their collision meshes after load there); releases run on the main thread;
// ray casts may run on job threads while the main thread waits for them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Component;
class Object;

enum CollisionMeshKind : int32_t
{
    kCollisionMeshTriangles = 0,
    kCollisionMeshConvex = 1,
};

// How a ray cast treats trigger colliders: 0 as the physics settings say.
enum PhysicsTriggerInteraction : int32_t
{
    kPhysicsTriggersFromSettings = 0,
};

// What a ray cast hit: the point, the surface normal, the distance along
// the ray, the collider and the rigid body it is attached to (null for none).
struct PhysicsRaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
    Component* collider = nullptr;
    Component* rigidbody = nullptr;
};

// Four particles side by side (structure of arrays): the particle index,
// the segment each moves along this frame and its radius. Lanes whose index
// is not below the particle count are padding.
struct alignas(16) ParticleCollisionBlock
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

// A collision block with one overlap result per lane (1 touching).
struct alignas(16) ParticleOverlapBlock : ParticleCollisionBlock
{
    int32_t result[4];
};

// A particle's first hit along its segment: where its centre goes after the
// hit (on the surface, pushed out by the radius along the normal) and what
// it hit (the collider, and its body or else the collider itself).
struct ParticleCollision
{
    int32_t particleIndex = 0;
    Vector3f segmentStart{0.0f, 0.0f, 0.0f};
    Vector3f segmentDirection{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    int32_t colliderInstanceId = 0;
    int32_t bodyInstanceId = 0;
};

class PhysicsModuleInterface
{
public:
    virtual ~PhysicsModuleInterface() = default;

    // A collision mesh of the kind from the mesh's current vertices and
    // indices; null when the mesh cannot give one.
    virtual void* CreateCollisionMesh(Object& mesh, CollisionMeshKind kind) = 0;
    // A collision mesh from baked bytes; null when they are not usable.
    virtual void* CreateCollisionMeshFromBakedData(CollisionMeshKind kind, const uint8_t* bytes, size_t size) = 0;
    virtual void ReleaseTriangleMesh(void* handle) = 0;
    virtual void ReleaseConvexMesh(void* handle) = 0;
    // Whether a ray from `origin` along `direction` hits a collider on the
    // layers of `layerMask` within `maxDistance`; the nearest hit goes to
    // `hit` when given. A module without scene queries hits nothing.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                         int32_t triggerInteraction, PhysicsRaycastHit* hit)
    {
        (void)origin;
        (void)direction;
        (void)maxDistance;
        (void)layerMask;
        (void)triggerInteraction;
        (void)hit;
        return false;
    }
    // Every hit of the ray, in the kit's order, appended to `hits`.
    virtual void RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                            int32_t triggerInteraction, dynamic_array<PhysicsRaycastHit>& hits)
    {
        (void)origin, (void)direction, (void)maxDistance, (void)layerMask, (void)triggerInteraction, (void)hits;
    }
    // The game object of the hit's collider; null without one.
    virtual Object* GetHitGameObject(const PhysicsRaycastHit& hit)
    {
        (void)hit;
        return nullptr;
    }
    // The particles of `particleCount` (in blocks of four) moving along their
    // segments: one record per particle that hits a collider of the mask
    // (at most `maxColliders` candidates; dynamic ones when asked), appended.
    virtual void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                                  dynamic_array<ParticleCollision>& collisions, uint32_t layerMask, bool collideDynamic,
                                  int32_t maxColliders, int32_t triggerInteraction, bool acceptInitialOverlaps)
    {
        (void)blocks, (void)particleCount, (void)collisions, (void)layerMask, (void)collideDynamic;
        (void)maxColliders, (void)triggerInteraction, (void)acceptInitialOverlaps;
    }
    // Each lane of the blocks: whether its particle touches one of the
    // colliders (components of a collider class).
    virtual void OverlapParticles(ParticleOverlapBlock* blocks, int32_t blockCount, Component* const* colliders,
                                  int32_t colliderCount)
    {
        (void)blocks, (void)blockCount, (void)colliders, (void)colliderCount;
    }
};
