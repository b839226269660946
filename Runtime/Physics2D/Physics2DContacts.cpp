/*
 * Turns the solver's contact callbacks into one record per collider pair, and those records into
 * script messages. ShouldCollide decides which fixtures may meet; BeginContact, PreSolve,
 * PostSolve and EndContact then keep a pair's contact count, manifolds and state up to date.
 * ProcessContacts runs afterwards: it copies records into a queue, advances or erases the
 * originals, and sends messages only once the map walk is over. Records are keyed by colliders
 * ordered by instance id, so lookups must go through OrderColliderPair.
 */
#include "Runtime/Physics2D/Physics2DContacts.h"

#include <functional>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Collision.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace orvex;

namespace
{
// The queue being sent, for StopQueuedContacts.
std::vector<ContactPairRecord2D>* s_SendingQueue = nullptr;

Collider2D* ColliderOf(const b2Fixture* fixture)
{
    return static_cast<Collider2D*>(fixture->userData);
}

// Takes the body from the collider's first shape. A collider without shapes has none, and the
// result is also null when the solver body carries no Rigidbody2D.
Rigidbody2D* FirstBodyOf(const Collider2D* collider)
{
    if (collider == nullptr || collider->GetShapes().empty())
        return nullptr;
    return static_cast<Rigidbody2D*>(collider->GetShapes()[0]->body->userData);
}

int32_t IDOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Ids are kept beside the pointers so that StillResolves can later tell whether a body still
// exists without following its pointer.
void RefreshBodies(ContactPairRecord2D& record)
{
    record.rigidbody1 = FirstBodyOf(record.collider1);
    record.rigidbody2 = FirstBodyOf(record.collider2);
    record.rigidbodyID1 = IDOf(record.rigidbody1);
    record.rigidbodyID2 = IDOf(record.rigidbody2);
}

Physics2DContactListener::PairMap* PairsOf()
{
    Physics2DWorldState* state = GetPhysics2DWorldState();
    return state != nullptr ? &state->contactListener.GetPairs() : nullptr;
}

// Linear velocity plus the turning part at offset r from the centre of mass. With linear (1, 0),
// angular 2 and r = (0, 3), the result is (1 - 2 * 3, 0) = (-5, 0).
Vector2f VelocityAt(const b2Body& body, const b2Vec2& point)
{
    const b2Vec2 r = point - body.GetWorldCenter();
    return Vector2f(body.linearVelocity.x - body.angularVelocity * r.y,
                    body.linearVelocity.y + body.angularVelocity * r.x);
}

// A missing Rigidbody2D counts as not awake, so ground without one does not keep stay messages
// going. A Rigidbody2D that has no solver body counts as awake.
bool IsAwakeSide(const Rigidbody2D* body)
{
    return body != nullptr && (body->GetBody() == nullptr || body->GetBody()->IsAwake());
}
} // namespace

// Hashes the ids instead of the addresses, with the first id in the upper 32 bits and the second
// mixed into the lower. Ids 3 and 5 give 0x300000005, as 5 >> 7 is 0. Swapped ids hash
// differently, so pairs must be ordered beforehand. The ids are read through the pointers, so both
// colliders must be alive at a lookup.
size_t ColliderPair2DHash::operator()(const ColliderPair2D& pair) const
{
    const uint64_t a = uint32_t(IDOf(reinterpret_cast<const Object*>(pair.first)));
    const uint64_t b = uint32_t(IDOf(reinterpret_cast<const Object*>(pair.second)));
    return std::hash<uint64_t>()((a << 32) ^ b ^ (b >> 7) * 0x9E3779B97F4A7C15ull);
}

// The smaller id comes first: colliders with ids 20 and 12 become {12, 20} whichever way they are
// passed. This also fixes which collider is side 1 of a record.
ColliderPair2D OrderColliderPair(Collider2D* a, Collider2D* b)
{
    if (IDOf(b) < IDOf(a))
        return {b, a};
    return {a, b};
}

// --- The filter ---

bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = ColliderOf(fixtureA);
    Collider2D* b = ColliderOf(fixtureB);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->body;
    const b2Body* bodyB = fixtureB->body;
    // With no dynamic body in the pair, contact is allowed only if a kinematic side asks for full
    // kinematic contacts or one fixture is a sensor.
    if (bodyA->type != b2_dynamicBody && bodyB->type != b2_dynamicBody)
    {
        auto fullKinematic = [](const b2Body* body)
        {
            const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->userData);
            return body->type == b2_kinematicBody && owner != nullptr && owner->GetUseFullKinematicContacts();
        };
        if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->isSensor && !fixtureB->isSensor)
            return false;
    }
    // An effector that uses its collider mask takes the layer rule's place
    // for pairs of its colliders.
    auto usesMask = [](const Collider2D* collider)
    {
        const Effector2D* effector = Effector2D::EffectorOf(*collider);
        return effector != nullptr && effector->GetUseColliderMask();
    };
    if (usesMask(a) || usesMask(b))
    {
        // Both directions must agree, since either collider may have the effector with the mask.
        if (!Effector2D::AcceptsCollider(*a, *b) || !Effector2D::AcceptsCollider(*b, *a))
            return false;
    }
    else if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
    {
        // Reads the row of A's layer and tests the bit of B's: for layers 8 and 10, row 8 is
        // tested against 1 << 10. If either GameObject is missing, the layer rule is skipped.
        const GameObject* objectA = a->GetGameObjectPtr();
        const GameObject* objectB = b->GetGameObjectPtr();
        if (objectA != nullptr && objectB != nullptr &&
            (settings->GetLayerCollisionMask(int32_t(objectA->GetLayer() & 31)) & (1u << (objectB->GetLayer() & 31))) ==
                0)
            return false;
    }
    // Pairs set through IgnoreCollision are refused here, whichever rule let them through above.
    const Physics2DManager* manager = GetPhysics2DManagerPtr();
    return manager == nullptr || !manager->IsPairIgnored(OrderColliderPair(a, b));
}

// --- The listener ---

