/*
 * Creates and destroys the bodies and joints of a world and runs its box queries and ray casts.
 * Bodies and joints come from the world's block allocator and hang on doubly linked lists; a joint
 * also has one edge on the list of each body it joins, which lets the solver walk from body to
 * body. Structural calls first ask RefusesStructuralChange. Queries give the broad phase a wrapper
 * on the stack that turns each proxy id into its b2FixtureProxy and calls the caller's callback,
 * inside a b2CallbackScope except for ReadAABBProxies.
 */
#include "Runtime/Physics2D/Solver/World.h"

#include <new>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

namespace orvex
{
namespace
{
// The tree callbacks of the world queries: each leaf's user data is a
// b2FixtureProxy.
struct QueryWrapper
{
    // Runs once for each proxy met, so a fixture with several children can be reported more than
    // once.
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        // Marks a callback as running, so the world refuses to create or destroy anything while
        // the tree is being walked.
        b2CallbackScope scope(*manager);
        return callback->ReportFixture(proxy->fixture);
    }
    const b2ContactManager* manager;
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

// Passes on the whole proxy, so the callback can also tell which child of the fixture was met.
struct ProxyQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2CallbackScope scope(*manager);
        return callback->ReportProxy(proxy);
    }
    const b2ContactManager* manager;
    const b2BroadPhase* broadPhase;
    b2ProxyQueryCallback* callback;
};

// For callbacks that only read: no callback scope, so queries on several
// threads at once write nothing of the world.
struct ProxyReadWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }
    const b2BroadPhase* broadPhase;
    b2ProxyQueryCallback* callback;
};

// Tests the real shape behind each leaf the ray meets and returns to the broad phase the fraction
// at which the ray should now end.
struct RayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        // A miss returns the present limit, which neither stops nor shortens the ray.
        if (!fixture->shape->RayCast(&output, input, fixture->body->xf, proxy->childIndex))
            return input.maxFraction;
        float fraction = output.fraction;
        // The fraction is of the full segment from p1 to p2, even after clipping: p1 (0, 0), p2
        // (10, 0) and 0.25 give (2.5, 0).
        b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        b2CallbackScope scope(*manager);
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
    const b2ContactManager* manager;
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
} // namespace

b2World::b2World(const b2Vec2& gravityIn) : gravity(gravityIn)
{
    // Contacts are drawn from this world's blocks, so the destructor need not free them one by
    // one.
    contactManager.allocator = &blockAllocator;
}

b2World::~b2World()
{
    // Shapes may hold memory outside the block allocator (chain vertices);
    // everything else goes with the allocator. No callback runs.
    for (b2Body* b = bodyList; b; b = b->next)
    {
        for (b2Fixture* f = b->fixtureList; f; f = f->next)
        {
            // The proxies are not taken out of the broad phase, which goes with the world; a zero
            // count tells Destroy that none remain.
            f->proxyCount = 0;
            f->Destroy(&blockAllocator);
        }
    }
}

// The lock is tested first, so a callback made during a step is refused without the assert, while
// one made by a query outside a step raises it.
bool b2World::RefusesStructuralChange() const
{
    if (IsLocked())
        return true;
    ORVEX_ASSERT(contactManager.callbackDepth == 0, "structural changes are refused inside a world callback");
    return contactManager.callbackDepth > 0;
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (RefusesStructuralChange())
        return nullptr;
    // The size must match the one passed to Free in DestroyBody, since the block allocator finds
    // the block's pool by its size.
    void* memory = blockAllocator.Allocate(static_cast<int32_t>(sizeof(b2Body)));
    b2Body* body = new (memory) b2Body(def, this);
    body->prev = nullptr;
    // New bodies go to the head, so the list runs from newest to oldest, and Solve takes its seeds
    // in that order.
    body->next = bodyList;
    if (bodyList)
        bodyList->prev = body;
    bodyList = body;
    ++bodyCount;
    return body;
}

// Takes the body apart from the outside in: joints, contacts, fixtures, then the body itself.
// Tearing down a joint or contact still needs the body and its fixtures.
void b2World::DestroyBody(b2Body* body)
{
    if (body == nullptr || RefusesStructuralChange())
        return;

    // Always the head: destroying a joint may first destroy a gear over it,
    // which can be the edge a forward walk would read next.
    while (body->jointList)
        DestroyJoint(body->jointList->joint);

    b2ContactEdge* edge = body->contactList;
    while (edge)
    {
        // Read before the contact is destroyed, because the edge goes with it.
        b2ContactEdge* next = edge->next;
        contactManager.Destroy(edge->contact);
        edge = next;
    }
    body->contactList = nullptr;

    b2Fixture* f = body->fixtureList;
    while (f)
    {
        b2Fixture* next = f->next;
        // The tree's leaves point at the fixture's proxies, so they must leave the broad phase
        // before that memory is released.
        f->DestroyProxies(&contactManager.broadPhase);
        f->Destroy(&blockAllocator);
        f->~b2Fixture();
        blockAllocator.Free(f, static_cast<int32_t>(sizeof(b2Fixture)));
        --body->fixtureCount;
        f = next;
    }
    body->fixtureList = nullptr;

    if (body->prev)
        body->prev->next = body->next;
    if (body->next)
        body->next->prev = body->prev;
    if (body == bodyList)
        bodyList = body->next;
    --bodyCount;
    body->~b2Body();
    blockAllocator.Free(body, static_cast<int32_t>(sizeof(b2Body)));
}

