/*
 * Applies area and point forces to bodies touching colliders that are used by an effector. Contact
 * begin and end hooks add and remove records on the effector, which keeps them in m_Contacts.
 * Effectors that need a step update are linked into one static circular list while active, and
 * UpdateEffectors2D walks it once per call. An update first drops stale records, then sorts the
 * rest by body, so that each dynamic body gets one force and one drag step however many contacts
 * it has. Changes to the collider mask go through Refresh, which has existing contacts filtered
 * again.
 */
#include "Runtime/Physics2D/Effectors2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Effectors2DSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace orvex;
using namespace effectors2d;

namespace
{
// The effectors to update, oldest first (circular through the head).
Effector2DListNode s_UpdateHead = {&s_UpdateHead, &s_UpdateHead, nullptr};

int32_t IDOf(const Object* object)
{
    // Zero stands for no object, and StillResolves relies on that to skip the lookup for a missing
    // rigid body.
    return object != nullptr ? object->GetInstanceID() : 0;
}

void InitializeAreaEffector2DClass()
{
    // Data stored under m_ForceDirection is read into m_ForceAngle, the name that Transfer uses.
    RegisterSerializedFieldRenameForDerived("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Effector2D, 248, .isAbstract = true)
IMPLEMENT_OBJECT_SERIALIZE(Effector2D)
ORVEX_IMPLEMENT_CLASS(AreaEffector2D, 249, .initCallback = InitializeAreaEffector2DClass)
IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)
ORVEX_IMPLEMENT_CLASS(PointEffector2D, 250)
IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D)

float EffectorRandom::Next(Random& random)
{
    // The low 23 bits are scaled to a value between 0 and 1; 0x400000 gives about 0.5. A force
    // variation therefore adds between nothing and its full amount to the magnitude, and a
    // negative variation subtracts.
    return float(random.GetNext() & 0x7FFFFFu) * 1.1920930e-7f;
}

bool EffectorContact2D::StillResolves() const
{
    // The identifier is looked up and the result compared with the stored pointer, so a pointer
    // whose object is gone is not dereferenced. An identifier of zero passes, which covers an
    // other body without a Rigidbody2D.
    auto live = [](const Object* pointer, int32_t id) { return id == 0 || InstanceIDToObject(id) == pointer; };
    if (effectorCollider == nullptr || otherCollider == nullptr || otherBody == nullptr)
        return false;
    return live(effectorCollider, effectorColliderID) && live(otherCollider, otherColliderID) &&
           live(otherRigidbody, otherRigidbodyID);
}

// --- The base ---

Effector2D::Effector2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Contacts(kMemPhysics)
{
    // UpdateEffectors2D gets from a list node to its effector through this pointer. The list head
    // keeps a null owner, so a walk must stop before reaching it.
    m_UpdateLink.owner = this;
}

Effector2D::~Effector2D()
{
    // The node lies inside the effector, so a link left behind would have the list pointing into
    // freed memory. Unlink can be called several times in one lifetime and has to accept a node
    // that is already out.
    m_UpdateLink.Unlink();
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    m_UseColliderMask = true;
    // With all 32 bits set, every layer passes the mask.
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

void Effector2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ClampStoredValues();
}

void Effector2D::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    if (awakeMode == 0 || (awakeMode & 0x4) != 0 || (awakeMode & 0x10) != 0)
        Refresh();
}

void Effector2D::CleanupBeforeDestroy()
{
    m_UpdateLink.Unlink();
    Behaviour::CleanupBeforeDestroy();
}

void Effector2D::RegisterActive()
{
    // Effectors that work without a step update stay out of the list. The answer must not change
    // while the effector is active, or UnregisterActive would skip the unlink.
    if (RequiresStepUpdate())
        m_UpdateLink.AppendTo(s_UpdateHead);
}

void Effector2D::UnregisterActive()
{
    if (RequiresStepUpdate())
        m_UpdateLink.Unlink();
}

