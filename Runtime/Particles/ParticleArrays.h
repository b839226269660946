#pragma once

// ParticleArrays: one particle system's live particles as a structure of
// arrays (a "vector" is three arrays x, y, z), every array the same size, the
// particle count. Optional groups exist only while a module or the renderer
// needs them (their flags say which); a group allocated for living particles
// is filled with its neutral values. Sizes are kept in multiples of 4 by the
// simulation, capacities in multiples of 32.
//
// Reference-counted: the system holds the first reference and each geometry
// job that draws the particles one more, so the arrays outlive the system
// while a job reads them. Retain and Release are atomic; the last Release
// destroys the record (label Particles).
//
// Threading: written only by its system's update job, or by the main thread
// once that job has completed; jobs only read it.
//
// Ownership: the record owns its system's modules record (`modules`, may be
// null), which goes with the last reference.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Particles/Modules/ParticleTrails.h"

class ParticleSystemModules;
struct ManagedParticle;

struct ParticleVectorArrays
{
    dynamic_array<float> x{kMemDynamicArray};
    dynamic_array<float> y{kMemDynamicArray};
    dynamic_array<float> z{kMemDynamicArray};
};

// One collision of this step, as scripts receive it; `particleIndex` is the
// colliding particle's slot during the step that found it.
struct ParticleCollisionEvent
{
    uint32_t particleIndex;
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t colliderInstanceID;
    int32_t componentInstanceID;
};

class ParticleArrays
{
public:
    static constexpr int kMaxAuxiliary = 2;
    static constexpr int kCustomDataStreams = 2;

    ParticleVectorArrays position;
    ParticleVectorArrays velocity;
    ParticleVectorArrays animatedVelocity;
    ParticleVectorArrays initialVelocity;
    ParticleVectorArrays axisOfRotation;
    // z is the 2D rotation; x and y only with 3D rotation.
    ParticleVectorArrays rotation;
    ParticleVectorArrays angularVelocity;
    // y and z only with 3D size.
    ParticleVectorArrays startSize;
    dynamic_array<uint32_t> startColor{kMemDynamicArray};
    dynamic_array<uint32_t> randomSeed{kMemDynamicArray};
    // Age in percent of the start lifetime; above 100 the particle is dead.
    dynamic_array<float> agePercent{kMemDynamicArray};
    dynamic_array<float> invStartLifetime{kMemDynamicArray};
    dynamic_array<float> auxiliary[kMaxAuxiliary] = {dynamic_array<float>(kMemDynamicArray),
                                                     dynamic_array<float>(kMemDynamicArray)};
    dynamic_array<float> lightData{kMemDefault};
    // Streams 1 and 2, components x..w.
    dynamic_array<float> customData[kCustomDataStreams][4] = {
        {dynamic_array<float>(kMemDynamicArray), dynamic_array<float>(kMemDynamicArray),
         dynamic_array<float>(kMemDynamicArray), dynamic_array<float>(kMemDynamicArray)},
        {dynamic_array<float>(kMemDynamicArray), dynamic_array<float>(kMemDynamicArray),
         dynamic_array<float>(kMemDynamicArray), dynamic_array<float>(kMemDynamicArray)}};
    // Per-particle trigger state.
    dynamic_array<uint8_t> triggerState{kMemDefault};
    // This step's trigger lists of particle indices: inside, outside, enter,
    // exit (ParticleSystemTriggerEventType).
    dynamic_array<uint32_t> triggerLists[4] = {
        dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray),
        dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray)};
    dynamic_array<ParticleCollisionEvent> collisionEvents{kMemDynamicArray};
    ParticleTrails trailData;
    ParticleSystemModules* modules = nullptr;

    bool hasAxisOfRotation = false;
    bool hasAngularVelocity = false;
    bool uses3DRotation = false;
    bool uses3DSize = false;
    bool hasInitialVelocity = false;
    bool hasLightData = false;
    bool hasTrailData = false;
    bool hasCustomData[kCustomDataStreams] = {false, false};
    bool collectsCollisionEvents = false;
    bool hasTriggerState = false;
    int32_t auxiliaryCount = 0;

    ParticleArrays() = default;
    ~ParticleArrays();
    ParticleArrays(const ParticleArrays&) = delete;
    ParticleArrays& operator=(const ParticleArrays&) = delete;

    static ParticleArrays* Create();
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the record when this was the last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The most particles the arrays hold: a capacity rounded up to 32 stays
    // below 2^31, the largest capacity an engine array keeps.
    static constexpr uint32_t kMaxCount = 0x7FFFFFE0u;

    uint32_t GetCount() const { return position.x.size(); }
    // A particle's size for collision and trigger tests: the largest of its
    // three sizes when sizes are 3D.
    float GetLargestSize(uint32_t i) const
    {
        const float x = startSize.x[i];
        if (!uses3DSize)
            return x;
        const float yz = startSize.y[i] > startSize.z[i] ? startSize.y[i] : startSize.z[i];
        return x > yz ? x : yz;
    }
    // Every present array to `count`; new custom data entries are 0.
    void SetCount(uint32_t count);
    void Reserve(uint32_t capacity);
    uint32_t GetCapacity() const { return position.x.capacity(); }
    // Particle `from` over particle `to`, every present array, trail and
    // custom data included; the trigger state stays the slot's own.
    void CopyParticle(uint32_t from, uint32_t to);

    // The script records of particles first .. first + count - 1. Missing
    // groups read as their neutral values (axis (0, 1, 0), sizes y and z from
    // x, the rest 0), except angular velocity, whose words are left as they
    // were; remaining lifetime (1 - age / 100) / inverse lifetime.
    void ReadParticles(ManagedParticle* out, uint32_t count, uint32_t first) const;
    // Stores script records into the present groups: the remaining lifetime
    // is cut to the start lifetime, a start lifetime of 0 or infinity gives
    // age 0, and the trigger state of each written particle is cleared.
    void WriteParticles(const ManagedParticle* records, uint32_t count, uint32_t first);

    // Optional groups, sized to the count and filled: axis (0, 1, 0), angular
    // velocity 0 (all three axes again when 3D rotation comes while it
    // exists), rotation x and y 0, start size y and z from x, initial
    // velocity 0, custom data 0.
    void EnableAxisOfRotation();
    void EnableAngularVelocity();
    void Enable3DRotation();
    void Enable3DSize();
    void EnableBirthEmitterVelocity();
    void EnableCustomData(int stream);
    // New auxiliary arrays are 0.
    void SetExtraFloatStreams(int32_t count);
    // Off frees the per-particle trigger state.
    void SetTriggerBitsEnabled(bool on);
    // Off empties the collision event list.
    void SetCollisionEventsEnabled(bool on);

private:
    template<class F>
    void ForEachPresent(F f);

    std::atomic<int32_t> m_RefCount{1};
};
