/*
 * Keeps a body's transform, sweep, mass data, fixtures and contacts consistent as they change. The
 * sweep tracks the centre of mass while the transform tracks the body's origin, so a change to
 * either is carried to the other through the local centre. Fixture, type and fixed-rotation
 * changes run into ResetMassData, which also moves the centre and corrects the velocity. Changes
 * to shape placement are passed to the broad phase, whose proxies exist while the body is active.
 * Structural calls first ask the world whether it refuses them, and then do nothing.
 */
#include "Runtime/Physics2D/Solver/Body.h"

#include <cmath>
#include <new>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Physics2D/Solver/b2BodyOwner.h"

namespace orvex
{
b2Body::b2Body(const b2BodyDef* def, b2World* worldIn) : type(def->type), world(worldIn)
{
    if (def->bullet)
        flags |= e_bulletFlag;
    if (def->fixedRotation)
        flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        flags |= e_autoSleepFlag;
    if (def->awake)
        flags |= e_awakeFlag;
    if (def->active)
        flags |= e_activeFlag;

    xf.p = def->position;
    xf.q.Set(def->angle);
    // With no fixtures yet, the centre of mass coincides with the position. Equal start and end
    // poses describe a body that has not moved in the step.
    sweep.c0 = sweep.c = def->position;
    sweep.a0 = sweep.a = def->angle;
    sweep.alpha0 = 0.0f;

    linearVelocity = def->linearVelocity;
    angularVelocity = def->angularVelocity;
    linearDamping = def->linearDamping;
    angularDamping = def->angularDamping;
    gravityScale = def->gravityScale;

    // A dynamic body needs a non-zero inverse mass even before it has fixtures; the other types
    // keep 0, which makes them immovable to impulses.
    if (type == b2_dynamicBody)
        mass = invMass = 1.0f;
    userData = def->userData;
}

void b2Body::SetAwake(bool flag)
{
    if (flag && type != b2_staticBody)
    {
        // A body that is already awake keeps its sleepTime, so repeated wake calls do not restart
        // the count.
        if ((flags & e_awakeFlag) == 0)
        {
            flags |= e_awakeFlag;
            sleepTime = 0.0f;
        }
        return;
    }
    sleepTime = 0.0f;
    flags &= ~uint16_t(e_awakeFlag);
    linearVelocity.SetZero();
    angularVelocity = 0.0f;
    force.SetZero();
    torque = 0.0f;
}

void b2Body::SynchronizeTransform()
{
    // The rotation must be set first, because the origin is found by rotating the local centre
    // back from the world centre. With centre (5,0), local centre (1,0) and a quarter turn, the
    // origin is (5,-1).
    xf.q.Set(sweep.a);
    xf.p = sweep.c - b2Mul(xf.q, sweep.localCenter);
}

void b2Body::Advance(float alpha)
{
    sweep.Advance(alpha);
    sweep.c = sweep.c0;
    sweep.a = sweep.a0;
    SynchronizeTransform();
}

void b2Body::SynchronizeFixtures()
{
    // Rebuilds the transform at the start of the sweep, so each fixture receives both ends of the
    // motion; xf must already match the sweep's end.
    b2Transform xf1;
    xf1.q.Set(sweep.a0);
    xf1.p = sweep.c0 - b2Mul(xf1.q, sweep.localCenter);
    b2BroadPhase* broadPhase = &world->contactManager.broadPhase;
    for (b2Fixture* f = fixtureList; f; f = f->next)
        f->Synchronize(broadPhase, xf1, xf);
}

void b2Body::ResetMassData()
{
    mass = invMass = I = invI = 0.0f;
    sweep.localCenter.SetZero();

    // These types keep zero mass and inertia, and their centre is the body's origin. They return
    // before the owner is consulted or notified.
    if (type == b2_staticBody || type == b2_kinematicBody)
    {
        sweep.c0 = sweep.c = xf.p;
        sweep.a0 = sweep.a;
        return;
    }

    b2Vec2 localCenter;
    float inertia = 0.0f;
    for (b2Fixture* f = fixtureList; f; f = f->next)
    {
        if (f->density == 0.0f || f->isSensor)
            continue;
        b2MassData md;
        f->shape->ComputeMass(&md, f->density);
        mass += md.mass;
        // Sums centres weighted by mass; the division below turns the sum into the centre. Masses
        // 2 at x=0 and 6 at x=4 give 24 / 8 = 3.
        localCenter += md.mass * md.center;
        inertia += md.I;
        f->massData = md;
    }

    if (mass > 0.0f)
    {
        invMass = 1.0f / mass;
        localCenter *= invMass;
    }
    else
    {
        // Without any fixture mass the body still gets mass 1, so the divisions by mass further
        // down stay finite.
        mass = invMass = 1.0f;
    }

    b2BodyOwner* owner = userData;
    if (owner && owner->GetUseAutoMass())
    {
        // The clamped mass is given to the owner before GetMass is read below.
        mass = std::fmin(std::fmax(mass, b2_minOwnerMass), b2_maxOwnerMass);
        owner->SetAutoMass(mass);
    }

    // The owner's mass replaces the computed one; the owner keeps it finite
    // and positive, and a mass that is not stays the computed one.
    float computedMass = mass;
    float bodyMass = computedMass;
    if (owner)
    {
        float ownerMass = owner->GetMass();
        ORVEX_ASSERT(std::isfinite(ownerMass) && ownerMass > 0.0f, "a body owner's mass must be finite and positive");
        if (std::isfinite(ownerMass) && ownerMass > 0.0f)
            bodyMass = ownerMass;
    }
    bool customInertia = owner && owner->HasCustomInertia();

    if (flags & e_fixedRotationFlag)
    {
        I = 0.0f;
        invI = 0.0f;
    }
    else
    {
        if (inertia > 0.0f)
        {
            // Shape inertias are about the body's origin; this shifts the sum to the centre of
            // mass. Inertia 20 with mass 2 and a centre 3 away gives 20 - 18 = 2, and an owner
            // mass of 4 then scales it to 4. The floor at b2_epsilon guards against rounding to
            // zero or below.
            inertia -= computedMass * b2Dot(localCenter, localCenter);
            if (inertia < b2_epsilon)
                inertia = b2_epsilon;
            I = customInertia ? owner->GetCustomInertia() : inertia * (bodyMass / computedMass);
        }
        else
        {
            I = customInertia ? owner->GetCustomInertia() : 1.0f;
        }
        invI = 1.0f / I;
    }
    mass = bodyMass;
    invMass = 1.0f / mass;

    // Replaced only now, because the inertia shift above needs the centre computed from the
    // fixtures.
    if (owner && owner->HasCustomCenterOfMass())
        localCenter = owner->GetCustomCenterOfMass();

    b2Vec2 oldCenter = sweep.c;
    sweep.localCenter = localCenter;
    sweep.c0 = sweep.c = b2Mul(xf, sweep.localCenter);
    // The velocity belongs to the centre of mass, so moving the centre on a spinning body changes
    // it. At angular velocity 2, a shift of (1,0) adds (0,2).
    linearVelocity += b2Cross(angularVelocity, sweep.c - oldCenter);

    if (owner)
        owner->OnMassDataChanged(false);
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* edge = contactList;
    while (edge)
    {
        // Read before the destroy, since the edge goes away with its contact.
        b2ContactEdge* next = edge->next;
        world->contactManager.Destroy(edge->contact);
        edge = next;
    }
    contactList = nullptr;
}

void b2Body::SetType(b2BodyType newType)
{
    if (world->RefusesStructuralChange() || type == newType)
        return;
    // Must precede the mass reset, which branches on the type.
    type = newType;
    ResetMassData();

    if (type == b2_staticBody)
    {
        linearVelocity.SetZero();
        angularVelocity = 0.0f;
        sweep.a0 = sweep.a;
        sweep.c0 = sweep.c;
        SynchronizeFixtures();
    }

    // For a body that has just become static this takes the sleeping branch of SetAwake and clears
    // the awake flag.
    SetAwake(true);
    force.SetZero();
    torque = 0.0f;

    // Existing contacts were made under the old type. Touching each proxy afterwards makes the
    // next pair update find the overlaps again, even if nothing moves.
    DestroyContacts();

    b2BroadPhase* broadPhase = &world->contactManager.broadPhase;
    for (b2Fixture* f = fixtureList; f; f = f->next)
        for (int32_t i = 0; i < f->proxyCount; ++i)
            broadPhase->TouchProxy(f->proxies[i].proxyId);
}

void b2Body::SetActive(bool flag)
{
    // Refused inside callbacks as well: deactivating destroys contacts that a
    // running contact walk may hold.
    if (world->RefusesStructuralChange() || flag == IsActive())
        return;

    b2BroadPhase* broadPhase = &world->contactManager.broadPhase;
    if (flag)
    {
        flags |= e_activeFlag;
        for (b2Fixture* f = fixtureList; f; f = f->next)
            f->CreateProxies(broadPhase, xf);
        return;
    }

    flags &= ~uint16_t(e_activeFlag);
    for (b2Fixture* f = fixtureList; f; f = f->next)
        f->DestroyProxies(broadPhase);
    DestroyContacts();
}

void b2Body::SetFixedRotation(bool flag)
{
    if (flag == IsFixedRotation())
        return;
    if (flag)
        flags |= e_fixedRotationFlag;
    else
        flags &= ~uint16_t(e_fixedRotationFlag);
    // Cleared before the mass reset, so the centre correction there adds no linear velocity.
    angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (world->RefusesStructuralChange())
        return;
    xf.q.Set(angle);
    xf.p = position;
    sweep.c = b2Mul(xf, sweep.localCenter);
    sweep.a = angle;
    // Start and end of the sweep are made equal, so the jump is not treated as motion; the
    // fixtures likewise get the same transform twice.
    sweep.c0 = sweep.c;
    sweep.a0 = angle;

    b2BroadPhase* broadPhase = &world->contactManager.broadPhase;
    for (b2Fixture* f = fixtureList; f; f = f->next)
        f->Synchronize(broadPhase, xf, xf);
}

bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (type == b2_staticBody && other->type == b2_staticBody)
        return false;
    // One joint that disallows collision between the two bodies is enough, whatever other joints
    // link them.
    for (b2JointEdge* edge = jointList; edge; edge = edge->next)
        if (edge->other == other && !edge->joint->collideConnected)
            return false;
    return true;
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (world->RefusesStructuralChange())
        return nullptr;

