// The trigger module's settings and its step (TriggerModule.h): colliders
// found through the six references, the particles packed in blocks of four
// for the physics slots' inside test, and the lists and kills of the four
// conditions. Update runs in the system's update job.

#include "Runtime/Particles/Modules/TriggerModule.h"

#include <algorithm>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// A named array because a string literal can't be a template argument, and ClassNamedPPtr takes
// the name as one.
constexpr char kComponentReferenceTypeName[] = "PPtr<Component>";

// The 3D colliders of the references' game objects, at most six.
int32_t Find3DColliders(const int32_t* references, Component** colliders)
{
    // Looked up by name at run time; if no such type is registered, there are no 3D colliders to
    // test.
    const RuntimeTypeRecord* colliderType = FindTypeByName("Collider");
    if (colliderType == nullptr)
        return 0;
    int32_t count = 0;
    for (int i = 0; i < TriggerModule::kMaxColliders; ++i)
    {
        Component* component = PPtr<Component>::FromInstanceID(references[i]).Resolve();
        GameObject* gameObject = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        Component* collider = gameObject != nullptr ? gameObject->QueryComponentByType(*colliderType) : nullptr;
        // Found colliders are packed to the front: if only references 0 and 3 lead to one, they
        // fill entries 0 and 1 and the count is 2. An entry's position therefore says nothing
        // about its reference's index.
        if (collider != nullptr)
            colliders[count++] = collider;
    }
    return count;
}

// Only the age changes and the particle keeps its place in the arrays, so indices already listed
// or still to be visited in this step remain valid.
void MarkForDeath(ParticleArrays& particles, uint32_t i)
{
    particles.agePercent[i] = 100.0f;
}
} // namespace

void TriggerModule::Reset()
{
    for (int32_t& shape : m_CollisionShapes)
        shape = 0;
    inside = kParticleTriggerKill;
    outside = kParticleTriggerIgnore;
    enter = kParticleTriggerIgnore;
    exit = kParticleTriggerIgnore;
    radiusScale = 1.0f;
}

void TriggerModule::CheckConsistency()
{
    radiusScale = std::max(radiusScale, 0.01f);
}

void TriggerModule::SetCollider(int32_t index, int32_t componentInstanceID)
{
    // An index out of range lands on the nearest end and replaces what is there: 9 writes slot 5
    // and -1 writes slot 0.
    m_CollisionShapes[std::clamp(index, 0, kMaxColliders - 1)] = componentInstanceID;
}

int32_t TriggerModule::GetCollider(int32_t index) const
{
    return m_CollisionShapes[std::clamp(index, 0, kMaxColliders - 1)];
}

template<class TransferFunction>
void TriggerModule::Transfer(TransferFunction& transfer)
{
    // The settings hold plain identifiers, so they are wrapped as typed references for the
    // transfer. They are filled first because a writing transfer needs the current values.
    ClassNamedPPtr<kComponentReferenceTypeName> shapes[kMaxColliders];
    for (int i = 0; i < kMaxColliders; ++i)
        shapes[i].SetInstanceID(m_CollisionShapes[i]);
    TransferEnabled(transfer);
    static const char* const kShapeNames[kMaxColliders] = {"collisionShape0", "collisionShape1", "collisionShape2",
                                                           "collisionShape3", "collisionShape4", "collisionShape5"};
    for (int i = 0; i < kMaxColliders; ++i)
    {
        transfer.Transfer(shapes[i], kShapeNames[i]);
        // Copying back is what makes a read or a remap take effect; after a write it stores the
        // same identifier again.
        m_CollisionShapes[i] = shapes[i].GetInstanceID();
    }
    // Remapping concerns references only, so it ends after the six shapes and never reaches the
    // plain values.
    if constexpr (TransferFunction::IsRemapping())
        return;
    else
    {
        transfer.Transfer(inside, "inside");
        transfer.Transfer(outside, "outside");
        transfer.Transfer(enter, "enter");
        transfer.Transfer(exit, "exit");
        transfer.Transfer(radiusScale, "radiusScale");
    }
}