void Physics2DContactListener::BeginContact(b2Contact* contact)
{
    Collider2D* a = ColliderOf(contact->fixtureA);
    Collider2D* b = ColliderOf(contact->fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    BeginEffectorContact(*contact);
    const ColliderPair2D pair = OrderColliderPair(a, b);
    // One sensor fixture is enough to make the whole pair a trigger.
    const bool trigger = contact->fixtureA->isSensor || contact->fixtureB->isSensor;
    auto found = m_Pairs.find(pair);
    // The first contact between two colliders creates the record. Further ones, such as a second
    // shape of the same collider, only raise contactCount, so scripts get one enter per pair and
    // not one per shape.
    if (found == m_Pairs.end())
    {
        ContactPairRecord2D& record = m_Pairs[pair];
        record.manifolds.reserve(4);
        record.contactCount = 1;
        record.enabled = contact->IsEnabled();
        record.state = kContactEnter;
        record.isTrigger = trigger;
        record.collider1 = pair.first;
        record.collider2 = pair.second;
        record.colliderID1 = IDOf(pair.first);
        record.colliderID2 = IDOf(pair.second);
        RefreshBodies(record);
        return;
    }
    ContactPairRecord2D& record = found->second;
    record.enabled = contact->IsEnabled();
    record.contactCount += 1;
    record.isTrigger = trigger;
    RefreshBodies(record);
    // The pair ended and began again before it was processed, so it is reported as a new enter.
    // While needsRecheck is set the state is left alone, and ProcessContacts decides from the
    // final count.
    if (!record.needsRecheck && (record.state == kContactExit || record.state == kContactEnterExit))
        record.state = kContactEnter;
}

// The solver's A and B may be the reverse of the record's sides 1 and 2, so fixtures and child
// indices are swapped together before comparing. The child index separates contacts of one fixture
// that has several child shapes. The returned pointer is good only until the manifold list
// changes.
ContactManifold2D* Physics2DContactListener::FindManifold(ContactPairRecord2D& record, b2Contact& contact, bool create)
{
    const bool aIsFirst = ColliderOf(contact.fixtureA) == record.collider1;
    b2Fixture* fixture1 = aIsFirst ? contact.fixtureA : contact.fixtureB;
    b2Fixture* fixture2 = aIsFirst ? contact.fixtureB : contact.fixtureA;
    const int32_t child1 = aIsFirst ? contact.indexA : contact.indexB;
    const int32_t child2 = aIsFirst ? contact.indexB : contact.indexA;
    for (ContactManifold2D& manifold : record.manifolds)
    {
        if (manifold.fixture1 == fixture1 && manifold.fixture2 == fixture2 && manifold.childIndex1 == child1 &&
            manifold.childIndex2 == child2)
            return &manifold;
    }
    if (!create)
        return nullptr;
    ContactManifold2D& manifold = record.manifolds.emplace_back();
    manifold.fixture1 = fixture1;
    manifold.fixture2 = fixture2;
    manifold.childIndex1 = child1;
    manifold.childIndex2 = child2;
    return &manifold;
}

void Physics2DContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // Box2D enables a contact again on each update, so a lasting disable has to be reapplied here,
    // before IsEnabled is read below.
    if (contact->flags & b2Contact::e_persistentDisableFlag)
        contact->SetEnabled(false);
    Collider2D* a = ColliderOf(contact->fixtureA);
    Collider2D* b = ColliderOf(contact->fixtureB);
    auto found = m_Pairs.find(OrderColliderPair(a, b));
    // Fixtures without colliders end here too, because BeginContact stores no record for them.
    if (found == m_Pairs.end())
        return;
    ContactPairRecord2D& record = found->second;
    ContactManifold2D* manifold = FindManifold(record, *contact, true);
    record.enabled = contact->IsEnabled();
    manifold->enabled = record.enabled;

    const b2Body& bodyA = *contact->fixtureA->body;
    const b2Body& bodyB = *contact->fixtureB->body;
    b2WorldManifold world;
    world.Initialize(&contact->manifold, bodyA.xf, contact->fixtureA->shape->m_radius, bodyB.xf,
                     contact->fixtureB->shape->m_radius);
    const bool aIsFirst = a == record.collider1;
    // Box2D's world normal points from A to B, whereas the record wants it from collider2 to
    // collider1. If A is collider1 and lies left of B, (1, 0) is stored as (-1, 0).
    manifold->normal = aIsFirst ? Vector2f(-world.normal.x, -world.normal.y) : Vector2f(world.normal.x, world.normal.y);
    manifold->pointCount = contact->manifold.pointCount;
    const b2Body& first = aIsFirst ? bodyA : bodyB;
    const b2Body& second = aIsFirst ? bodyB : bodyA;
    // The manifold arrays are filled for at most two points, the most a Box2D manifold has.
    for (int32_t i = 0; i < manifold->pointCount && i < 2; ++i)
    {
        manifold->points[i] = Vector2f(world.points[i].x, world.points[i].y);
        manifold->separations[i] = world.separations[i];
        // Taken before this contact's impulses are solved, so the values describe the approach and
        // not the rebound.
        const Vector2f v1 = VelocityAt(first, world.points[i]);
        const Vector2f v2 = VelocityAt(second, world.points[i]);
        manifold->relativeVelocities[i] = Vector2f(v2.x - v1.x, v2.y - v1.y);
    }
}

void Physics2DContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulses)
{
    auto found = m_Pairs.find(OrderColliderPair(ColliderOf(contact->fixtureA), ColliderOf(contact->fixtureB)));
    if (found == m_Pairs.end())
        return;
    // Does not create a manifold: impulses are of use only next to the points PreSolve has stored.
    ContactManifold2D* manifold = FindManifold(found->second, *contact, false);
    if (manifold == nullptr)
        return;
    for (int32_t i = 0; i < impulses->count && i < 2; ++i)
    {
        manifold->normalImpulses[i] = impulses->normalImpulses[i];
        manifold->tangentImpulses[i] = impulses->tangentImpulses[i];
    }
}