// Walking one body's list is enough, because a contact has an edge on the list of both its bodies.
// The flag has the pair filtered again now that a joint between them has come or gone.
void b2World::FlagContactsBetween(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->contactList; edge; edge = edge->next)
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
}

b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (RefusesStructuralChange())
        return nullptr;
    // A gear takes its bodies from the joints it couples, which the factory
    // checks; every other kind joins the definition's two bodies.
    if (def->type != e_gearJoint)
    {
        ORVEX_ASSERT(def->bodyA && def->bodyB && def->bodyA->world == this && def->bodyB->world == this,
                     "a joint joins two bodies of this world");
        if (!def->bodyA || !def->bodyB || def->bodyA->world != this || def->bodyB->world != this)
            return nullptr;
    }

    b2Joint* joint = b2Joint::Create(def, &blockAllocator);
    // Nothing is linked yet, so a definition the factory refuses leaves the lists and counts
    // untouched.
    if (joint == nullptr)
        return nullptr;

    joint->prev = nullptr;
    joint->next = jointList;
    if (jointList)
        jointList->prev = joint;
    jointList = joint;
    ++jointCount;

    // Puts the edge at the head of the body's list and records the body at the far end, which the
    // island search follows.
    auto link = [joint](b2JointEdge* edge, b2Body* body, b2Body* other)
    {
        edge->joint = joint;
        edge->other = other;
        edge->prev = nullptr;
        edge->next = body->jointList;
        if (body->jointList)
            body->jointList->prev = edge;
        body->jointList = edge;
    };
    link(&joint->edgeA, joint->bodyA, joint->bodyB);
    link(&joint->edgeB, joint->bodyB, joint->bodyA);

    // A gear's bodies are those of the joints it couples.
    if (!def->collideConnected)
        FlagContactsBetween(joint->bodyA, joint->bodyB);
    return joint;
}

// Unlinks the joint from the world and from both bodies, wakes them and frees it. The recursion
// goes one level deep, because a gear is neither revolute nor prismatic and so skips the search.
void b2World::DestroyJoint(b2Joint* joint)
{
    if (joint == nullptr || RefusesStructuralChange())
        return;
    // A gear never outlives the joints it couples. A gear over this joint
    // is linked to this joint's body B, so that list is all to search.
    if (joint->type == e_revoluteJoint || joint->type == e_prismaticJoint)
    {
        b2JointEdge* edge = joint->bodyB->jointList;
        while (edge)
        {
            b2Joint* other = edge->joint;
            edge = edge->next;
            if (other->type == e_gearJoint && static_cast<b2GearJoint*>(other)->Couples(joint))
            {
                DestroyJoint(other);
                // The saved edge may have belonged to the gear just freed, for a gear can have
                // both its edges on this body, so the walk starts again from the head.
                edge = joint->bodyB->jointList;
            }
        }
    }
    // Read now because the joint is freed before the value is used. When false, the pair must be
    // filtered again without this joint.
    bool collideConnected = joint->collideConnected;

    if (joint->prev)
        joint->prev->next = joint->next;
    if (joint->next)
        joint->next->prev = joint->prev;
    if (joint == jointList)
        jointList = joint->next;

    // Kept apart from the joint, as both are needed after it is gone.
    b2Body* bodyA = joint->bodyA;
    b2Body* bodyB = joint->bodyB;
    // A sleeping body would otherwise stay where it is although the joint that held it no longer
    // exists.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    auto unlink = [](b2JointEdge* edge, b2Body* body)
    {
        if (edge->prev)
            edge->prev->next = edge->next;
        if (edge->next)
            edge->next->prev = edge->prev;
        if (edge == body->jointList)
            body->jointList = edge->next;
        edge->prev = nullptr;
        edge->next = nullptr;
    };
    unlink(&joint->edgeA, bodyA);
    unlink(&joint->edgeB, bodyB);

    b2Joint::Destroy(joint, &blockAllocator);
    --jointCount;

    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    QueryWrapper wrapper{&contactManager, &contactManager.broadPhase, callback};
    // The broad phase compares boxes only, so the callback may receive fixtures whose shape does
    // not reach into aabb.
    contactManager.broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const
{
    ProxyQueryWrapper wrapper{&contactManager, &contactManager.broadPhase, callback};
    contactManager.broadPhase.Query(&wrapper, aabb);
}

void b2World::ReadAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const
{
    ProxyReadWrapper wrapper{&contactManager.broadPhase, callback};
    contactManager.broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    RayCastWrapper wrapper{&contactManager, &contactManager.broadPhase, callback};
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    // The ray ends at point2 at first; a callback that returns 0.4 shortens it to four tenths of
    // the way.
    input.maxFraction = 1.0f;
    contactManager.broadPhase.RayCast(&wrapper, input);
}
} // namespace orvex
