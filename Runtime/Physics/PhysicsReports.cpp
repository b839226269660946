// The step's report processing: trigger pairs with their two maps and the
// stay messages, and the contact messages.

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
using PairMap = std::map<TriggerPairKey, TrackedTriggerPair>;

// A collider with a body reports to the body's object, which may be a parent; one without a body
// reports to its own.
GameObject* ReceiverOf(Collider& collider)
{
    Rigidbody* body = collider.GetRigidbody();
    return body != nullptr ? body->GetGameObjectPtr() : collider.GetGameObjectPtr();
}

// The message carries only the collider's address, so the collider must stay alive while the
// handlers run.
void Send(GameObject* receiver, const ScriptMessageId& message, Collider& parameter)
{
    if (receiver == nullptr)
        return;
    MessageData data;
    data.type = &BuiltinMessageClassTypes::Collider;
    data.data = reinterpret_cast<intptr_t>(&parameter);
    receiver->SendMessageAny(message, data);
}

bool Wants(GameObject* gameObject, const ScriptMessageId& message)
{
    return gameObject != nullptr && WantsMessage(gameObject->GetMessageInterestMask(), message);
}

// Entries are flagged, not erased, so that a handler can drop pairs while a loop walks the map.
// The flag also keeps a key from being listed twice for one marking, and an end iterator is
// accepted, so a find result can be passed directly.
void Mark(PairMap& map, dynamic_array<TriggerPairKey>& erase, PairMap::iterator it)
{
    if (it == map.end() || it->second.erasePending)
        return;
    it->second.erasePending = true;
    erase.push_back(it->first);
}

template<class Match>
void MarkWhere(PairMap& map, dynamic_array<TriggerPairKey>& erase, Match&& match)
{
    for (auto it = map.begin(); it != map.end(); ++it)
    {
        if (!it->second.erasePending && match(it->second))
            Mark(map, erase, it);
    }
}

// Adds matching live pairs to the stay map and leaves them in the other map as well, so a pair can
// be in both. Null colliders are dropped before the match runs; matches may therefore dereference
// both.
template<class Match>
void CopyToStay(const PairMap& other, PairMap& stay, Match&& match)
{
    for (const auto& [key, pair] : other)
    {
        if (pair.erasePending || pair.trigger == nullptr || pair.other == nullptr || !match(pair))
            continue;
        if (pair.trigger->GetShape() == nullptr || pair.other->GetShape() == nullptr)
            continue;
        // The key uses the shapes the colliders have now. Assigning over an existing entry also
        // clears its erase flag, which revives a pair marked earlier.
        stay[TriggerPairKey{pair.trigger->GetShape(), pair.other->GetShape()}] = {false, pair.trigger, pair.other};
    }
}

void EraseMarked(PairMap& map, dynamic_array<TriggerPairKey>& erase)
{
    for (const TriggerPairKey& key : erase)
    {
        auto it = map.find(key);
        // A pair can be marked and then added again before this runs. Its key is still listed, but
        // the flag is false, so the new entry survives.
        if (it != map.end() && it->second.erasePending)
            map.erase(it);
    }
    erase.clear();
}
} // namespace

// Each distinct object is told once. With a trigger on T without a body and a plain collider on C
// under body B, T gets the collider and B gets the trigger. C is told too only if its collider is
// itself a trigger.
void SendTriggerMessage(Collider& trigger, Collider& other, const ScriptMessageId& message)
{
    // All four objects are looked up before the first send, so a handler that changes a collider's
    // body does not alter who is told.
    GameObject* triggerObject = trigger.GetGameObjectPtr();
    GameObject* otherObject = other.GetGameObjectPtr();
    GameObject* triggerReceiver = ReceiverOf(trigger);
    GameObject* otherReceiver = ReceiverOf(other);
    Send(triggerObject, message, other);
    Send(otherReceiver, message, trigger);
    if (otherReceiver != otherObject && other.GetIsTrigger())
        Send(otherObject, message, trigger);
    if (triggerReceiver != triggerObject)
        Send(triggerReceiver, message, other);
}

// Only marks the pairs in both maps and sends no exit message. They leave the maps in
// EraseMarkedTriggerPairs.
void PhysicsManager::ForgetTriggerPairsOf(const Collider& collider)
{
    auto match = [&](const TrackedTriggerPair& pair) { return pair.trigger == &collider || pair.other == &collider; };
    MarkWhere(m_OtherTriggerPairs, m_OtherTriggerPairsToErase, match);
    MarkWhere(m_StayTriggerPairs, m_StayTriggerPairsToErase, match);
}

// Whether a pair gets stay messages is decided when the touch begins. This catches up for a
// collider whose object wants them later.
void PhysicsManager::TrackTriggerStayFor(const Collider& collider)
{
    CopyToStay(m_OtherTriggerPairs, m_StayTriggerPairs,
               [&](const TrackedTriggerPair& pair) { return pair.trigger == &collider || pair.other == &collider; });
}

void PhysicsManager::ForgetTriggerPairsOfRigidbody(const Rigidbody& body)
{
    auto match = [&](const TrackedTriggerPair& pair)
    {
        // The match asks each collider for its current body, so the call must come while the
        // colliders still belong to it.
        return (pair.trigger != nullptr && pair.trigger->GetRigidbody() == &body) ||
               (pair.other != nullptr && pair.other->GetRigidbody() == &body);
    };
    MarkWhere(m_OtherTriggerPairs, m_OtherTriggerPairsToErase, match);
    MarkWhere(m_StayTriggerPairs, m_StayTriggerPairsToErase, match);
}

