#pragma once

// The external-forces module: the scene's wind zones push particles. Once
// per frame, on the main thread, the system snapshots every active wind zone
// (listed by the terrain module's slot) into a small record: position,
// direction (the zone's third axis, its scale included), mode, radius and
// the strength of this moment with its pulse. In the update job each record
// adds its acceleration x `multiplier` x dt to the particles' velocities: a
// directional zone along its direction everywhere, a spherical one toward
// its centre with a falloff (1 - (d / radius)^2), and only while its sphere
// meets the system's bounds.
//
// Stored as "ExternalForcesModule": "enabled" (aligned), "multiplier".
//
// Threading: the snapshot is taken on the main thread and freed by the job
// that read it (the temporary job allocator); the update reads only the
// snapshot and writes the velocities of its range.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/Lanes4.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleArrays;
struct ParticleSystemMainSettings;
struct ParticleSystemState;
struct WindZoneRecord;

enum ParticleWindZoneMode : int32_t
{
    kParticleWindDirectional = 0,
    kParticleWindSpherical = 1,
};

struct ParticleWindZone
{
    Vector3f position;
    Vector3f direction;
    int32_t mode = kParticleWindDirectional;
    float radius = 0.0f;
    float strength = 0.0f;
};

// One system's wind of one frame: the records (null without zones), their
// count and the time the pulses are taken at.
struct ParticleWindData
{
    ParticleWindZone* zones = nullptr;
    uint32_t count = 0;
    float time = 0.0f;
};

struct ExternalForcesModule : ParticleSystemModule
{
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float multiplier = 1.0f;

    ExternalForcesModule() { SetDefaults(); }
    void SetDefaults() { multiplier = 1.0f; }
    void Reset() { SetDefaults(); }

    // Counts the active zones, allocates their records (nothing without
    // zones) and takes the time since the scene loaded.
    static void BeginWindSnapshot(ParticleWindData& wind);
    // Fills the records from the zones.
    static void SnapshotWindZones(ParticleWindData& wind);
    static void FreeWindSnapshot(ParticleWindData& wind);
    // One zone's record at time `time` (the pulse: the sum of three cosines
    // of t pi frequency, 0.375 of it and 0.05 of it, times 0.333).
    static ParticleWindZone MakeWindZone(const WindZoneRecord& zone, float time);

    void Update(const ParticleWindData& wind, const ParticleSystemMainSettings& main, const ParticleSystemState& state,
                ParticleArrays& particles, uint32_t first, uint32_t end, const Lanes4& dt) const;

    static constexpr uint32_t kAnimatedPropertyCount = 1;
    static const char* const kAnimatedPropertyNames[kAnimatedPropertyCount];
    static const bool kAnimatedPropertyIsBool[kAnimatedPropertyCount];
    float GetAnimatedProperty(uint32_t index) const { return index == 0 ? multiplier : 0.0f; }
    void SetAnimatedProperty(uint32_t index, float value)
    {
        if (index == 0)
            multiplier = value;
    }
};

// The two per-zone kernels over [first, end), `strength` per lane.
void ApplySphericalWind(ParticleArrays& particles, uint32_t first, uint32_t end, const Vector3f& position, float radius,
                        const Lanes4& strength);
void ApplyDirectionalWind(ParticleArrays& particles, uint32_t first, uint32_t end, const Vector3f& direction,
                          const Lanes4& strength);