void Effector2D::SetUseColliderMask(bool flag)
{
    m_UseColliderMask = flag;
    Refresh();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask.m_Bits = mask;
    Refresh();
}

void Effector2D::Refresh()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || gameObject == nullptr)
        return;
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(Collider2D::GetTypeStatic()))
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        // Shapes must be present, since the first one is used below to reach the body.
        if (!collider->GetEnabled() || !collider->GetUsedByEffector() || collider->GetShapes().empty())
            continue;
        // Box2D does not update a contact between sleeping bodies, so refiltering the fixtures is
        // followed by waking the body; otherwise the new mask would have no effect until something
        // else woke it.
        for (b2Fixture* fixture : collider->GetShapes())
            fixture->Refilter();
        WakeBody(*collider->GetShapes()[0]->body);
    }
    // Bodies already in contact are woken as well, so changed settings reach those that had come
    // to rest.
    WakeContactBodies();
}

Effector2D* Effector2D::EffectorOf(const Collider2D& collider)
{
    if (!collider.GetUsedByEffector())
        return nullptr;
    // The null for an unmarked collider keeps BeginSide from recording contacts for it, even if it
    // still has an effector pointer.
    return static_cast<Effector2D*>(collider.GetEffector());
}

// Decides whether self, if it is used by an effector, may act on other. A collider outside any
// effector accepts everything, while a marked one without an effector accepts nothing. After that
// the other collider must pass the layer mask, have a shape, and sit on a body that can respond.
bool Effector2D::AcceptsCollider(const Collider2D& self, const Collider2D& other)
{
    if (!self.GetUsedByEffector())
        return true;
    const Effector2D* effector = EffectorOf(self);
    if (effector == nullptr || effector->RejectsEveryContact())
        return false;
    const GameObject* otherObject = other.GetGameObjectPtr();
    // Masking with 31 keeps the shift below the width of the word. Layer 5 tests bit 0x20, and a
    // collider without a game object counts as layer 0.
    const uint32_t layer = otherObject != nullptr ? otherObject->GetLayer() & 31 : 0;
    if ((effector->m_ColliderMask.m_Bits & (1u << layer)) == 0)
        return false;
    if (other.GetShapes().empty())
        return false;
    const b2Body* body = other.GetShapes()[0]->body;
    if (body->type == b2_dynamicBody)
        return true;
    // Kinematic bodies count just when their Rigidbody2D asks for full kinematic contacts; one
    // without an owner in userData is refused, as are static bodies.
    if (body->type == b2_kinematicBody)
    {
        const Rigidbody2D* owner = static_cast<const Rigidbody2D*>(body->userData);
        return owner != nullptr && owner->GetUseFullKinematicContacts();
    }
    return false;
}

void Effector2D::RemoveContact(const b2Contact* contact)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        if (m_Contacts[i].contact == contact)
        {
            // The last record fills the gap, so removal does not keep the order. That is harmless
            // because ForEachBodyGroup sorts before use.
            m_Contacts[i] = m_Contacts.back();
            m_Contacts.pop_back();
            return;
        }
    }
}

void Effector2D::WakeContactBodies()
{
    for (const EffectorContact2D& record : m_Contacts)
    {
        if (record.otherBody != nullptr)
            WakeBody(*record.otherBody);
    }
}

void Effector2D::DropStaleContacts()
{
    // The index stays put after a removal, because the record moved into the slot has not been
    // checked yet. From stale, live, stale, slot 0 takes the last record, finds it stale too, then
    // takes the live one and moves on.
    for (size_t i = 0; i < m_Contacts.size();)
    {
        if (m_Contacts[i].StillResolves())
            ++i;
        else
        {
            m_Contacts[i] = m_Contacts.back();
            m_Contacts.pop_back();
        }
    }
}

template<class TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

// --- The update list and the contact hooks ---

