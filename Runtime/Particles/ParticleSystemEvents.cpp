// A particle system's collision and trigger events for scripts
// (ParticleSystem.h): the messages sent after the update, the collision
// event and trigger particle queries, and the writing back of trigger
// particles, and the particle lights' culling callback. Main thread, after
// the system's job has completed.

#include <algorithm>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
constexpr char kWrongTriggerEventType[] = "Assigning trigger particles to the wrong event type!";
// The next float above 100, so a particle held at this age still compares as older than 100
// percent.
constexpr float kDeadAgePercent = 100.00001f;

void SendWithOther(GameObject& receiver, GameObject* other, const ScriptMessageId& message)
{
    MessageData data;
    data.type = &BuiltinMessageClassTypes::GameObject;
    data.data = reinterpret_cast<intptr_t>(other);
    receiver.SendMessageAny(message, data);
}

// Gives null for an id that finds no object and for one that is not a Component. The type test
// must come first, because static_cast checks nothing at run time.
GameObject* GameObjectOfComponent(int32_t instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Component::GetTypeStatic()))
        return nullptr;
    return static_cast<Component*>(object)->GetGameObjectPtr();
}
} // namespace

// Each entry sends two messages: this system's object is told of the other, and the other of this
// one.
void ParticleSystem::SendCollisionMessages()
{
    // The previous setting is kept and put back at the end, so a call made while destruction is
    // already forbidden does not lift the ban early.
    const bool forbidden = SetDestroyImmediateForbidden(true);
    // The list is copied: a handler may touch the system.
    const dynamic_array<ParticleCollisionEvent>& events = GetParticles().collisionEvents;
    dynamic_array<int32_t> components(kMemTempAlloc);
    // Only neighbouring repeats are merged: component ids 7, 7, 9, 7 become 7, 9, 7, so 7 is
    // handled twice.
    for (const ParticleCollisionEvent& event : events)
        if (components.empty() || components.back() != event.componentInstanceID)
            components.push_back(event.componentInstanceID);
    for (int32_t component : components)
    {
        GameObject* self = GetGameObjectPtr();
        GameObject* other = GameObjectOfComponent(component);
        if (self == nullptr || other == nullptr)
            continue;
        SendWithOther(*self, other, kOnParticleCollision);
        SendWithOther(*other, self, kOnParticleCollision);
    }
    SetDestroyImmediateForbidden(forbidden);
}

void ParticleSystem::SendTriggerMessage()
{
    GameObject* self = GetGameObjectPtr();
    if (self == nullptr)
        return;
    const bool forbidden = SetDestroyImmediateForbidden(true);
    MessageData data;
    self->SendMessageAny(kOnParticleTrigger, data);
    SetDestroyImmediateForbidden(forbidden);
    // A handler may have written particles back through SetTriggerParticles. Capping leaves an age
    // of 40 as it is and turns 250 into the value just above 100.
    for (float& age : GetParticles().agePercent)
        age = std::min(age, kDeadAgePercent);
}

int32_t ParticleSystem::GetCollisionEventCount() const
{
    return int32_t(GetParticles().collisionEvents.size());
}

// The caller provides room for capacity records; copying stops when they are filled, and a
// capacity of zero or less copies nothing. The result is the number of records written.
int32_t ParticleSystem::GetCollisionEvents(int32_t gameObjectInstanceID, ParticleCollisionEventRecord* out,
                                           int32_t capacity) const
{
    // Every event whose colliding component belongs to the game object, in
    // order: one object hit on several colliders reports all of them. Runs
    // of one component are looked up once.
    const dynamic_array<ParticleCollisionEvent>& events = GetParticles().collisionEvents;
    int32_t copied = 0;
    int32_t lastComponent = 0;
    bool lastMatches = false;
    for (size_t i = 0; i < events.size() && copied < capacity; ++i)
    {
        const ParticleCollisionEvent& event = events[i];
        // The first event is looked up in any case, so an id equal to the starting value of
        // lastComponent cannot skip it.
        if (i == 0 || event.componentInstanceID != lastComponent)
        {
            lastComponent = event.componentInstanceID;
            const GameObject* owner = GameObjectOfComponent(lastComponent);
            lastMatches = owner != nullptr && owner->GetInstanceID() == gameObjectInstanceID;
        }
        if (lastMatches)
            out[copied++] = {event.intersection, event.normal, event.velocity, event.colliderInstanceID};
    }
    return copied;
}

int32_t ParticleSystem::GetTriggerParticleCount(int32_t type) const
{
    if (type < kParticleTriggerInside || type > kParticleTriggerExit)
        return 0;
    const TriggerModule& trigger = GetModules().trigger;
    // The table is indexed by type, so its order has to follow the trigger type values. The range
    // test above keeps the index within the four entries.
    const int32_t actions[4] = {trigger.inside, trigger.outside, trigger.enter, trigger.exit};
    if (actions[type] != kParticleTriggerCallback)
        return 0;
    return int32_t(GetParticles().triggerLists[type].size());
}

