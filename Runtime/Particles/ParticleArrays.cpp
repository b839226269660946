/*
 * Keeps a system's particle arrays at one common size while optional groups come and go, and
 * converts between them and the records scripts use. SetCount, Reserve and CopyParticle share one
 * walk over the float arrays in use, ForEachPresent, and treat the integer arrays and the trails
 * on their own. The walk goes by the group flags, so the functions that add a group first fill it
 * to the current count and then set its flag. Reading and writing records goes by the same flags
 * and never changes the count, which is the size of position.x.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
template<class T>
void Fill(dynamic_array<T>& array, uint32_t count, T value)
{
    // Emptied first because a resize gives the value only to added elements; without this, old
    // entries would survive in a group that is filled again.
    array.clear();
    array.resize_with_value(count, value);
}

void FillVector(ParticleVectorArrays& vector, uint32_t count, float x, float y, float z)
{
    Fill(vector.x, count, x);
    Fill(vector.y, count, y);
    Fill(vector.z, count, z);
}
} // namespace

// The arrays free themselves as members; the modules record hangs on a raw pointer and has to be
// destroyed by hand.
ParticleArrays::~ParticleArrays()
{
    ParticleSystemModules::Destroy(modules);
}

// The new record starts with a reference count of 1, which belongs to the caller and is given back
// with Release, not with delete.
ParticleArrays* ParticleArrays::Create()
{
    return ORVEX_NEW(ParticleArrays, kMemParticles);
}

void ParticleArrays::Release()
{
    // fetch_sub returns the count before the subtraction, so exactly one caller sees 1 and
    // destroys the record. The acquire-release order makes the other holders' earlier accesses
    // complete before the memory goes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ParticleArrays* self = this;
        ORVEX_DELETE(self, kMemParticles);
    }
}

// Calls f on every float array now in use. A new float array has to be added here, or it would
// keep its old size when the count changes and be left behind when a particle is copied.
template<class F>
void ParticleArrays::ForEachPresent(F f)
{
    for (ParticleVectorArrays* vector : {&position, &velocity, &animatedVelocity})
    {
        f(vector->x);
        f(vector->y);
        f(vector->z);
    }
    // With `all` false only z is visited: that is how 2D rotation and its angular velocity are
    // kept, while their x and y arrays go stale until 3D rotation is enabled.
    auto vectorIf = [&](bool present, ParticleVectorArrays& vector, bool all)
    {
        if (!present)
            return;
        if (all)
        {
            f(vector.x);
            f(vector.y);
        }
        f(vector.z);
    };
    vectorIf(hasInitialVelocity, initialVelocity, true);
    vectorIf(hasAxisOfRotation, axisOfRotation, true);
    vectorIf(true, rotation, uses3DRotation);
    vectorIf(hasAngularVelocity, angularVelocity, uses3DRotation);
    // Start size x is always there; y and z with 3D size.
    f(startSize.x);
    if (uses3DSize)
    {
        f(startSize.y);
        f(startSize.z);
    }
    f(agePercent);
    f(invStartLifetime);
    for (int32_t i = 0; i < auxiliaryCount; ++i)
        f(auxiliary[i]);
    if (hasLightData)
        f(lightData);
    for (int stream = 0; stream < kCustomDataStreams; ++stream)
        if (hasCustomData[stream])
            for (dynamic_array<float>& component : customData[stream])
                f(component);
}

// Trail storage is not touched here; it follows the capacity and is raised by Reserve.
void ParticleArrays::SetCount(uint32_t count)
{
    ForEachPresent([count](dynamic_array<float>& array) { array.resize_initialized(count); });
    startColor.resize_initialized(count);
    randomSeed.resize_initialized(count);
    if (hasTriggerState)
        triggerState.resize_initialized(count);
}

void ParticleArrays::Reserve(uint32_t capacity)
{
    ForEachPresent([capacity](dynamic_array<float>& array) { array.reserve(capacity); });
    startColor.reserve(capacity);
    randomSeed.reserve(capacity);
    if (hasTriggerState)
        triggerState.reserve(capacity);
    // Trails are only ever grown: a smaller request leaves them as they are.
    if (hasTrailData && trailData.particleCapacity < capacity)
        trailData.Reserve(capacity, -1);
}

// Both slots must lie below the count. The source particle stays in place, so a caller that moves
// a particle still has to drop the old slot.
void ParticleArrays::CopyParticle(uint32_t from, uint32_t to)
{
    ForEachPresent([from, to](dynamic_array<float>& array) { array[to] = array[from]; });
    startColor[to] = startColor[from];
    randomSeed[to] = randomSeed[from];
    // The trail copy is given the target slot first, the reverse of this method's own parameters.
    if (hasTrailData)
        trailData.CopyParticle(to, from);
}

// Calling this while the group exists resets every particle to the neutral axis; the same holds
// for the angular velocity, emitter velocity and custom data functions below.
void ParticleArrays::EnableAxisOfRotation()
{
    FillVector(axisOfRotation, GetCount(), 0.0f, 1.0f, 0.0f);
    hasAxisOfRotation = true;
}

void ParticleArrays::EnableAngularVelocity()
{
    FillVector(angularVelocity, GetCount(), 0.0f, 0.0f, 0.0f);
    hasAngularVelocity = true;
}

// The z angles are kept, so particles go on from their 2D rotation.
void ParticleArrays::Enable3DRotation()
{
    const uint32_t count = GetCount();
    Fill(rotation.x, count, 0.0f);
    Fill(rotation.y, count, 0.0f);
    // Since angular velocity was enabled, SetCount may have resized only its z, so x and y can
    // have the wrong size and are filled anew.
    if (hasAngularVelocity)
        FillVector(angularVelocity, count, 0.0f, 0.0f, 0.0f);
    uses3DRotation = true;
}

void ParticleArrays::Enable3DSize()
{
    startSize.y = startSize.x;
    startSize.z = startSize.x;
    uses3DSize = true;
}

void ParticleArrays::EnableBirthEmitterVelocity()
{
    FillVector(initialVelocity, GetCount(), 0.0f, 0.0f, 0.0f);
    hasInitialVelocity = true;
}

// `stream` is a zero-based index and must be 0 or 1.
void ParticleArrays::EnableCustomData(int stream)
{
    for (dynamic_array<float>& component : customData[stream])
        Fill(component, GetCount(), 0.0f);
    hasCustomData[stream] = true;
}

void ParticleArrays::SetExtraFloatStreams(int32_t count)
{
    count = count < 0 ? 0 : (count > kMaxAuxiliary ? kMaxAuxiliary : count);
    // Only streams beyond the old number are zeroed: going from 1 to 2 fills index 1 and keeps the
    // values at index 0. Requests are cut to 0..2, so 5 gives 2 and -1 gives 0. A dropped stream
    // keeps its memory, but is zeroed if it comes back.
    for (int32_t i = auxiliaryCount; i < count; ++i)
        Fill(auxiliary[i], GetCount(), 0.0f);
    auxiliaryCount = count;
}

void ParticleArrays::SetTriggerBitsEnabled(bool on)
{
    // Turning it on twice keeps the states already gathered.
    if (on && !hasTriggerState)
        Fill(triggerState, GetCount(), uint8_t(0));
    if (!on)
        triggerState.clear_dealloc();
    hasTriggerState = on;
}

void ParticleArrays::SetCollisionEventsEnabled(bool on)
{
    if (!on)
        collisionEvents.clear();
    collectsCollisionEvents = on;
}

namespace
{
Vector3f ReadVector(const ParticleVectorArrays& vector, uint32_t i)
{
    return Vector3f(vector.x[i], vector.y[i], vector.z[i]);
}

void WriteVector(ParticleVectorArrays& vector, uint32_t i, const Vector3f& value)
{
    vector.x[i] = value.x;
    vector.y[i] = value.y;
    vector.z[i] = value.z;
}
} // namespace

// The slots first to first + count - 1 must exist, and `out` must have room for count records,
// filled from index 0.
void ParticleArrays::ReadParticles(ManagedParticle* out, uint32_t count, uint32_t first) const
{
    for (uint32_t n = 0; n < count; ++n)
    {
        const uint32_t i = first + n;
        ManagedParticle& record = out[n];
        record.position = ReadVector(position, i);
        record.velocity = ReadVector(velocity, i);
        record.animatedVelocity = ReadVector(animatedVelocity, i);
        record.initialVelocity = hasInitialVelocity ? ReadVector(initialVelocity, i) : Vector3f(0.0f, 0.0f, 0.0f);
        record.axisOfRotation = hasAxisOfRotation ? ReadVector(axisOfRotation, i) : Vector3f(0.0f, 1.0f, 0.0f);
        record.rotation = uses3DRotation ? ReadVector(rotation, i) : Vector3f(0.0f, 0.0f, rotation.z[i]);
        if (hasAngularVelocity)
            record.angularVelocity =
                uses3DRotation ? ReadVector(angularVelocity, i) : Vector3f(0.0f, 0.0f, angularVelocity.z[i]);
        const float size = startSize.x[i];
        record.startSize = uses3DSize ? ReadVector(startSize, i) : Vector3f(size, size, size);
        record.startColor = startColor[i];
        record.randomSeed = randomSeed[i];
        // With age 25 and a lifetime of 4, the stored inverse is 0.25 and (1 - 0.25) / 0.25 = 3
        // seconds remain. A lifetime of 0 is stored as an infinite inverse and an infinite one as
        // 0; both divisions turn them back.
        record.remainingLifetime = (1.0f - agePercent[i] * 0.01f) / invStartLifetime[i];
        record.startLifetime = 1.0f / invStartLifetime[i];
        for (int32_t k = 0; k < kMaxAuxiliary; ++k)
            record.auxiliary[k] = k < auxiliaryCount ? auxiliary[k][i] : 0.0f;
    }
}

// The count must already cover the slots written. Record fields whose group is not present are
// dropped.
void ParticleArrays::WriteParticles(const ManagedParticle* records, uint32_t count, uint32_t first)
{
    for (uint32_t n = 0; n < count; ++n)
    {
        const uint32_t i = first + n;
        const ManagedParticle& record = records[n];
        WriteVector(position, i, record.position);
        WriteVector(velocity, i, record.velocity);
        WriteVector(animatedVelocity, i, record.animatedVelocity);
        if (hasInitialVelocity)
            WriteVector(initialVelocity, i, record.initialVelocity);
        if (hasAxisOfRotation)
            WriteVector(axisOfRotation, i, record.axisOfRotation);
        rotation.z[i] = record.rotation.z;
        if (uses3DRotation)
        {
            rotation.x[i] = record.rotation.x;
            rotation.y[i] = record.rotation.y;
        }
        if (hasAngularVelocity)
        {
            angularVelocity.z[i] = record.angularVelocity.z;
            if (uses3DRotation)
            {
                angularVelocity.x[i] = record.angularVelocity.x;
                angularVelocity.y[i] = record.angularVelocity.y;
            }
        }
        startSize.x[i] = record.startSize.x;
        if (uses3DSize)
        {
            startSize.y[i] = record.startSize.y;
            startSize.z[i] = record.startSize.z;
        }
        startColor[i] = record.startColor;
        randomSeed[i] = record.randomSeed;

        const float lifetime = record.startLifetime;
        // The cut keeps the age from going below 0. For a lifetime of 4, a remaining 3 gives age
        // 25, a remaining 6 counts as 4 and gives 0, and a remaining -1 gives 125, a dead
        // particle.
        const float remaining = record.remainingLifetime < lifetime ? record.remainingLifetime : lifetime;
        // Without this case, 0 / 0 or infinity / infinity would store NaN as the age.
        const bool timeless = lifetime == 0.0f || std::isinf(lifetime);
        agePercent[i] = timeless ? 0.0f : (lifetime - remaining) / lifetime * 100.0f;
        invStartLifetime[i] = 1.0f / lifetime;
        for (int32_t k = 0; k < auxiliaryCount; ++k)
            auxiliary[k][i] = record.auxiliary[k];
        if (hasTriggerState)
            triggerState[i] = 0;
    }
}