void UpdateEffectors2D(float timeStep)
{
    for (Effector2DListNode* node = s_UpdateHead.next; node != &s_UpdateHead;)
    {
        // The next node is read before the update, so an effector may unlink itself while it runs.
        Effector2DListNode* next = node->next;
        Effector2D* effector = node->owner;
        // An effector with nothing touching it is skipped entirely, so it also draws no random
        // number for that step.
        if (!effector->GetContacts().empty())
            effector->UpdateEffector(timeStep);
        node = next;
    }
}

int32_t CountUpdatedEffectors2D()
{
    int32_t count = 0;
    for (Effector2DListNode* node = s_UpdateHead.next; node != &s_UpdateHead; node = node->next)
        ++count;
    return count;
}

namespace
{
// Handles one side of a contact, treating own as the effector's fixture and other as the one it
// acts on. Pointers are stored together with identifiers, so that StillResolves can later tell
// whether the objects still exist.
void BeginSide(b2Contact& contact, bool effectorIsA)
{
    b2Fixture* own = effectorIsA ? contact.fixtureA : contact.fixtureB;
    b2Fixture* other = effectorIsA ? contact.fixtureB : contact.fixtureA;
    Collider2D* collider = static_cast<Collider2D*>(own->userData);
    Collider2D* otherCollider = static_cast<Collider2D*>(other->userData);
    if (collider == nullptr || otherCollider == nullptr)
        return;
    Effector2D* effector = Effector2D::EffectorOf(*collider);
    if (effector == nullptr)
        return;
    EffectorContact2D record;
    record.effectorCollider = collider;
    record.effectorBody = collider->GetShapes().empty() ? nullptr : collider->GetShapes()[0]->body;
    record.effectorFixture = own;
    // A shape such as a chain has several children, and the index tells which one touches;
    // FixtureBounds needs it later to measure that child. It has to be swapped along with the
    // fixtures.
    record.effectorChildIndex = effectorIsA ? contact.indexA : contact.indexB;
    record.otherCollider = otherCollider;
    record.otherBody = otherCollider->GetShapes().empty() ? nullptr : otherCollider->GetShapes()[0]->body;
    record.otherFixture = other;
    record.otherChildIndex = effectorIsA ? contact.indexB : contact.indexA;
    record.contact = &contact;
    record.effectorIsFixtureA = effectorIsA;
    record.effectorColliderID = IDOf(collider);
    record.otherColliderID = IDOf(otherCollider);
    record.otherRigidbody =
        record.otherBody != nullptr ? static_cast<Rigidbody2D*>(record.otherBody->userData) : nullptr;
    record.otherRigidbodyID = IDOf(record.otherRigidbody);
    // The record is added whether or not the effector is enabled, so one that is enabled later
    // already knows what is touching it. The begin callback is held back while it is disabled.
    if (effector->RequiresStepUpdate())
        effector->AddContact(record);
    if (effector->GetEnabled())
        effector->OnContactBegin(record);
}
} // namespace

void BeginEffectorContact(b2Contact& contact)
{
    // Both sides are tried because each collider may have its own effector; the same contact then
    // leaves a record in both.
    BeginSide(contact, true);
    BeginSide(contact, false);
}

void EndEffectorContact(const b2Contact& contact)
{
    for (const b2Fixture* fixture : {contact.fixtureA, contact.fixtureB})
    {
        const Collider2D* collider = static_cast<const Collider2D*>(fixture->userData);
        if (collider == nullptr)
            continue;
        // The effector is taken from the collider directly, not through EffectorOf, so a record is
        // still removed if the collider stopped being used by effector since the contact began.
        // Without a matching record RemoveContact does nothing.
        if (Effector2D* effector = static_cast<Effector2D*>(collider->GetEffector()))
            effector->RemoveContact(&contact);
    }
}

void EndEffectorContacts(const b2World& world)
{
    for (const b2Contact* contact = world.contactManager.contactList; contact != nullptr; contact = contact->next)
        EndEffectorContact(*contact);
}