    b2BlockAllocator* allocator = &world->blockAllocator;
    void* memory = allocator->Allocate(static_cast<int32_t>(sizeof(b2Fixture)));
    b2Fixture* fixture = new (memory) b2Fixture();
    fixture->Create(allocator, this, def);
    // An inactive body's fixture gets its proxies later, when SetActive turns the body on.
    if (IsActive())
        fixture->CreateProxies(&world->contactManager.broadPhase, xf);

    fixture->next = fixtureList;
    fixtureList = fixture;
    ++fixtureCount;
    fixture->body = this;

    // A fixture with zero density adds no mass, so the reset is skipped.
    if (resetMass && fixture->density > 0.0f)
        ResetMassData();
    world->flags |= b2World::e_newFixture;
    return fixture;
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (fixture == nullptr || world->RefusesStructuralChange())
        return;
    ORVEX_ASSERT(fixture->body == this, "the fixture belongs to another body");

    // Walking the links themselves lets the head be unlinked like any other node. A fixture not in
    // this list leaves everything untouched.
    b2Fixture** node = &fixtureList;
    while (*node && *node != fixture)
        node = &(*node)->next;
    if (*node == nullptr)
        return;
    *node = fixture->next;

    b2ContactEdge* edge = contactList;
    while (edge)
    {
        b2Contact* contact = edge->contact;
        // Advanced before the contact, and this edge with it, may be destroyed.
        edge = edge->next;
        if (contact->fixtureA == fixture || contact->fixtureB == fixture)
            world->contactManager.Destroy(contact);
    }

    b2BlockAllocator* allocator = &world->blockAllocator;
    if (IsActive())
        fixture->DestroyProxies(&world->contactManager.broadPhase);
    fixture->body = nullptr;
    fixture->next = nullptr;
    // Teardown mirrors CreateFixture: the fixture's own data, then the destructor, then the block,
    // freed with the size it was allocated with.
    fixture->Destroy(allocator);
    fixture->~b2Fixture();
    allocator->Free(fixture, static_cast<int32_t>(sizeof(b2Fixture)));
    --fixtureCount;

    if (resetMass)
        ResetMassData();
}
} // namespace orvex