void Physics2DContactListener::EndContact(b2Contact* contact)
{
    // A lasting disable ends with the contact, so the flag is cleared before any early return.
    contact->flags &= ~uint32_t(b2Contact::e_persistentDisableFlag);
    contact->SetEnabled(true);
    Collider2D* a = ColliderOf(contact->fixtureA);
    Collider2D* b = ColliderOf(contact->fixtureB);
    if (a == nullptr || b == nullptr)
        return;
    EndEffectorContact(*contact);
    auto found = m_Pairs.find(OrderColliderPair(a, b));
    if (found == m_Pairs.end())
        return;
    ContactPairRecord2D& record = found->second;
    record.contactCount -= 1;
    // Box2D does not call PreSolve for sensor contacts, so trigger records have no manifolds to
    // remove.
    if (!record.isTrigger)
    {
        if (ContactManifold2D* manifold = FindManifold(record, *contact, false))
        {
            // The enter has not been queued yet and its message still needs these points, so the
            // manifold is only marked and ProcessContacts removes it after copying the record. In
            // other states it goes at once, with the last manifold moved into its place.
            if (record.state == kContactEnter || record.state == kContactEnterExit)
                manifold->ended = true;
            else
            {
                *manifold = record.manifolds.back();
                record.manifolds.pop_back();
            }
        }
    }
    // Other shapes may still touch: a count of 2 that drops to 1 keeps the state. A pair marked
    // for recheck waits for ProcessContacts, because its contacts may come back before then.
    if (record.contactCount > 0 || record.needsRecheck)
        return;
    // Begun and ended between two ProcessContacts calls. The combined state makes sure that both
    // an enter and an exit are sent.
    if (record.state == kContactEnter)
        record.state = kContactEnterExit;
    else if (record.state == kContactStay)
        record.state = kContactExit;
}

// --- Processing and messages ---

void MarkContactsForRecheck(Collider2D& collider)
{
    if (Physics2DContactListener::PairMap* pairs = PairsOf())
    {
        for (auto& entry : *pairs)
        {
            if (entry.second.collider1 == &collider || entry.second.collider2 == &collider)
                entry.second.needsRecheck = true;
        }
    }
}

// Marks entries instead of removing them, because the sender is walking the queue by index. The
// mark suppresses messages only if the settings' GetChangeStopsCallbacks is true.
void StopQueuedContacts(const Collider2D& collider)
{
    if (s_SendingQueue == nullptr)
        return;
    for (ContactPairRecord2D& record : *s_SendingQueue)
    {
        if (record.collider1 == &collider || record.collider2 == &collider)
            record.state = kContactStateNone;
    }
}