// --- Shared steps of the area and point effectors ---

namespace
{
// The records sorted so that each body's are adjacent; calls `visit` with
// each group of a dynamic body.
template<class Visit>
void ForEachBodyGroup(dynamic_array<EffectorContact2D>& contacts, Visit&& visit)
{
    // Bodies are compared by address, which is enough to make equal ones adjacent; the order
    // between bodies carries no meaning. Null bodies must have been dropped by DropStaleContacts,
    // since the body is dereferenced below.
    std::sort(contacts.begin(), contacts.end(),
              [](const EffectorContact2D& a, const EffectorContact2D& b)
              {
                  if (a.otherBody != b.otherBody)
                      return a.otherBody < b.otherBody;
                  return a.otherFixture < b.otherFixture;
              });
    for (size_t begin = 0; begin < contacts.size();)
    {
        // A group runs from begin up to but not including end. Records for bodies P, P, Q give
        // groups of two and one, and visit is called once for each group on a dynamic body.
        size_t end = begin + 1;
        while (end < contacts.size() && contacts[end].otherBody == contacts[begin].otherBody)
            ++end;
        if (contacts[begin].otherBody->type == b2_dynamicBody)
            visit(&contacts[begin], &contacts[end]);
        begin = end;
    }
}

void ApplyDrag(b2Body& body, float drag, float angularDrag, float timeStep)
{
    if (drag > 0.0f && body.type != b2_staticBody)
    {
        // Dividing by 1 + drag * timeStep slows the body without ever reversing it, however large
        // the drag. With drag 5 and a step of 0.02 the factor is 1 / 1.1, about 0.909.
        const b2Vec2 v = (1.0f / (drag * timeStep + 1.0f)) * body.linearVelocity;
        // A body at rest is not woken, so drag alone does not keep it from sleeping.
        if (b2Dot(v, v) > 0.0f)
            body.SetAwake(true);
        body.linearVelocity = v;
    }
    if (angularDrag > 0.0f && body.type != b2_staticBody && !body.IsFixedRotation())
    {
        const float w = body.angularVelocity * (1.0f / (angularDrag * timeStep + 1.0f));
        if (w * w > 0.0f)
            body.SetAwake(true);
        body.angularVelocity = w;
    }
}
} // namespace

// --- Area ---

void AreaEffector2D::InitializeClass()
{
    InitializeAreaEffector2DClass();
}

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_ForceTarget = 0;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void AreaEffector2D::ClampStoredValues()
{
    m_ForceAngle = Clamp(m_ForceAngle, -kMaxAngle, kMaxAngle, 0.0f);
    m_ForceMagnitude = Clamp(m_ForceMagnitude, -kMaxValue, kMaxValue, 10.0f);
    m_ForceVariation = Clamp(m_ForceVariation, -kMaxValue, kMaxValue, 0.0f);
    // An unknown target falls back to 0, which applies the force at the centre of mass.
    if (m_ForceTarget > 1 || m_ForceTarget < 0)
        m_ForceTarget = 0;
    m_Drag = Clamp(m_Drag, 0.0f, kMaxValue, 0.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxValue, 0.0f);
}

void AreaEffector2D::SetForceAngle(float angle)
{
    StoreClamped(m_ForceAngle, angle, -kMaxAngle, kMaxAngle);
}
void AreaEffector2D::SetForceMagnitude(float magnitude)
{
    StoreClamped(m_ForceMagnitude, magnitude, -kMaxValue, kMaxValue);
}
void AreaEffector2D::SetForceVariation(float variation)
{
    StoreClamped(m_ForceVariation, variation, -kMaxValue, kMaxValue);
}
void AreaEffector2D::SetDrag(float drag)
{
    StoreClamped(m_Drag, drag, 0.0f, kMaxValue);
}
void AreaEffector2D::SetAngularDrag(float drag)
{
    StoreClamped(m_AngularDrag, drag, 0.0f, kMaxValue);
}

