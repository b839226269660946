#pragma once

// The scene queries of the 3D physics: raycasts, sphere, capsule and box
// casts, overlap checks and lists, penetration and closest point, as the
// scripts and the other subsystems ask them. Every query filters the kit's
// candidates by layer mask, trigger interaction and the bodies' collision
// detection switch; raycasts and casts drop hits at distance 0 or less, so a
// query starting inside a collider does not report it. Directions are
// normalised; one of length 1e-5 or less, and any non-finite argument, ends
// the query before the kit with no hit. An infinite raycast distance becomes
// the largest float; casts keep theirs.
//
// Threading: main thread, outside the scene's step.
// Ownership: the physics manager owns its query object (`GetPhysicsQuery`);
// the result buffers are reused between calls and valid until the next
// query.

#include <cstdint>

#include "Kits/PhysX/include/PxQuery.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Collider;
class Rigidbody;

// One hit of a raycast or cast. The script's struct of the same name has
// the same fields in this order with the collider as a managed reference.
struct RaycastHit
{
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    int32_t faceIndex = -1;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
    Collider* collider = nullptr;
};

// The script's trigger interaction: 0 as the settings say, 1 ignore, 2 hit.
enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// Whether a query with the interaction hits triggers.
bool QueryHitsTriggers(int32_t triggerInteraction);

// The kit filter of every query: rejects the excluded actor's shapes,
// triggers unless they are hit, the shapes of bodies that do not detect
// collisions and layers outside the mask; keeps hits at distance > 0.
class QueryFilter : public orvexpx::PxQueryFilterCallback
{
public:
    QueryFilter(orvexpx::PxQueryHitType::Enum hitType, uint32_t layerMask, bool hitTriggers)
        : m_HitType(hitType), m_LayerMask(layerMask), m_HitTriggers(hitTriggers)
    {
    }
    orvexpx::PxQueryHitType::Enum preFilter(const orvexpx::PxFilterData& filterData, const orvexpx::PxShape* shape,
                                            const orvexpx::PxRigidActor* actor,
                                            orvexpx::PxHitFlags& queryFlags) override;
    orvexpx::PxQueryHitType::Enum postFilter(const orvexpx::PxFilterData& filterData,
                                             const orvexpx::PxQueryHit& hit) override;

    const orvexpx::PxRigidActor* excludedActor = nullptr;

private:
    orvexpx::PxQueryHitType::Enum m_HitType;
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// The capsule of two end points: centre at the midpoint, the kit's X axis
// along the points (a sphere when they are equal).
struct QueryCapsule
{
    orvexpx::PxCapsuleGeometry geometry;
    orvexpx::PxTransform pose;
};
QueryCapsule MakeQueryCapsule(const Vector3f& point0, const Vector3f& point1, float radius);
// The radius clamped to at most sqrt(largest float) / 2.
float ClampQueryRadius(float radius);

class PhysicsQuery
{
public:
    // The nearest hit; false without one (the hit's collider is cleared).
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit* hit,
                 uint32_t layerMask, int32_t triggerInteraction);
    // Whether anything is hit (the first hit ends the query).
    bool RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                     int32_t triggerInteraction);
    // Every hit in the kit's order (not sorted).
    const dynamic_array<RaycastHit>& RaycastAll(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                                uint32_t layerMask, int32_t triggerInteraction);
    // Hits written into `out` until `capacity`; their number.
    int32_t RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit* out,
                            int32_t capacity, uint32_t layerMask, int32_t triggerInteraction);

    // Casts of a sphere, capsule or box geometry at a pose; u and v are 0.
    bool Cast(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose, const Vector3f& direction,
              float maxDistance, RaycastHit* hit, uint32_t layerMask, int32_t triggerInteraction);
    const dynamic_array<RaycastHit>& CastAll(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose,
                                             const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                             int32_t triggerInteraction);
    int32_t CastNonAlloc(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose,
                         const Vector3f& direction, float maxDistance, RaycastHit* out, int32_t capacity,
                         uint32_t layerMask, int32_t triggerInteraction);

    // Whether a collider overlaps the geometry.
    bool Check(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose, uint32_t layerMask,
               int32_t triggerInteraction);
    // The overlapping colliders, one per touching shape in the kit's order.
    const dynamic_array<Collider*>& Overlap(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose,
                                            uint32_t layerMask, int32_t triggerInteraction);
    int32_t OverlapNonAlloc(const orvexpx::PxGeometry& geometry, const orvexpx::PxTransform& pose, Collider** out,
                            int32_t capacity, uint32_t layerMask, int32_t triggerInteraction);

    // The body's shapes swept along the direction against every other
    // collider its layer collides with (the manager's matrix row; every layer
    // but 2 for layers above 31); the nearest hit, or every hit of every
    // shape. A start inside a collider is a hit at distance 0 with the point
    // (0, 0, 0).
    bool SweepRigidbody(const Rigidbody& body, const Vector3f& direction, float maxDistance, int32_t triggerInteraction,
                        RaycastHit* hit);
    const dynamic_array<RaycastHit>& SweepRigidbodyAll(const Rigidbody& body, const Vector3f& direction,
                                                       float maxDistance, int32_t triggerInteraction);

private:
    dynamic_array<RaycastHit> m_Results{kMemPhysics};
    dynamic_array<Collider*> m_Colliders{kMemPhysics};
};

// The physics manager's query object (a spare one without a manager).
PhysicsQuery& GetPhysicsQuery();

// Two colliders' overlap at the given poses of their game objects: the
// direction A moves along by `distance` to separate. False when either has
// no shape.
bool ComputeColliderPenetration(const Collider& a, const Vector3f& positionA, const Quaternionf& rotationA,
                                const Collider& b, const Vector3f& positionB, const Quaternionf& rotationB,
                                Vector3f& direction, float& distance);
// The collider's own ray test: its shape's geometry at its world pose, one
// hit at a distance above 0 within `maxDistance` (infinity is the largest
// float); false without a shape or for a ray that starts on the surface.
bool RaycastCollider(const Collider& collider, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                     RaycastHit& hit);
// The closest point of the collider at the given pose of its game object;
// the point itself inside.
Vector3f ClosestPointOfColliderShape(const Collider& collider, const Vector3f& position, const Quaternionf& rotation,
                                     const Vector3f& point);

// Whether the two colliders' shapes ignore each other; the kit filters their
// pair again. A collider never ignores itself.
void IgnoreCollision(Collider& first, Collider& second, bool ignore);
