#pragma once

// A rigid body of a b2World: static, kinematic or dynamic, with its
// transform, its sweep over the current step, velocities, accumulated force
// and torque, mass data and the heads of its fixture, joint and contact
// lists. Every mass reset of a dynamic body lets the owning component
// (b2BodyOwner) impose its mass, centre and inertia and then notifies it; a
// body without an owner keeps the computed values.
//
// Threading: main thread. Ownership: bodies belong to their world (its block
// allocator); the owner is only pointed at. Structural operations are
// refused while the world is locked or inside one of its callbacks.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
class b2BodyOwner;
class b2Fixture;
class b2World;
struct b2ContactEdge;
struct b2FixtureDef;
struct b2JointEdge;

enum b2BodyType : int32_t
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position;
    float angle = 0.0f;
    b2Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    b2BodyOwner* userData = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum Flags : uint16_t
    {
        e_islandFlag = 0x01,
        e_awakeFlag = 0x02,
        e_autoSleepFlag = 0x04,
        e_bulletFlag = 0x08,
        e_fixedRotationFlag = 0x10,
        e_activeFlag = 0x20
    };

    b2Body(const b2BodyDef* def, b2World* world);
    b2Body(const b2Body&) = delete;
    b2Body& operator=(const b2Body&) = delete;

    void ResetMassData();
    void SetType(b2BodyType newType);
    void SetActive(bool flag);
    void SetFixedRotation(bool flag);
    void SetTransform(const b2Vec2& position, float angle);
    // A non-static body wakes with its sleep time cleared; a static one, or
    // any body put to sleep, loses its velocities, force and torque.
    void SetAwake(bool flag);
    void SynchronizeFixtures();
    void SynchronizeTransform();
    // Moves the body to the fraction alpha of the step: the sweep's start
    // advances there and the body stands at it (time-of-impact pass).
    void Advance(float alpha);
    bool ShouldCollide(const b2Body* other) const;
    // Null, or nothing, while the world refuses structural changes.
    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass = true);
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    bool IsAwake() const { return (flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (flags & e_activeFlag) != 0; }
    bool IsBullet() const { return (flags & e_bulletFlag) != 0; }
    bool IsFixedRotation() const { return (flags & e_fixedRotationFlag) != 0; }
    bool IsSleepingAllowed() const { return (flags & e_autoSleepFlag) != 0; }
    const b2Vec2& GetPosition() const { return xf.p; }
    float GetAngle() const { return sweep.a; }
    const b2Vec2& GetWorldCenter() const { return sweep.c; }

    b2BodyType type;
    uint16_t flags = 0;
    int32_t islandIndex = 0;
    b2Transform xf;
    b2Sweep sweep;
    b2Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    b2Vec2 force;
    float torque = 0.0f;
    b2World* world;
    b2Body* prev = nullptr;
    b2Body* next = nullptr;
    b2Fixture* fixtureList = nullptr;
    int32_t fixtureCount = 0;
    b2JointEdge* jointList = nullptr;
    b2ContactEdge* contactList = nullptr;
    float mass = 0.0f;
    float invMass = 0.0f;
    float I = 0.0f;
    float invI = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float gravityScale = 1.0f;
    float sleepTime = 0.0f;
    b2BodyOwner* userData = nullptr;

private:
    // Destroys every contact of the body through the contact manager.
    void DestroyContacts();
};
} // namespace orvex