void AreaEffector2D::UpdateEffector(float timeStep)
{
    DropStaleContacts();
    // One draw serves the whole update, so bodies touched in the same step get the same magnitude.
    const float magnitude = m_ForceMagnitude + m_ForceVariation * EffectorRandom::Next(m_Random);
    float baseAngle = 0.0f;
    if (!m_UseGlobalAngle)
    {
        if (const Transform* transform = TransformOfComponent(*this))
            baseAngle = ZTwistOf(transform->GetRotation());
    }
    // The stored angle is in degrees and is added to the transform's turn about z, unless the
    // global angle is in use. With an angle of 90, no turn and magnitude 10, the force is about
    // (0, 10).
    const float a = m_ForceAngle * kDegreesToRadians + baseAngle;
    const b2Vec2 force(std::cos(a) * magnitude, std::sin(a) * magnitude);
    ForEachBodyGroup(m_Contacts,
                     [&](EffectorContact2D* first, EffectorContact2D* last)
                     {
                         b2Body& body = *first->otherBody;
                         b2Vec2 point = body.GetWorldCenter();
                         if (m_ForceTarget == 1)
                         {
                             // The boxes of the fixture children that touch are joined and the
                             // force goes to the centre of the result, so a body with many
                             // contacts still gets a single force.
                             b2AABB bounds = FixtureBounds(*first->otherFixture, first->otherChildIndex);
                             for (EffectorContact2D* r = first + 1; r != last; ++r)
                                 bounds.Combine(bounds, FixtureBounds(*r->otherFixture, r->otherChildIndex));
                             point = bounds.GetCenter();
                         }
                         ApplyForceAt(body, force, point);
                         ApplyDrag(body, m_Drag, m_AngularDrag, timeStep);
                     });
}

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    if constexpr (TransferFunction::IsReading())
    {
        // Data stored at version 1 has the flag just read replaced with true, so its angle is
        // taken in world space rather than relative to the transform.
        if (transfer.IsOldVersion(1))
            m_UseGlobalAngle = true;
    }
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
}

// --- Point ---

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = 0;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
}

void PointEffector2D::ClampStoredValues()
{
    m_ForceMagnitude = Clamp(m_ForceMagnitude, -kMaxValue, kMaxValue, -10.0f);
    m_ForceVariation = Clamp(m_ForceVariation, -kMaxValue, kMaxValue, 0.0f);
    // The lower bound keeps the scale above zero, so the distance keeps some influence in the
    // modes that divide by it.
    m_DistanceScale = Clamp(m_DistanceScale, 0.0001f, kMaxValue, 1.0f);
    if (m_ForceSource > 1 || m_ForceSource < 0)
        m_ForceSource = 0;
    if (m_ForceTarget > 1 || m_ForceTarget < 0)
        m_ForceTarget = 0;
    // Out-of-range modes go to the nearest valid one, so 5 becomes 2 and -1 becomes 0; the source
    // and target above fall back to 0 instead.
    if (m_ForceMode > 2)
        m_ForceMode = 2;
    if (m_ForceMode < 0)
        m_ForceMode = 0;
    m_Drag = Clamp(m_Drag, 0.0f, kMaxValue, 0.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, kMaxValue, 0.0f);
}

void PointEffector2D::SetForceMagnitude(float magnitude)
{
    StoreClamped(m_ForceMagnitude, magnitude, -kMaxValue, kMaxValue);
}
void PointEffector2D::SetForceVariation(float variation)
{
    StoreClamped(m_ForceVariation, variation, -kMaxValue, kMaxValue);
}
void PointEffector2D::SetDistanceScale(float scale)
{
    StoreClamped(m_DistanceScale, scale, 0.0001f, kMaxValue);
}
void PointEffector2D::SetDrag(float drag)
{
    StoreClamped(m_Drag, drag, 0.0f, kMaxValue);
}
void PointEffector2D::SetAngularDrag(float drag)
{
    StoreClamped(m_AngularDrag, drag, 0.0f, kMaxValue);
}