void PhysicsManager::TrackTriggerStayForRigidbody(const Rigidbody& body)
{
    CopyToStay(m_OtherTriggerPairs, m_StayTriggerPairs,
               [&](const TrackedTriggerPair& pair)
               { return pair.trigger->GetRigidbody() == &body || pair.other->GetRigidbody() == &body; });
}

// Marked pairs still sit in the map, so its size would be too high; only unmarked ones are
// counted.
size_t PhysicsManager::GetStayTriggerPairCount() const
{
    size_t count = 0;
    for (const auto& entry : m_StayTriggerPairs)
        count += !entry.second.erasePending;
    return count;
}

size_t PhysicsManager::GetOtherTriggerPairCount() const
{
    size_t count = 0;
    for (const auto& entry : m_OtherTriggerPairs)
        count += !entry.second.erasePending;
    return count;
}

void PhysicsManager::ProcessTriggers()
{
    for (const TriggerReport& report : m_TriggerReports)
    {
        Collider* trigger = report.trigger;
        Collider* other = report.other;
        // A report can outlive a collider's shape; without both shapes there is no key, and no
        // message is sent.
        if (trigger == nullptr || other == nullptr || trigger->GetShape() == nullptr || other->GetShape() == nullptr)
            continue;
        const TriggerPairKey key{trigger->GetShape(), other->GetShape()};
        const ScriptMessageId* message = nullptr;
        if (report.status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // Asks the same four objects that SendTriggerMessage may address. One interested
            // object is enough to put the pair in the stay map.
            const bool stay = Wants(trigger->GetGameObjectPtr(), kOnTriggerStay) ||
                              Wants(other->GetGameObjectPtr(), kOnTriggerStay) ||
                              Wants(ReceiverOf(*other), kOnTriggerStay) || Wants(ReceiverOf(*trigger), kOnTriggerStay);
            (stay ? m_StayTriggerPairs : m_OtherTriggerPairs)[key] = {false, trigger, other};
            message = &kOnTriggerEnter;
        }
        else if (report.status == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // Both maps are searched because CopyToStay can leave a pair in each. The exit message
            // goes out even if neither holds it.
            Mark(m_StayTriggerPairs, m_StayTriggerPairsToErase, m_StayTriggerPairs.find(key));
            Mark(m_OtherTriggerPairs, m_OtherTriggerPairsToErase, m_OtherTriggerPairs.find(key));
            message = &kOnTriggerExit;
        }
        if (message != nullptr)
            SendTriggerMessage(*trigger, *other, *message);
    }
    m_TriggerReports.clear();
}

void PhysicsManager::SendTriggerStays()
{
    // Handlers may mark pairs or add new ones here, which keeps map iterators valid. A pair added
    // behind the current key waits for the next walk.
    for (auto it = m_StayTriggerPairs.begin(); it != m_StayTriggerPairs.end(); ++it)
    {
        TrackedTriggerPair& pair = it->second;
        if (pair.erasePending)
            continue;
        // If a collider got a new shape, the old key no longer matches, and the pair is dropped
        // without an exit message.
        if (pair.trigger != nullptr && pair.other != nullptr && pair.trigger->GetShape() == it->first.triggerShape &&
            pair.other->GetShape() == it->first.otherShape && pair.trigger->GetShape() != nullptr)
            SendTriggerMessage(*pair.trigger, *pair.other, kOnTriggerStay);
        else
            Mark(m_StayTriggerPairs, m_StayTriggerPairsToErase, it);
    }
}

void PhysicsManager::ProcessCollisions()
{
    // The table order is the sending order. A report with both found and lost bits sends enter to
    // both sides, then exit to both sides.
    static const struct
    {
        uint32_t event;
        const ScriptMessageId* message;
    } kEvents[] = {{PxPairFlag::eNOTIFY_TOUCH_FOUND, &kOnCollisionEnter},
                   {PxPairFlag::eNOTIFY_TOUCH_LOST, &kOnCollisionExit},
                   {PxPairFlag::eNOTIFY_TOUCH_PERSISTS, &kOnCollisionStay}};
    for (ContactReport& report : m_ContactReports)
    {
        for (const auto& entry : kEvents)
        {
            if ((report.events & entry.event) == 0)
                continue;
            for (uint8_t side = 0; side < 2; ++side)
            {
                Rigidbody* body = side == 0 ? report.body0 : report.body1;
                Collider* collider = side == 0 ? report.collider0 : report.collider1;
                GameObject* receiver = body != nullptr ? body->GetGameObjectPtr()
                                                       : (collider != nullptr ? collider->GetGameObjectPtr() : nullptr);
                if (receiver == nullptr)
                    continue;
                // Must be set before each send: both sides get a pointer to the same report, and
                // its conversion to a script object reads this field.
                report.receivingSide = side;
                MessageData data;
                data.type = &MessageParameterTypes::Collision;
                data.data = reinterpret_cast<intptr_t>(&report);
                receiver->SendMessageAny(*entry.message, data);
            }
        }
    }
    // Message data points into this list, so it is emptied only after the last send.
    m_ContactReports.clear();
}

// Must not run while either map is being walked, because erasing the current entry would
// invalidate the loop's iterator.
void PhysicsManager::EraseMarkedTriggerPairs()
{
    EraseMarked(m_StayTriggerPairs, m_StayTriggerPairsToErase);
    EraseMarked(m_OtherTriggerPairs, m_OtherTriggerPairsToErase);
}

// Forgets all pairs without exit messages. The key lists are emptied along with the maps so that
// no key outlasts its pair. Not for use inside a trigger handler, where a walk may be under way.
void PhysicsManager::ClearTriggerPairs()
{
    m_StayTriggerPairs.clear();
    m_StayTriggerPairsToErase.clear();
    m_OtherTriggerPairs.clear();
    m_OtherTriggerPairsToErase.clear();
}
