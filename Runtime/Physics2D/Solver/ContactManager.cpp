/*
 * Keeps the world's list of contacts in step with the broad phase. FindNewContacts runs the broad
 * phase's pair update, and AddPair turns a reported pair into a contact unless it is a duplicate
 * or filtered out. Collide then walks the list, destroys contacts whose pair is refused or whose
 * boxes have parted, and updates the rest that have an awake, non-static body. A contact sits in
 * the manager's list and in the lists of both its bodies, and AddPair and Destroy must change all
 * three together.
 */
#include "Runtime/Physics2D/Solver/ContactManager.h"

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

namespace orvex
{
namespace
{
// Compares in both orders, because the contact may store the pair exchanged from the order in
// which the broad phase reports it.
bool SameChildren(const b2Contact* contact, const b2Fixture* fixtureA, int32_t indexA, const b2Fixture* fixtureB,
                  int32_t indexB)
{
    const b2Fixture* fA = contact->fixtureA;
    const b2Fixture* fB = contact->fixtureB;
    int32_t iA = contact->indexA;
    int32_t iB = contact->indexB;
    return (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB) ||
           (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA);
}

// Inserts at the head of the body's list, in constant time. The edge is a member of the contact,
// so it must be unlinked before the contact is freed.
void PushEdge(b2ContactEdge* edge, b2Contact* contact, b2Body* body, b2Body* other)
{
    edge->contact = contact;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->contactList;
    if (body->contactList)
        body->contactList->prev = edge;
    body->contactList = edge;
}

void UnlinkEdge(b2ContactEdge* edge, b2Body* body)
{
    if (edge->prev)
        edge->prev->next = edge->next;
    if (edge->next)
        edge->next->prev = edge->prev;
    if (edge == body->contactList)
        body->contactList = edge->next;
}
} // namespace

b2ContactManager::b2ContactManager()
    : contactFilter(b2GetDefaultContactFilter()), contactListener(b2GetDefaultContactListener())
{
}

void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    if (addPairSuppressed)
        return;
    b2FixtureProxy* proxyA = static_cast<b2FixtureProxy*>(proxyUserDataA);
    b2FixtureProxy* proxyB = static_cast<b2FixtureProxy*>(proxyUserDataB);
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    int32_t indexA = proxyA->childIndex;
    int32_t indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->body;
    b2Body* bodyB = fixtureB->body;
    // Two fixtures of one body never collide with each other.
    if (bodyA == bodyB)
        return;

    // One body's list is enough, since a contact is linked into both. Comparing the other body
    // first skips most edges cheaply, and the child indices let two chain segments each have their
    // own contact with the same fixture.
    for (b2ContactEdge* edge = bodyB->contactList; edge; edge = edge->next)
        if (edge->other == bodyA && SameChildren(edge->contact, fixtureA, indexA, fixtureB, indexB))
            return;

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (contactFilter)
    {
        b2CallbackScope scope(*this);
        if (!contactFilter->ShouldCollide(fixtureA, fixtureB))
            return;
    }

    // The callback scope has closed by now, so only the user's filter runs at raised callback
    // depth.
    b2Contact* contact = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, allocator);
    if (contact == nullptr)
        return;
    // Set only here; a contact made directly with b2Contact::Create does not carry it.
    contact->flags |= b2Contact::e_pairFlag;

    // The table may have exchanged the fixtures.
    fixtureA = contact->fixtureA;
    fixtureB = contact->fixtureB;
    bodyA = fixtureA->body;
    bodyB = fixtureB->body;

    contact->prev = nullptr;
    contact->next = contactList;
    if (contactList)
        contactList->prev = contact;
    contactList = contact;
    // nodeA must go on the list of fixture A's body as the contact stores it, because Destroy
    // unlinks it from that body.
    PushEdge(&contact->nodeA, contact, bodyA, bodyB);
    PushEdge(&contact->nodeB, contact, bodyB, bodyA);

    // A sensor on a moving body wakes nothing when its contact is made.
    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();
    // Two solid fixtures wake both bodies, and so does a sensor whose own body is static. A sensor
    // on a dynamic body meeting a solid fixture does not.
    if ((!sensorA && !sensorB) || (sensorA && bodyA->type == b2_staticBody) ||
        (sensorB && bodyB->type == b2_staticBody))
    {
        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
    }
    ++contactCount;
}

