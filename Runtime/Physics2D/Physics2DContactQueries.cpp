/*
 * Answers touch and contact questions by reading the listener's pair records, without changing
 * them. A question about two given colliders looks up a single record, while the others walk the
 * pair map, so their cost grows with the number of pairs in the world. SideOf finds which end of a
 * record was asked about, and that side then selects the other collider, the sign of the normal
 * and the order of the reported ids. Without a physics world the queries find nothing and return
 * false or 0.
 */
#include "Runtime/Physics2D/Physics2DContactQueries.h"

#include <algorithm>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

namespace
{
// Null while there is no world state, so callers check the result before they walk or search the
// map.
Physics2DContactListener::PairMap* Pairs()
{
    Physics2DWorldState* state = GetPhysics2DWorldState();
    return state != nullptr ? &state->contactListener.GetPairs() : nullptr;
}

// A record in one of the exit states stays in the map until ProcessContacts erases it, and it
// already counts as not touching.
bool IsTouchingState(const ContactPairRecord2D& record)
{
    return record.state == kContactEnter || record.state == kContactStay;
}

// The key is ordered by instance id, so (a, b) and (b, a) find the same record. The casts only
// satisfy the key's pointer type; the colliders are not modified.
const ContactPairRecord2D* FindRecord(const Collider2D* a, const Collider2D* b)
{
    Physics2DContactListener::PairMap* pairs = Pairs();
    if (pairs == nullptr)
        return nullptr;
    auto found = pairs->find(OrderColliderPair(const_cast<Collider2D*>(a), const_cast<Collider2D*>(b)));
    return found != pairs->end() ? &found->second : nullptr;
}

// The own side of a record: 1 for the first collider, 2 for the second, 0
// when the record does not hold it.
int32_t SideOf(const ContactPairRecord2D& record, const Collider2D& collider)
{
    return record.collider1 == &collider ? 1 : (record.collider2 == &collider ? 2 : 0);
}
// One body can own several colliders and so match many records. A null body in a record matches
// nothing, because the address of `body` is not null.
int32_t SideOf(const ContactPairRecord2D& record, const Rigidbody2D& body)
{
    return record.rigidbody1 == &body ? 1 : (record.rigidbody2 == &body ? 2 : 0);
}

// Side must be 1 or 2. A 0 would silently yield collider1, so callers drop records with side 0
// first.
const Collider2D& OtherOf(const ContactPairRecord2D& record, int32_t side)
{
    return side == 1 ? *record.collider2 : *record.collider1;
}

// PreSolve stores the normal pointing from collider2 toward collider1, so side 1 takes it as it
// is. A stored (-1, 0) is read as (1, 0) from side 2.
Vector2f OrientedNormal(const ContactManifold2D& manifold, int32_t side)
{
    return side == 1 ? manifold.normal : manifold.normal * -1.0f;
}

bool RejectsOther(const QueryFilter2D& filter, const Collider2D& other)
{
    return filter.RejectsLayer(other) || filter.RejectsDepth(other);
}

// Some manifold seen from `side` passes the normal-angle test.
bool AnyManifoldPasses(const QueryFilter2D& filter, const ContactPairRecord2D& record, int32_t side)
{
    for (const ContactManifold2D& manifold : record.manifolds)
    {
        if (!filter.RejectsNormal(OrientedNormal(manifold, side)))
            return true;
    }
    // Also the answer for a record without manifolds, so callers decide about triggers before they
    // come here.
    return false;
}

int32_t IdOf(const Object* object)
{
    return object != nullptr ? object->GetInstanceID() : 0;
}

// Works in two passes: the first picks the manifolds that pass the filter, the second writes their
// points. Neither pass looks at the record's state or enabled flag; a disabled manifold is
// reported with `enabled` 0.
template<class Own>
int32_t CollectContacts(const Own& own, const QueryFilter2D& callerFilter, ContactPoint2D* buffer, int32_t capacity)
{
    Physics2DContactListener::PairMap* pairs = Pairs();
    if (pairs == nullptr || buffer == nullptr || capacity <= 0)
        return 0;
    QueryFilter2D filter = callerFilter;
    filter.Normalize();
    // Points into the pair map instead of copying manifolds, which holds only as long as the map
    // and its records stay unchanged until the second pass ends.
    struct Kept
    {
        const ContactPairRecord2D* record;
        const ContactManifold2D* manifold;
        int32_t side;
    };
    dynamic_array<Kept> kept(kMemTempAlloc);
    for (const auto& [pair, record] : *pairs)
    {
        const int32_t side = SideOf(record, own);
        if (record.isTrigger || record.contactCount <= 0 || side == 0)
            continue;
        if (RejectsOther(filter, OtherOf(record, side)))
            continue;
        for (const ContactManifold2D& manifold : record.manifolds)
        {
            if (!filter.RejectsNormal(OrientedNormal(manifold, side)))
                kept.push_back(Kept{&record, &manifold, side});
        }
    }
    int32_t written = 0;
    for (const Kept& entry : kept)
    {
        const ContactManifold2D& manifold = *entry.manifold;
        // Stops instead of looking for a smaller manifold further on. With capacity 3 and two
        // manifolds of 2 points each, the first gives written = 2, then 2 + 2 > 3 ends the loop
        // and 2 is returned.
        if (written + manifold.pointCount > capacity)
            break;
        const bool first = entry.side == 1;
        const Collider2D* ownCollider = first ? entry.record->collider1 : entry.record->collider2;
        const Collider2D* otherCollider = first ? entry.record->collider2 : entry.record->collider1;
        const Rigidbody2D* ownBody = first ? entry.record->rigidbody1 : entry.record->rigidbody2;
        const Rigidbody2D* otherBody = first ? entry.record->rigidbody2 : entry.record->rigidbody1;
        for (int32_t i = 0; i < manifold.pointCount; ++i)
        {
            ContactPoint2D& point = buffer[written++];
            point.point = manifold.points[i];
            point.normal = OrientedNormal(manifold, entry.side);
            // Stored as the velocity of side 2 minus that of side 1, so side 2 needs the opposite
            // sign to get other minus own. Separation and impulses are scalars and are copied
            // unchanged.
            point.relativeVelocity = first ? manifold.relativeVelocities[i] : manifold.relativeVelocities[i] * -1.0f;
            point.separation = manifold.separations[i];
            point.normalImpulse = manifold.normalImpulses[i];
            point.tangentImpulse = manifold.tangentImpulses[i];
            point.otherColliderID = IdOf(otherCollider);
            point.colliderID = IdOf(ownCollider);
            point.otherRigidbodyID = IdOf(otherBody);
            point.rigidbodyID = IdOf(ownBody);
            point.enabled = manifold.enabled ? 1 : 0;
        }
    }
    return written;
}

// Triggers are judged by layer and depth only. Other pairs also need at least one manifold whose
// normal passes, so a pair that has no manifold yet is left out.
template<class Own>
int32_t CollectContactColliders(const Own& own, const QueryFilter2D& callerFilter, Colliders2D& colliders)
{
    Physics2DContactListener::PairMap* pairs = Pairs();
    if (pairs == nullptr)
        return 0;
    QueryFilter2D filter = callerFilter;
    filter.Normalize();
    // The list may already hold entries from the caller, so the result is the growth and not the
    // final size.
    const size_t before = colliders.size();
    for (const auto& [pair, record] : *pairs)
    {
        if (record.isTrigger && !filter.acceptTriggers)
            continue;
        const int32_t side = SideOf(record, own);
        if (side == 0)
            continue;
        Collider2D* other = const_cast<Collider2D*>(&OtherOf(record, side));
        if (RejectsOther(filter, *other))
            continue;
        if (!record.isTrigger && !AnyManifoldPasses(filter, record, side))
            continue;
        // A body can meet the same collider through several of its own, giving several records.
        // The search covers the caller's earlier entries too, and a collider already listed is
        // neither added nor counted.
        if (std::find(colliders.begin(), colliders.end(), other) == colliders.end())
            colliders.push_back(other);
    }
    return int32_t(colliders.size() - before);
}
} // namespace