int32_t ParticleSystem::GetTriggerParticles(int32_t type, ManagedParticle* out, int32_t capacity) const
{
    // A negative capacity becomes 0. With 8 particles listed and room for 5, the first 5 are read.
    // The lists hold indices into the particle arrays, and EndUpdate clears them after the trigger
    // message, so this query is useful from within that message's handler.
    const int32_t count = std::min(GetTriggerParticleCount(type), std::max(capacity, 0));
    const ParticleArrays& particles = GetParticles();
    for (int32_t i = 0; i < count; ++i)
        particles.ReadParticles(&out[i], 1, particles.triggerLists[type][i]);
    return count;
}

// Record i goes to the particle listed at offset + i. With 5 entries, offset 3 and count 4,
// records 0 and 1 are written, the third falls at index 5, an error is logged and the result is
// false; the two already written stay.
bool ParticleSystem::SetTriggerParticles(int32_t type, const ManagedParticle* records, int32_t offset, int32_t count)
{
    ParticleArrays& particles = GetParticles();
    if (type < kParticleTriggerInside || type > kParticleTriggerExit)
    {
        ORVEX_ERROR(kWrongTriggerEventType);
        return false;
    }
    if (!particles.hasAxisOfRotation)
        particles.EnableAxisOfRotation();
    if (particles.auxiliaryCount < 2)
        particles.SetExtraFloatStreams(2);
    // Writing clears a particle's trigger state: keep the bits as they are.
    const bool hadBits = particles.hasTriggerState;
    dynamic_array<uint8_t> bits(kMemTempAlloc);
    if (hadBits)
        for (uint8_t bit : particles.triggerState)
            bits.push_back(bit);
    const dynamic_array<uint32_t>& list = particles.triggerLists[type];
    bool fitted = true;
    for (int32_t i = 0; i < count; ++i)
    {
        // A negative offset is outside the list as much as one past its end.
        const int64_t at = int64_t(offset) + i;
        if (at < 0 || at >= int64_t(list.size()))
        {
            ORVEX_ERROR(kWrongTriggerEventType);
            fitted = false;
            break;
        }
        particles.WriteParticles(&records[i], 1, list[size_t(at)]);
    }
    // The copy goes back even after a failed write, because the particles written before it have
    // lost their bits by then.
    if (hadBits)
        std::copy(bits.begin(), bits.end(), particles.triggerState.begin());
    return fitted;
}

// Matches the three-pointer callback list it is registered in, hence the casts. It goes from
// visible renderables to their renderers, then to the ParticleSystem on the same game object,
// whose lights module adds to the shared pass.
void ParticleSystem::CullLights(void* jobData, void* results, void* passValues)
{
    if (jobData == nullptr || results == nullptr || passValues == nullptr)
        return;
    const LightCullingJobData& data = *static_cast<LightCullingJobData*>(jobData);
    const CullResults& culled = *static_cast<CullResults*>(results);
    const LightCullingPassValues& values = *static_cast<LightCullingPassValues*>(passValues);
    const dynamic_array<RenderableBase*>& visible = culled.visibleByType[kRendererTypeParticleSystem];
    if (visible.empty())
        return;
    dynamic_array<ParticleSystemRenderer*> renderers(kMemTempAlloc);
    RenderersOfRenderables(visible.data(), int32_t(visible.size()), renderers);
    ParticleLightCullingPass pass;
    pass.header = &data.header;
    pass.lightType = values.lightType;
    pass.extra = values.extra;
    pass.counter = values.counter;
    for (ParticleSystemRenderer* renderer : renderers)
    {
        GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
        Component* component =
            gameObject != nullptr ? gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()) : nullptr;
        if (component == nullptr)
            continue;
        const LightsModule& lights = static_cast<ParticleSystem*>(component)->GetModules().lights;
        if (lights.enabled)
            lights.AddVisibleLights(pass);
    }
}

// EndUpdate calls this for a system with lights each time it finishes an update; the test keeps a
// single entry, since a second one would run the culling callback twice.
void RegisterParticleLightCulling()
{
    CallbackArray<void*, void*, void*>& list = GetGlobalCallbacks().addVisibleLights;
    if (!list.IsRegistered(&ParticleSystem::CullLights))
        list.Register(&ParticleSystem::CullLights);
}

void UnregisterParticleLightCulling()
{
    CallbackArray<void*, void*, void*>& list = GetGlobalCallbacks().addVisibleLights;
    if (list.IsRegistered(&ParticleSystem::CullLights))
        list.Unregister(&ParticleSystem::CullLights);
}