namespace
{
// Whether the record's colliders (and bodies it names) are still the live
// objects it was queued with.
bool StillResolves(const ContactPairRecord2D& record)
{
    // The pointer is only compared, not followed, so it may belong to a destroyed object. Id 0
    // passes for a missing body; missing colliders are refused by the last two tests.
    auto live = [](const Object* pointer, int32_t id) { return id == 0 || InstanceIDToObject(id) == pointer; };
    return live(record.collider1, record.colliderID1) && live(record.collider2, record.colliderID2) &&
           live(record.rigidbody1, record.rigidbodyID1) && live(record.rigidbody2, record.rigidbodyID2) &&
           record.collider1 != nullptr && record.collider2 != nullptr;
}

// Null when the body sits on the collider's own GameObject, which would otherwise get the same
// message twice.
GameObject* SeparateTarget(const Rigidbody2D* body, const Collider2D* collider)
{
    if (body == nullptr || body->GetGameObjectPtr() == collider->GetGameObjectPtr())
        return nullptr;
    return body->GetGameObjectPtr();
}

void SendContactMessages(std::vector<ContactPairRecord2D>& queue)
{
    // Scripts must not destroy objects immediately while the queue is being sent. The previous
    // setting is put back at the end, so a nested send does not lift the ban of the outer one.
    const bool previous = SetDestroyImmediateForbidden(true);
    // Saved because a script may cause another round of processing during a send.
    // StopQueuedContacts then acts on the inner queue until the outer one is restored.
    std::vector<ContactPairRecord2D>* outer = s_SendingQueue;
    s_SendingQueue = &queue;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    for (size_t i = 0; i < queue.size(); ++i)
    {
        // Sends of one record, each re-checked: a script may destroy or
        // change what the record names.
        auto send = [&](GameObject* (*target)(ContactPairRecord2D&), const ScriptMessageId& message, MessageData& data,
                        Collider2D* receiver) -> bool
        {
            ContactPairRecord2D& record = queue[i];
            if (record.state == kContactStateNone && settings != nullptr && settings->GetChangeStopsCallbacks())
                return false;
            if (!StillResolves(record))
                return false;
            record.receiver = receiver != nullptr ? receiver : record.receiver;
            // A null target is skipped but still counts as success, so the remaining receivers get
            // their turn.
            if (GameObject* gameObject = target(record))
                gameObject->SendMessageAny(message, data);
            return true;
        };
        // Read once, so a StopQueuedContacts call during this record's sends does not change the
        // message chosen for the receivers that remain.
        const int32_t state = queue[i].state;
        using Target = GameObject* (*)(ContactPairRecord2D&);
        // Functions instead of ready pointers: each target is worked out inside `send`, after
        // StillResolves has confirmed the objects, as an earlier receiver may have destroyed them.
        const Target targets[4] = {
            [](ContactPairRecord2D& r) { return r.collider1->GetGameObjectPtr(); },
            [](ContactPairRecord2D& r) { return SeparateTarget(r.rigidbody1, r.collider1); },
            [](ContactPairRecord2D& r) { return r.collider2->GetGameObjectPtr(); },
            [](ContactPairRecord2D& r) { return SeparateTarget(r.rigidbody2, r.collider2); },
        };
        // Triggers carry the other collider, collisions the record itself
        // with the receiving side marked.
        const bool trigger = queue[i].isTrigger;
        const ScriptMessageId& message = trigger ? (state == kContactEnter  ? kOnTriggerEnter2D
                                                    : state == kContactExit ? kOnTriggerExit2D
                                                                            : kOnTriggerStay2D)
                                                 : (state == kContactEnter  ? kOnCollisionEnter2D
                                                    : state == kContactExit ? kOnCollisionExit2D
                                                                            : kOnCollisionStay2D);
        for (int32_t side = 0; side < 4; ++side)
        {
            // Sides 0 and 1 are collider1 and its body, 2 and 3 collider2 and its body.
            Collider2D* own = side < 2 ? queue[i].collider1 : queue[i].collider2;
            Collider2D* other = side < 2 ? queue[i].collider2 : queue[i].collider1;
            MessageData data;
            data.type = trigger ? &BuiltinMessageClassTypes::Collider2D : &MessageParameterTypes::Collision2D;
            // A collision message points straight into the queue, so the queue must not grow or
            // shrink while messages are sent.
            data.data = trigger ? reinterpret_cast<intptr_t>(other) : reinterpret_cast<intptr_t>(&queue[i]);
            // Once a record is stopped or no longer resolves, its remaining receivers are skipped
            // and the next record follows.
            if (!send(targets[side], message, data, trigger ? nullptr : own))
                break;
        }
    }
    s_SendingQueue = outer;
    SetDestroyImmediateForbidden(previous);
}
} // namespace

