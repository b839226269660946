/*
 * Manages a fixture's two allocations, a shape clone and an array with one proxy slot per shape
 * child, and registers those slots with the broad phase. Create comes first and leaves proxyCount
 * at zero, so the slots exist but are not registered until CreateProxies raises the count.
 * Synchronize, Refilter and DestroyProxies loop over proxyCount and so touch no proxy before that.
 * DestroyProxies belongs before Destroy, which frees the array without unregistering anything.
 */
#include "Runtime/Physics2D/Solver/Fixture.h"

#include <new>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/BroadPhase.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/World.h"

namespace orvex
{
int32_t b2ShapeRecordSize(b2Shape::Type type)
{
    switch (type)
    {
    case b2Shape::e_circle:
        return static_cast<int32_t>(sizeof(b2CircleShape));
    case b2Shape::e_edge:
        return static_cast<int32_t>(sizeof(b2EdgeShape));
    case b2Shape::e_polygon:
        return static_cast<int32_t>(sizeof(b2PolygonShape));
    case b2Shape::e_chain:
        return static_cast<int32_t>(sizeof(b2ChainShape));
    case b2Shape::e_capsule:
        return static_cast<int32_t>(sizeof(b2CapsuleShape));
    default:
        return 0;
    }
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* owner, const b2FixtureDef* def)
{
    userData = def->userData;
    friction = def->friction;
    restitution = def->restitution;
    filter = def->filter;
    isSensor = def->isSensor;
    density = def->density;
    body = owner;
    next = nullptr;
    shape = def->shape->Clone(allocator);

    int32_t childCount = shape->GetChildCount();
    proxies =
        static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * static_cast<int32_t>(sizeof(b2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
        new (proxies + i) b2FixtureProxy();
    proxyCount = 0;
    massData = b2MassData();
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The array was sized by child count, so it is freed by child count; proxyCount is already
    // zero once DestroyProxies has run. The shape must still be alive to answer.
    int32_t childCount = shape->GetChildCount();
    allocator->Free(proxies, childCount * static_cast<int32_t>(sizeof(b2FixtureProxy)));
    proxies = nullptr;

    // The size has to be looked up before the destructor runs, because it depends on the type
    // stored in the live shape.
    int32_t size = b2ShapeRecordSize(shape->GetType());
    shape->~b2Shape();
    allocator->Free(shape, size);
    shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    proxyCount = shape->GetChildCount();
    for (int32_t i = 0; i < proxyCount; ++i)
    {
        b2FixtureProxy* proxy = proxies + i;
        shape->ComputeAABB(&proxy->aabb, xf, i, true);
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < proxyCount; ++i)
    {
        broadPhase->DestroyProxy(proxies[i].proxyId);
        proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32_t i = 0; i < proxyCount; ++i)
    {
        b2FixtureProxy* proxy = proxies + i;
        b2AABB aabb1, aabb2;
        shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // The union covers both ends of the motion: a child spanning x 0 to 1 at xf1 and 3 to 4 at
        // xf2 gets a box from 0 to 4.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, xf2.p - xf1.p);
    }
}

void b2Fixture::Refilter()
{
    if (body == nullptr)
        return;
    for (b2ContactEdge* edge = body->contactList; edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // The body's list mixes the contacts of all its fixtures, and this one may be on either
        // side of a contact.
        if (contact->fixtureA == this || contact->fixtureB == this)
            contact->FlagForFiltering();
    }
    if (body->world == nullptr)
        return;
    b2BroadPhase* broadPhase = &body->world->contactManager.broadPhase;
    for (int32_t i = 0; i < proxyCount; ++i)
        broadPhase->TouchProxy(proxies[i].proxyId);
}
} // namespace orvex