namespace Physics2D
{
// Trigger pairs count as well. A null argument or the same collider twice gives false.
bool IsTouching(const Collider2D* collider1, const Collider2D* collider2)
{
    if (collider1 == nullptr || collider2 == nullptr || collider1 == collider2)
        return false;
    const ContactPairRecord2D* record = FindRecord(collider1, collider2);
    return record != nullptr && record->enabled && IsTouchingState(*record);
}

// Not symmetric: layer and depth are tested on collider2 alone, and the normal is taken as seen
// from collider1. Swapping the arguments can change the answer.
bool IsTouching(const Collider2D* collider1, const Collider2D* collider2, const QueryFilter2D& callerFilter)
{
    if (collider1 == nullptr || collider2 == nullptr || collider1 == collider2)
        return false;
    const ContactPairRecord2D* record = FindRecord(collider1, collider2);
    if (record == nullptr || !record->enabled || !IsTouchingState(*record))
        return false;
    QueryFilter2D filter = callerFilter;
    filter.Normalize();
    if (RejectsOther(filter, *collider2))
        return false;
    if (record->isTrigger)
        return filter.acceptTriggers;
    // Without an angle limit, a touching pair passes even if its record holds no manifold.
    if (!filter.filterByNormalAngle)
        return true;
    return AnyManifoldPasses(filter, *record, SideOf(*record, *collider1));
}

// Stops at the first record that passes, so map order affects the time taken but not the answer.
bool IsTouching(const Collider2D* collider, const QueryFilter2D& callerFilter)
{
    Physics2DContactListener::PairMap* pairs = Pairs();
    if (collider == nullptr || pairs == nullptr)
        return false;
    QueryFilter2D filter = callerFilter;
    filter.Normalize();
    for (const auto& [pair, record] : *pairs)
    {
        if (record.isTrigger && !filter.acceptTriggers)
            continue;
        const int32_t side = SideOf(record, *collider);
        if (side == 0 || !record.enabled || !IsTouchingState(record))
            continue;
        if (RejectsOther(filter, OtherOf(record, side)))
            continue;
        if (record.isTrigger || !filter.filterByNormalAngle || AnyManifoldPasses(filter, record, side))
            return true;
    }
    return false;
}

// No filter applies here, so triggers count as touching too.
bool IsTouchingLayers(const Collider2D* collider, int32_t layerMask)
{
    Physics2DContactListener::PairMap* pairs = Pairs();
    if (collider == nullptr || pairs == nullptr)
        return false;
    for (const auto& [pair, record] : *pairs)
    {
        const int32_t side = SideOf(record, *collider);
        if (side == 0 || !record.enabled || !IsTouchingState(record))
            continue;
        const GameObject* gameObject = OtherOf(record, side).GetGameObjectPtr();
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
        // The mask with 31 keeps the shift below 32. A layerMask of 5 (binary 101) accepts layers
        // 0 and 2, and a collider without a GameObject is treated as layer 0.
        if ((uint32_t(layerMask) & (1u << (layer & 31))) != 0)
            return true;
    }
    return false;
}

int32_t GetContacts(const Collider2D& collider, const QueryFilter2D& filter, ContactPoint2D* buffer, int32_t capacity)
{
    return CollectContacts(collider, filter, buffer, capacity);
}

// Gathers over the colliders whose records name this body, so points from several of its colliders
// can share the buffer.
int32_t GetContacts(const Rigidbody2D& body, const QueryFilter2D& filter, ContactPoint2D* buffer, int32_t capacity)
{
    return CollectContacts(body, filter, buffer, capacity);
}

int32_t GetContactColliders(const Collider2D& collider, const QueryFilter2D& filter, Colliders2D& colliders)
{
    return CollectContactColliders(collider, filter, colliders);
}

int32_t GetContactColliders(const Rigidbody2D& body, const QueryFilter2D& filter, Colliders2D& colliders)
{
    return CollectContactColliders(body, filter, colliders);
}
} // namespace Physics2D