// A null collider processes all pairs, otherwise only the pairs holding that collider. With
// sendMessages false, states still advance and ended pairs are still erased, but scripts hear
// nothing.
void ProcessContacts(Collider2D* collider, bool sendMessages)
{
    Physics2DContactListener::PairMap* pairs = PairsOf();
    if (pairs == nullptr)
        return;
    std::vector<ContactPairRecord2D> queue;
    for (auto it = pairs->begin(); it != pairs->end();)
    {
        ContactPairRecord2D& record = it->second;
        if (collider != nullptr && record.collider1 != collider && record.collider2 != collider)
        {
            ++it;
            continue;
        }
        if (record.needsRecheck)
        {
            record.needsRecheck = false;
            if (record.contactCount == 0)
                record.state = kContactExit;
        }
        // Enter and exit are queued regardless of sleep. A stay is queued only while at least one
        // side is awake, so a sleeping stack sends nothing.
        const bool queued = sendMessages && (record.state != kContactStay || IsAwakeSide(record.rigidbody1) ||
                                             IsAwakeSide(record.rigidbody2));
        // Copied before the state advances and the ended manifolds go, so the message sees the
        // enter state and its contact points.
        if (queued)
            queue.push_back(record);
        // The numbers differ when ended manifolds were kept for the enter: two contacts of which
        // one has ended leave contactCount 1 but 2 manifolds. For triggers the list is empty and
        // the loop does nothing.
        if (record.manifolds.size() != size_t(record.contactCount))
        {
            for (size_t m = 0; m < record.manifolds.size();)
            {
                if (record.manifolds[m].ended)
                {
                    // m does not advance here, because the manifold moved in from the end has
                    // still to be checked.
                    record.manifolds[m] = record.manifolds.back();
                    record.manifolds.pop_back();
                }
                else
                    ++m;
            }
        }
        switch (record.state)
        {
        case kContactEnter:
            record.state = kContactStay;
            break;
        case kContactEnterExit:
            if (queued)
            {
                // Splits the combined state into two queue entries with the same contact data, the
                // enter ahead of the exit.
                queue.back().state = kContactEnter;
                queue.push_back(queue.back());
                queue.back().state = kContactExit;
            }
            // erase returns the next entry, so `continue` must bypass the ++it below or a pair
            // would be skipped.
            it = pairs->erase(it);
            continue;
        case kContactExit:
            it = pairs->erase(it);
            continue;
        default:
            break;
        }
        ++it;
    }
    // Scripts may change colliders and with them the pair map, so sending waits until the walk is
    // done and works on the copies.
    if (sendMessages && !queue.empty())
        SendContactMessages(queue);
}

void Physics2D::IgnoreCollision(Collider2D* collider1, Collider2D* collider2, bool ignore)
{
    Physics2DManager* manager = GetPhysics2DManagerPtr();
    if (collider1 == nullptr || collider2 == nullptr || collider1 == collider2 || manager == nullptr)
        return;
    const ColliderPair2D pair = OrderColliderPair(collider1, collider2);
    // Ending an ignore that was never set changes nothing, so the refiltering and waking are
    // spared.
    if (!ignore && !manager->IsPairIgnored(pair))
        return;
    // Must come before Refilter, so that ShouldCollide sees the new setting when the solver asks
    // about the pair again.
    manager->SetPairIgnored(pair, ignore);
    for (Collider2D* collider : {collider1, collider2})
    {
        for (b2Fixture* fixture : collider->GetShapes())
            fixture->Refilter();
        if (!collider->GetShapes().empty())
        {
            b2Body* body = collider->GetShapes()[0]->body;
            // Wakes moving bodies so that they react: a box asleep on a floor it now ignores
            // starts to fall. Static bodies get false.
            body->SetAwake(body->type != b2_staticBody);
        }
    }
}

// The order of the arguments does not matter. Null, identical colliders or a missing manager give
// false.
bool Physics2D::GetIgnoreCollision(Collider2D* collider1, Collider2D* collider2)
{
    const Physics2DManager* manager = GetPhysics2DManagerPtr();
    if (collider1 == nullptr || collider2 == nullptr || collider1 == collider2 || manager == nullptr)
        return false;
    return manager->IsPairIgnored(OrderColliderPair(collider1, collider2));
}