void PointEffector2D::UpdateEffector(float timeStep)
{
    DropStaleContacts();
    const float magnitude = m_ForceMagnitude + m_ForceVariation * EffectorRandom::Next(m_Random);
    // Dropping stale records may have emptied the list, and the first record is read below. The
    // random draw has already been made by then, so the sequence moves on either way.
    if (m_Contacts.empty())
        return;
    // Sorting first, so the step's source comes from the first sorted record.
    ForEachBodyGroup(m_Contacts, [](EffectorContact2D*, EffectorContact2D*) {});
    b2Vec2 stepSource(0.0f, 0.0f);
    if (m_ForceSource == 0)
    {
        const b2Body* effectorBody = m_Contacts[0].effectorBody;
        // A body without an owner in userData is passed over in favour of the effector's own
        // transform. With neither, the source stays at the origin.
        if (effectorBody != nullptr && effectorBody->userData != nullptr)
            stepSource = effectorBody->GetPosition();
        else if (const Transform* transform = TransformOfComponent(*this))
        {
            const Vector3f position = transform->GetPosition();
            stepSource.Set(position.x, position.y);
        }
    }
    ForEachBodyGroup(m_Contacts,
                     [&](EffectorContact2D* first, EffectorContact2D* last)
                     {
                         b2Body& body = *first->otherBody;
                         b2Vec2 pointSum(0.0f, 0.0f);
                         b2Vec2 forceSum(0.0f, 0.0f);
                         for (EffectorContact2D* r = first; r != last; ++r)
                         {
                             // In source mode 1 each record has its own source, the centre of the
                             // effector's touching fixture child; otherwise one point serves the
                             // whole step.
                             const b2Vec2 source =
                                 m_ForceSource == 1
                                     ? FixtureBounds(*r->effectorFixture, r->effectorChildIndex).GetCenter()
                                     : stepSource;
                             const b2Vec2 target = m_ForceTarget == 1
                                                       ? FixtureBounds(*r->otherFixture, r->otherChildIndex).GetCenter()
                                                       : body.GetWorldCenter();
                             pointSum += target;
                             // The vector points from the source to the target, so a positive
                             // magnitude pushes away and a negative one, such as the default -10,
                             // pulls in.
                             b2Vec2 d = target - source;
                             float distance = d.Length();
                             b2Vec2 direction = d;
                             // The division is skipped when the points nearly coincide. The
                             // direction then remains the tiny raw difference, which makes the
                             // force almost nothing.
                             if (distance >= kEpsilon)
                                 direction = (1.0f / distance) * d;
                             else
                                 distance = 0.0f;
                             float scaled = distance * m_DistanceScale;
                             // The floor of 1 keeps the force from growing beyond the magnitude
                             // close to the source.
                             if (scaled <= 1.0f)
                                 scaled = 1.0f;
                             b2Vec2 f = direction;
                             // The modes are constant, inverse linear and inverse squared. With
                             // magnitude -10, distance 4 and scale 0.5, scaled is 2 and the
                             // results are -10, -5 and -2.5 along the direction.
                             if (m_ForceMode == 0)
                                 f = magnitude * direction;
                             else if (m_ForceMode == 1)
                                 f = (magnitude / scaled) * direction;
                             else if (m_ForceMode == 2)
                                 f = (magnitude / (scaled * scaled)) * direction;
                             forceSum += f;
                         }
                         // Forces and points are averaged over the records, so two contacts of -10
                         // in the same direction still give -10 and not -20. A group has at least
                         // one record, which keeps the divisor above zero.
                         const float inverseCount = 1.0f / float(last - first);
                         ApplyForceAt(body, inverseCount * forceSum, inverseCount * pointSum);
                         ApplyDrag(body, m_Drag, m_AngularDrag, timeStep);
                     });
}

template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Effector2D::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
}
