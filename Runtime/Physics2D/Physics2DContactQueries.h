#pragma once

// The 2D touching and contact queries: whether colliders touch, with or
// without a query filter or against a layer mask, and the contact points
// and contact colliders of a collider or a rigid body. They read the pair
// records that the contact processing keeps after each fixed step and ask
// the solver nothing; every manifold is presented as seen from the collider
// (or body) asked about: from side B the normal and the relative velocity
// are negated.
//
// Threading: main thread, outside the world's step.
// Ownership: buffers and lists belong to the caller.

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Physics2DQueries.h"

class Collider2D;
class Rigidbody2D;

// One contact point as seen from its own collider (56 bytes).
struct ContactPoint2D
{
    Vector2f point{0.0f, 0.0f};
    // From the other collider toward the own one.
    Vector2f normal{0.0f, 0.0f};
    // The other side's body velocity at the point minus the own side's.
    Vector2f relativeVelocity{0.0f, 0.0f};
    float separation = 0.0f;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    int32_t otherColliderID = 0;
    int32_t colliderID = 0;
    int32_t otherRigidbodyID = 0;
    int32_t rigidbodyID = 0;
    int32_t enabled = 0;
};
static_assert(sizeof(ContactPoint2D) == 56, "the contact point is a 56-byte record");

namespace Physics2D
{
bool IsTouching(const Collider2D* collider1, const Collider2D* collider2);
bool IsTouching(const Collider2D* collider1, const Collider2D* collider2, const QueryFilter2D& filter);
bool IsTouching(const Collider2D* collider, const QueryFilter2D& filter);
bool IsTouchingLayers(const Collider2D* collider, int32_t layerMask);
// Whole manifolds only: writing stops at the first that no longer fits.
int32_t GetContacts(const Collider2D& collider, const QueryFilter2D& filter, ContactPoint2D* buffer, int32_t capacity);
int32_t GetContacts(const Rigidbody2D& body, const QueryFilter2D& filter, ContactPoint2D* buffer, int32_t capacity);
// Appends each other collider once; the number appended.
int32_t GetContactColliders(const Collider2D& collider, const QueryFilter2D& filter, Colliders2D& colliders);
int32_t GetContactColliders(const Rigidbody2D& body, const QueryFilter2D& filter, Colliders2D& colliders);
} // namespace Physics2D