// Works in a fixed order: find the colliders, pack each particle's motion into blocks, let physics
// mark them, then apply the conditions. Callbacks and exit kills compare with the previous step's
// inside bits, so they run before those bits are replaced.
void TriggerModule::Update(ParticleSystemJobData& job, ParticleArrays& particles, uint32_t first,
                           const Lanes4& dt) const
{
    // Only these two lists start empty here. Entries for enter and exit are added after whatever
    // those lists already hold.
    particles.triggerLists[kParticleTriggerInside].clear();
    particles.triggerLists[kParticleTriggerOutside].clear();
    const uint32_t count = particles.GetCount();
    auto is = [](int32_t action, int32_t value) { return action == value; };
    const bool anyAction = is(inside, kParticleTriggerKill) || is(inside, kParticleTriggerCallback) ||
                           is(outside, kParticleTriggerKill) || is(outside, kParticleTriggerCallback) ||
                           is(enter, kParticleTriggerKill) || is(enter, kParticleTriggerCallback) ||
                           is(exit, kParticleTriggerKill) || is(exit, kParticleTriggerCallback);
    // Past this point `first` is below `count`, so the unsigned subtraction further down can't
    // wrap.
    if (first >= count || !anyAction)
        return;
    const bool exitCallback = is(exit, kParticleTriggerCallback);
    const bool exitKill = is(exit, kParticleTriggerKill);
    // An enter kill needs no history, since it is applied to every particle found inside; the
    // other enter and exit actions must know the previous state.
    const bool keepBits = is(enter, kParticleTriggerCallback) || exitCallback || exitKill;
    particles.SetTriggerBitsEnabled(keepBits);

    // Either slot may be empty: an absent physics module gives no colliders.
    Component* colliders3D[kMaxColliders] = {};
    Component* colliders2D[kMaxColliders] = {};
    PhysicsModuleInterface* physics3D = GetPhysicsModuleInterface();
    Physics2DModuleInterface* physics2D = GetPhysics2DModuleInterface();
    const int32_t count3D = physics3D != nullptr ? Find3DColliders(m_CollisionShapes, colliders3D) : 0;
    const int32_t count2D = physics2D != nullptr
                                ? physics2D->GetCollidersFromInstanceIDs(m_CollisionShapes, colliders2D, kMaxColliders)
                                : 0;

    // With no collider left, every particle whose bit was set counts as having exited. The inside,
    // outside and enter actions don't run, so an outside kill removes nothing in this case.
    if (count3D <= 0 && count2D <= 0)
    {
        if (particles.hasTriggerState)
        {
            for (uint32_t i = first; i < count; ++i)
            {
                if (particles.triggerState[i] == 0)
                    continue;
                if (exitCallback)
                    particles.triggerLists[kParticleTriggerExit].push_back(i);
                else if (exitKill)
                    MarkForDeath(particles, i);
            }
            // Clearing the bits makes each such exit count once; otherwise the next step without
            // colliders would report it again.
            std::fill(particles.triggerState.begin(), particles.triggerState.end(), uint8_t(0));
        }
        return;
    }

    const ParticleSystem& system = *job.system;
    const bool worldSpace = system.main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    const Matrix4x4f& toWorld = system.state.simulationToWorld;
    const uint32_t total = count - first;
    // Rounds up, so 5 particles take 2 blocks.
    const uint32_t blockCount = (total + 3) / 4;
    dynamic_array<ParticleOverlapBlock> blocks(kMemTempJobAlloc);
    // Left uninitialized because the loop below writes every lane, padding included.
    blocks.resize_uninitialized(blockCount);
    for (uint32_t b = 0; b < blockCount; ++b)
    {
        ParticleOverlapBlock& block = blocks[b];
        for (uint32_t k = 0; k < 4; ++k)
        {
            // The missing lanes of a last block copy lane 0 and carry the
            // count as their index.
            const bool present = b * 4 + k < total;
            // With `first` 0 and 5 particles, the second block holds particle 4 in lane 0; lanes 1
            // to 3 repeat it under index 5, which no particle has.
            const uint32_t i = first + b * 4 + (present ? k : 0);
            Vector3f now(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
            const Vector3f v(particles.velocity.x[i] + particles.animatedVelocity.x[i],
                             particles.velocity.y[i] + particles.animatedVelocity.y[i],
                             particles.velocity.z[i] + particles.animatedVelocity.z[i]);
            // The start of the step is rebuilt from its end: a particle now at x = 3 with velocity
            // 2 and a step of 0.5 started at x = 2.
            Vector3f before = now - v * dt[present ? k : 0];
            // The segment is handed over in world space, so both ends are transformed under any
            // other simulation space.
            if (!worldSpace)
            {
                now = toWorld.MultiplyPoint3(now);
                before = toWorld.MultiplyPoint3(before);
            }
            const float size = particles.GetLargestSize(i);
            block.index[k] = present ? int32_t(i) : int32_t(count);
            block.startX[k] = before.x, block.startY[k] = before.y, block.startZ[k] = before.z;
            block.endX[k] = now.x, block.endY[k] = now.y, block.endZ[k] = now.z;
            // A size of 2 with a radiusScale of 0.5 gives a radius of 0.5. The transform's scale
            // is not applied to it.
            block.radius[k] = 0.5f * radiusScale * size;
            // Must be cleared, as the storage holds arbitrary values and a lane that no test marks
            // has to read as outside.
            block.result[k] = 0;
        }
    }
    // A count above 0 implies that the slot exists, so the pointer needs no further check. Both
    // tests work on the same blocks.
    if (count3D > 0)
        physics3D->OverlapParticles(blocks.data(), int32_t(blockCount), colliders3D, count3D);
    if (count2D > 0)
        physics2D->TestParticlesInColliders(blocks.data(), int32_t(blockCount), colliders2D, count2D);

    // One word a particle: index * 2 + inside.
    dynamic_array<uint32_t> results(kMemTempJobAlloc);
    results.resize_uninitialized(total);
    // Particle 5 becomes 11 when inside and 10 when outside; shifting right by one restores the 5.
    // Only `total` lanes are read, so the padding lanes drop out here.
    for (uint32_t n = 0; n < total; ++n)
        results[n] = (first + n) * 2u + (blocks[n / 4].result[n % 4] != 0 ? 1u : 0u);

    auto each = [&](auto&& test, auto&& act)
    {
        for (uint32_t word : results)
        {
            const uint32_t i = word >> 1;
            const bool in = (word & 1u) != 0;
            // The flag is tested first so that triggerState is not indexed while no state is kept;
            // every particle then counts as previously outside.
            const bool was = particles.hasTriggerState && particles.triggerState[i] != 0;
            if (test(in, was))
                act(i);
        }
    };
    // `list` is captured by value because the returned lambda outlives this call's parameter.
    auto append = [&](int list)
    { return [&particles, list](uint32_t i) { particles.triggerLists[list].push_back(i); }; };
    auto kill = [&particles](uint32_t i) { MarkForDeath(particles, i); };
    auto isInside = [](bool in, bool) { return in; };
    auto isOutside = [](bool in, bool) { return !in; };
    auto entered = [](bool in, bool was) { return in && !was; };
    auto left = [](bool in, bool was) { return !in && was; };
    // Callbacks are gathered before the inside and outside kills, so one particle can be both
    // listed and killed in the same step.
    if (is(inside, kParticleTriggerCallback))
        each(isInside, append(kParticleTriggerInside));
    if (is(outside, kParticleTriggerCallback))
        each(isOutside, append(kParticleTriggerOutside));
    if (is(enter, kParticleTriggerCallback))
        each(entered, append(kParticleTriggerEnter));
    if (exitCallback)
        each(left, append(kParticleTriggerExit));
    // Has to precede the store below: once the new bits are in place, no particle would look as if
    // it had just left.
    if (exitKill)
        each(left, kill);
    // This step's answers become the previous state for the next one. Particles before `first`
    // keep their old bits.
    if (keepBits)
        for (uint32_t word : results)
            particles.triggerState[word >> 1] = uint8_t(word & 1u);
    // An entering particle is by definition inside, so one pass serves both settings. With an
    // enter kill, a particle that was already inside dies as well.
    if (is(inside, kParticleTriggerKill) || is(enter, kParticleTriggerKill))
        each(isInside, kill);
    if (is(outside, kParticleTriggerKill))
        each(isOutside, kill);
}

INSTANTIATE_TEMPLATE_TRANSFER(TriggerModule)