void b2ContactManager::FindNewContacts()
{
    ORVEX_ASSERT(callbackDepth == 0, "pairs are not updated from inside a world callback");
    // Refuses the call even if the assertion lets execution continue, since the lists may be in
    // use further up the stack.
    if (callbackDepth > 0)
        return;
    broadPhase.UpdatePairs(this);
}

void b2ContactManager::UpdatePairsOnly()
{
    // The old value is restored, not simply cleared, so a call made while pairs are already
    // suppressed leaves them suppressed. AddPair returns at once in the meantime, so no contact is
    // created.
    bool suppressed = addPairSuppressed;
    addPairSuppressed = true;
    FindNewContacts();
    addPairSuppressed = suppressed;
}

void b2ContactManager::Destroy(b2Contact* contact)
{
    b2Fixture* fixtureA = contact->fixtureA;
    b2Fixture* fixtureB = contact->fixtureB;
    b2Body* bodyA = fixtureA->body;
    b2Body* bodyB = fixtureB->body;

    // Reported before anything is unlinked, so the listener still sees a complete contact.
    // Touching sensor contacts are reported too.
    if (contactListener && contact->IsTouching())
    {
        b2CallbackScope scope(*this);
        contactListener->EndContact(contact);
    }

    if (contact->prev)
        contact->prev->next = contact->next;
    if (contact->next)
        contact->next->prev = contact->prev;
    if (contact == contactList)
        contactList = contact->next;
    UnlinkEdge(&contact->nodeA, bodyA);
    UnlinkEdge(&contact->nodeB, bodyB);

    // Comes last among the uses of the contact, because it frees the memory that holds both list
    // nodes.
    b2Contact::Destroy(contact, allocator);
    --contactCount;
}

void b2ContactManager::Collide()
{
    ORVEX_ASSERT(callbackDepth == 0, "contacts are not updated from inside a world callback");
    if (callbackDepth > 0)
        return;

    b2Contact* c = contactList;
    while (c)
    {
        b2Fixture* fixtureA = c->fixtureA;
        b2Fixture* fixtureB = c->fixtureB;
        int32_t indexA = c->indexA;
        int32_t indexB = c->indexB;
        b2Body* bodyA = fixtureA->body;
        b2Body* bodyB = fixtureB->body;

        // Checked before the sleep test, so a flagged contact between sleeping bodies is
        // refiltered as well. The flag is cleared only once the pair has passed.
        if (c->flags & b2Contact::e_filterFlag)
        {
            bool refused = !bodyB->ShouldCollide(bodyA);
            if (!refused && contactFilter)
            {
                b2CallbackScope scope(*this);
                refused = !contactFilter->ShouldCollide(fixtureA, fixtureB);
            }
            if (refused)
            {
                // The successor is read first, because Destroy frees c.
                b2Contact* next = c->next;
                Destroy(c);
                c = next;
                continue;
            }
            c->flags &= ~uint32_t(b2Contact::e_filterFlag);
        }

        bool activeA = bodyA->IsAwake() && bodyA->type != b2_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->type != b2_staticBody;
        // With no awake, non-static body neither side can have moved by itself, so the contact
        // keeps its manifold and touching state.
        if (!activeA && !activeB)
        {
            c = c->next;
            continue;
        }

        int32_t proxyIdA = fixtureA->proxies[indexA].proxyId;
        int32_t proxyIdB = fixtureB->proxies[indexB].proxyId;
        // The test uses the broad phase's boxes, not the shapes, so a contact can live on without
        // touching.
        if (!broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            b2Contact* next = c->next;
            Destroy(c);
            c = next;
            continue;
        }

        c->Update(contactListener);
        // Read after Update, so c must still be in the list when the listener returns.
        c = c->next;
    }
}
} // namespace orvex
