// A particle system's collision and trigger events for scripts: one message
// pair per change of colliding component, the collision events of a game
// object over all its colliders, and the trigger particle lists with their
// write back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// The record is a function-local static, so registration, GetType and the component queries all
// use one address.
RuntimeTypeRecord& HearerType()
{
    static RuntimeTypeRecord type;
    return type;
}

// Records "receiver<-other" for every collision message its game object hears.
class CollisionHearer : public Component
{
public:
    CollisionHearer(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &HearerType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(CollisionHearer, label, label, mode);
    }
};

// Hear is a plain function with no context argument, so what it records goes into this static
// list. The list outlives a test, which is why SetUp clears it.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

void Hear(Object* receiver, int32_t, MessageData& data)
{
    // The cast to Component is unchecked; it holds because Hear is registered for HearerType,
    // whose class derives from Component. The message's data word carries the address of the other
    // game object.
    const GameObject* self = static_cast<Component*>(receiver)->GetGameObjectPtr();
    const auto* other = reinterpret_cast<const GameObject*>(data.data);
    Heard().push_back(std::string(self->GetName()) + "<-" + (other != nullptr ? other->GetName() : "null"));
}

// Sets up one game object with a particle system, "Sparks", and two that can hear collisions,
// "Floor" and "Box". Nothing is simulated: the tests put events and trigger lists straight into
// the system's particle arrays and then call the functions that read them.
class ParticleEventsTest : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The class name here must match the one SetUp passes to Spawn, because components are
        // requested by name.
        registry.RegisterObjectClass(&HearerType(), &Component::GetTypeStatic(), "ParticleEventsProbe", 1198,
                                     sizeof(CollisionHearer), CollisionHearer::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(HearerType(), kOnParticleCollision, Hear,
                                        kOnParticleCollision.GetParameterType());
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        Heard().clear();
        m_System = static_cast<ParticleSystem*>(
            Spawn("Sparks", "ParticleSystem")->QueryComponentByType(ParticleSystem::GetTypeStatic()));
        m_Floor = Spawn("Floor", "ParticleEventsProbe");
        m_Box = Spawn("Box", "ParticleEventsProbe");
    }
    void TearDown() override
    {
        // The objects go before the base is torn down, the reverse of SetUp, where the base comes
        // first.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        EngineFixture::TearDown();
    }
    GameObject* Spawn(const char* name, const char* component)
    {
        // The list of component names ends with a null pointer. The Transform is always included
        // because ColliderOf takes its instance ID.
        const char* names[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), names);
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // No physics shape is needed: an event names a component by instance ID, and the game object
    // is found through that component.
    static int32_t ColliderOf(GameObject* gameObject) { return gameObject->QueryTransform()->GetInstanceID(); }
    // An event on `other`'s collider: its transform unless `collider` names
    // another of its components.
    void AddEvent(GameObject* other, float x, int32_t collider = 0)
    {
        ParticleCollisionEvent& event = m_System->GetParticles().collisionEvents.emplace_back();
        // Assigning a fresh event gives the fields not set below a known value, whatever
        // emplace_back leaves in them.
        event = ParticleCollisionEvent();
        event.intersection = Vector3f(x, 0.0f, 0.0f);
        event.colliderInstanceID = event.componentInstanceID = collider != 0 ? collider : ColliderOf(other);
    }
    ParticleSystem* m_System = nullptr;
    GameObject* m_Floor = nullptr;
    GameObject* m_Box = nullptr;
    std::vector<GameObject*> m_Objects;
};
} // namespace

// Consecutive events on the same collider count as one hit for messages, so two floor events in a
// row give one message.
TEST_F(ParticleEventsTest, OneMessagePairPerChangeOfCollider)
{
    AddEvent(m_Floor, 1.0f);
    AddEvent(m_Floor, 2.0f);
    m_System->SendCollisionMessages();
    // The system's game object has no hearer: the floor hears its half.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Floor<-Sparks"}));
    Heard().clear();
    AddEvent(m_Box, 3.0f);
    AddEvent(m_Floor, 4.0f);
    m_System->SendCollisionMessages();
    // Sending does not empty the event list. It now holds floor, floor, box, floor, which makes
    // three runs and so three messages, although two events were added since the last call.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Floor<-Sparks", "Box<-Sparks", "Floor<-Sparks"}));
}

