#pragma once

// The 2D physics module's interface as the engine calls it, in slot order:
// the fixed step, the per-frame interpolation, the collision record's
// conversion for scripts, the scene ray cast that the cameras' mouse events
// use, the game object a hit stands for, the particle queries, the colliders
// of a list of components, and a body's velocity and kind. Lower code
// reaches 2D physics only through these.
//
// The slot (GetPhysics2DModuleInterface, ModuleSlots.h) stays empty while no
// 2D physics module is installed; every caller tests it and skips its work.
// The operations a module does not provide yet answer "none": no work, no
// hit, nothing stored, zero.
//
// Threading: main thread, except slot 6, which the particle systems'
// update jobs call on several threads at once while nothing changes the
// world.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

class Component;
class GameObject;

struct Physics2DRaycastHit
{
    Vector2f point{0.0f, 0.0f};
    Vector2f normal{0.0f, 0.0f};
    float distance = 0.0f;
    Component* collider = nullptr;
    Component* rigidbody = nullptr;
};

// The particle collision query of slot 6: its request, its blocks of four
// particles and its records (ParticleCollisionRequest2D in, a
// dynamic_array<ParticleCollision2D> out).
// One particle's collision, fifteen 32-bit fields.
struct ParticleCollision2D
{
    int32_t particleIndex;
    float previousPosition[3];
    float direction[3];
    float normal[3];
    float position[3];
    int32_t colliderInstanceID;
    int32_t rigidbodyInstanceID;
};
static_assert(sizeof(ParticleCollision2D) == 60, "fifteen 32-bit fields");

// Four particles side by side: rows of index, previous x y z, next x y z
// and radius; lane i of each row is one particle.
struct ParticleBlock2D
{
    int32_t index[4];
    float previousX[4];
    float previousY[4];
    float previousZ[4];
    float nextX[4];
    float nextY[4];
    float nextZ[4];
    float radius[4];
};

// The particle module's request through the module slot.
struct ParticleCollisionRequest2D
{
    const ParticleBlock2D* blocks = nullptr;
    int32_t blockCount = 0;
    int32_t particleCount = 0;
    int32_t layerMask = -1;
    int32_t maxCandidates = 0;
};

class Physics2DModuleInterface
{
public:
    // Slot 0.
    virtual ~Physics2DModuleInterface() = default;

    // Slot 1: one fixed step of the 2D world.
    virtual void FixedUpdate() {}
    // Slot 2: the interpolation of the bodies that ask for it.
    virtual void Interpolate() {}
    // Slot 3: a queued collision message record into the script's collision
    // object; false when nothing was made.
    virtual bool ConvertCollisionForScripting(const void* /*collision*/, void* /*managedCollision*/) { return false; }
    // Slot 4: whether the ray from `origin` along the unit `direction` (z is
    // ignored by the plane's bodies) hits a collider on the layers of
    // `layerMask` within `maxDistance`; the nearest hit goes to `hit`.
    virtual bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                         Physics2DRaycastHit& hit) = 0;
    // Slot 5: the game object of the hit's body, else of its collider; null
    // when the hit names no collider.
    virtual GameObject* GetCollisionGameObject(const Physics2DRaycastHit& /*hit*/) { return nullptr; }
    // Slot 6: the particle collision query; the number of contacts written.
    // A read of the world only (see Threading above).
    virtual int32_t CollideParticles(const void* /*query*/, void* /*results*/) { return 0; }
    // Slot 7: the first 2D collider of the game object of each component
    // identifier, in order, into `colliders`; the number stored.
    virtual int32_t GetCollidersFromInstanceIDs(const int32_t* /*instanceIDs*/, Component** /*colliders*/,
                                                int32_t /*count*/)
    {
        return 0;
    }
    // Slot 8: sets the hit flag of every particle lane inside or crossing a
    // listed collider.
    virtual void TestParticlesInColliders(void* /*blocks*/, int32_t /*blockCount*/, Component* const* /*colliders*/,
                                          int32_t /*colliderCount*/)
    {
    }
    // Slot 9: the velocity of a 2D rigid body.
    virtual Vector2f GetRigidbodyVelocity(const Component& /*rigidbody*/) { return Vector2f(0.0f, 0.0f); }
    // Slot 10: whether a 2D rigid body is kinematic.
    virtual bool IsRigidbodyKinematic(const Component& /*rigidbody*/) { return false; }
};