// The query takes a game object's ID, while the events hold component IDs, so hits on different
// components of one object have to be gathered under it.
TEST_F(ParticleEventsTest, CollisionEventsAreAllThoseOfTheGameObject)
{
    // The floor is hit on two colliders (its transform and its probe), and
    // the box between and after them.
    const int32_t floorProbe = m_Floor->QueryComponentByType(HearerType())->GetInstanceID();
    AddEvent(m_Box, 1.0f);
    AddEvent(m_Floor, 2.0f);
    AddEvent(m_Floor, 3.0f);
    AddEvent(m_Box, 4.0f);
    AddEvent(m_Floor, 5.0f, floorProbe);
    AddEvent(m_Floor, 6.0f);
    EXPECT_EQ(m_System->GetCollisionEventCount(), 6);
    ParticleCollisionEventRecord out[6] = {};
    // Of the six events, those with x = 2, 3, 5 and 6 belong to the floor. They come back in the
    // order they were added, with the box's events skipped.
    ASSERT_EQ(m_System->GetCollisionEvents(m_Floor->GetInstanceID(), out, 6), 4);
    EXPECT_EQ(out[0].intersection.x, 2.0f);
    EXPECT_EQ(out[1].intersection.x, 3.0f);
    EXPECT_EQ(out[2].intersection.x, 5.0f);
    EXPECT_EQ(out[2].colliderInstanceID, floorProbe);
    EXPECT_EQ(out[3].intersection.x, 6.0f);
    EXPECT_EQ(out[3].colliderInstanceID, ColliderOf(m_Floor));
    // The capacity ends the copy; the record after it is not written.
    out[1] = {};
    // out[1] held x = 3 until it was cleared, so a copy past the capacity of one would bring the 3
    // back.
    EXPECT_EQ(m_System->GetCollisionEvents(m_Floor->GetInstanceID(), out, 1), 1);
    EXPECT_EQ(out[1].intersection.x, 0.0f);
    ASSERT_EQ(m_System->GetCollisionEvents(m_Box->GetInstanceID(), out, 6), 2);
    EXPECT_EQ(out[1].intersection.x, 4.0f);
    // An object not hit, and the system's own.
    EXPECT_EQ(m_System->GetCollisionEvents(m_System->GetGameObjectPtr()->GetInstanceID(), out, 6), 0);
}

// A trigger list holds particle indices. Reading copies the listed particles out, and writing
// sends record i to the particle named by list entry offset + i.
TEST_F(ParticleEventsTest, TriggerListsReadOnlyForCallbacksAndWriteBackWithinTheList)
{
    ParticleArrays& particles = m_System->GetParticles();
    particles.SetCount(4);
    for (uint32_t i = 0; i < 4; ++i)
    {
        particles.position.x[i] = float(i);
        particles.invStartLifetime[i] = 1.0f;
        particles.agePercent[i] = 0.0f;
    }
    // The bits are switched on before triggerState is indexed below.
    particles.SetTriggerBitsEnabled(true);
    particles.triggerState[3] = 1;
    particles.triggerLists[kParticleTriggerEnter].push_back(1);
    particles.triggerLists[kParticleTriggerEnter].push_back(3);
    TriggerModule& trigger = m_System->GetModules().trigger;
    trigger.enter = kParticleTriggerKill;
    // The list has two entries, yet the count is 0 while the action is not the callback one;
    // changing the action alone makes them visible.
    EXPECT_EQ(m_System->GetTriggerParticleCount(kParticleTriggerEnter), 0);
    trigger.enter = kParticleTriggerCallback;
    EXPECT_EQ(m_System->GetTriggerParticleCount(kParticleTriggerEnter), 2);
    // 9 names no trigger list and is answered with 0.
    EXPECT_EQ(m_System->GetTriggerParticleCount(9), 0);
    ManagedParticle read[2] = {};
    ASSERT_EQ(m_System->GetTriggerParticles(kParticleTriggerEnter, read, 2), 2);
    EXPECT_EQ(read[0].position.x, 1.0f);
    EXPECT_EQ(read[1].position.x, 3.0f);

    // Three records at offset 1: the one that fits goes to particle 3, then
    // one error.
    ManagedParticle records[3] = {read[0], read[0], read[0]};
    for (ManagedParticle& record : records)
        record.position.x = 9.0f;
    {
        LogCapture capture;
        // The list is {1, 3}. At offset 1, record 0 meets entry 1, which is particle 3; records 1
        // and 2 would need entries 2 and 3, which do not exist. The call returns false but keeps
        // the write already made, and two misfits still log one error.
        EXPECT_FALSE(m_System->SetTriggerParticles(kParticleTriggerEnter, records, 1, 3));
        EXPECT_EQ(capture.Count("Assigning trigger particles to the wrong event type!"), 1);
    }
    EXPECT_EQ(particles.position.x[3], 9.0f);
    EXPECT_EQ(particles.position.x[1], 1.0f);
    // The record came from particle 1, yet particle 3 keeps its own trigger state: the write back
    // leaves that field alone.
    EXPECT_EQ(particles.triggerState[3], 1);
    // A negative offset is outside the list too: nothing is written before it.
    {
        LogCapture capture;
        // At offset -1, record 1 would land on entry 0, which is particle 1. Its unchanged
        // position below shows that the call stops at the first misfit instead of skipping it.
        EXPECT_FALSE(m_System->SetTriggerParticles(kParticleTriggerEnter, records, -1, 2));
        EXPECT_EQ(capture.Count("Assigning trigger particles to the wrong event type!"), 1);
    }
    EXPECT_EQ(particles.position.x[1], 1.0f);
    // One record at offset 0 fits the list completely, so the call succeeds and particle 1 moves.
    EXPECT_TRUE(m_System->SetTriggerParticles(kParticleTriggerEnter, records, 0, 1));
    EXPECT_EQ(particles.position.x[1], 9.0f);
}
