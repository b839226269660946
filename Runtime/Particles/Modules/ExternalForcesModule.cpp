// The external-forces module (ExternalForcesModule.h): the wind snapshot and
// the two zone kernels.

#include "Runtime/Particles/Modules/ExternalForcesModule.h"

#include <cmath>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Particles/Modules/ModuleCurvePaths.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// The terrain interface names the culling records (scene nodes, boxes) in
// its camera operations: they come first.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Renderers/RenderableBase.h"

#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"

namespace
{
// Turns the scene's wind zones into plain records that a job can read, then pushes particle
// velocities with them. BeginWindSnapshot sizes the array, SnapshotWindZones fills it through
// MakeWindZone, Update reads it and FreeWindSnapshot releases it; the order matters because the
// count and time set first feed the later steps. Update takes one zone after another and picks a
// kernel by mode, and since both kernels add to velocity the zones accumulate. The constant is the
// squared distance at or below which the spherical kernel leaves a particle alone.
constexpr float kCentreDistanceSquared = 1e-5f;

// The squared distance from a point to a box (0 inside).
float DistanceSquaredToBox(const Vector3f& point, const MinMaxAABB& box)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Only the gap to the nearer face counts on each axis: for a box from -1 to 1, the point
        // (3, 0, -2) has gaps 2, 0 and 1, so the sum is 5.
        float d = 0.0f;
        if (point[axis] < box.m_Min[axis])
            d = box.m_Min[axis] - point[axis];
        else if (point[axis] > box.m_Max[axis])
            d = point[axis] - box.m_Max[axis];
        sum += d * d;
    }
    return sum;
}
} // namespace

void ExternalForcesModule::BeginWindSnapshot(ParticleWindData& wind)
{
    // This overwrites the pointer without freeing it, so a filled snapshot has to pass through
    // FreeWindSnapshot before it is used here again.
    wind = ParticleWindData();
    const TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    if (const TimeManager* time = GetTimeManagerPtr())
        wind.time = float(time->GetTimeSinceLevelLoad());
    const uint32_t count = terrain ? terrain->GetWindZones(nullptr, 0) : 0;
    if (count == 0)
        return;
    // Raw storage: the records hold nothing readable until SnapshotWindZones assigns them.
    wind.zones = static_cast<ParticleWindZone*>(
        ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleWindZone) * count, alignof(ParticleWindZone)));
    wind.count = count;
}

ParticleWindZone ExternalForcesModule::MakeWindZone(const WindZoneRecord& zone, float time)
{
    ParticleWindZone out;
    out.position = zone.localToWorld.GetPosition();
    out.direction = zone.localToWorld.GetAxisZ();
    out.mode = zone.m_Mode;
    out.radius = zone.m_Radius;
    // With frequency 1 at time 1, c is pi and the cosines are -1, 0.383 and 0.988, so the pulse is
    // about 0.123. It stays within +-0.999, so a pulse magnitude of at most 1 never flips the sign
    // of m_WindMain.
    const float c = time * 3.1415927f * zone.m_WindPulseFrequency;
    const float pulse = (std::cos(c) + std::cos(0.375f * c) + std::cos(0.05f * c)) * 0.333f;
    out.strength = zone.m_WindMain * (1.0f + zone.m_WindPulseMagnitude * pulse);
    return out;
}

void ExternalForcesModule::SnapshotWindZones(ParticleWindData& wind)
{
    const TerrainModuleInterface* terrain = GetTerrainModuleInterface();
    if (wind.count == 0 || terrain == nullptr)
        return;
    dynamic_array<WindZoneRecord> zones(kMemTempAlloc);
    zones.resize_initialized(wind.count);
    // The list cannot grow between the two calls (main thread), but may
    // have shrunk; only what was written counts.
    uint32_t written = terrain->GetWindZones(zones.data(), wind.count);
    // Keeps the loop inside both arrays should the returned number exceed the capacity passed in.
    written = written < wind.count ? written : wind.count;
    for (uint32_t i = 0; i < written; ++i)
        wind.zones[i] = MakeWindZone(zones[i], wind.time);
    // Update walks wind.count records, so lowering it hides the unfilled slots; the allocation
    // keeps its size.
    wind.count = written;
}

void ExternalForcesModule::FreeWindSnapshot(ParticleWindData& wind)
{
    // The label must match the one used for the allocation. Clearing the pointer and count
    // afterwards means a second call frees nothing and Update returns at once.
    if (wind.zones)
        ORVEX_FREE(kMemTempJobAlloc, wind.zones);
    wind.zones = nullptr;
    wind.count = 0;
}

// The position must be in the space of the particle positions, and the radius above 0 because it
// divides; Update sees to both.
void ApplySphericalWind(ParticleArrays& particles, uint32_t first, uint32_t end, const Vector3f& position, float radius,
                        const Lanes4& strength)
{
    for (uint32_t i = first; i < end; ++i)
    {
        // Lanes count from `first`, not from the start of the arrays: with first = 6, particle 9
        // takes lane 3.
        const int lane = int((i - first) & 3u);
        const Vector3f d(position.x - particles.position.x[i], position.y - particles.position.y[i],
                         position.z - particles.position.z[i]);
        const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
        const float length = std::sqrt(squared);
        // Beyond the radius h is held at 1 and the weight becomes 0. At distance 5 of radius 10, h
        // is 0.5 and the weight is 0.75 of the strength.
        const float h = ClampReadValue(length / radius, 0.0f, 1.0f);
        const float w = (1.0f - h * h) * strength[lane];
        // Written as a negated test so that a NaN distance is skipped too; it also keeps the
        // division by length away from zero.
        if (!(squared > kCentreDistanceSquared))
            continue;
        const Vector3f push = d * (w / length);
        particles.velocity.x[i] += push.x;
        particles.velocity.y[i] += push.y;
        particles.velocity.z[i] += push.z;
    }
}

// Position plays no part here, and the length of `direction` scales the push.
void ApplyDirectionalWind(ParticleArrays& particles, uint32_t first, uint32_t end, const Vector3f& direction,
                          const Lanes4& strength)
{
    for (uint32_t i = first; i < end; ++i)
    {
        const float k = strength[int((i - first) & 3u)];
        particles.velocity.x[i] += k * direction.x;
        particles.velocity.y[i] += k * direction.y;
        particles.velocity.z[i] += k * direction.z;
    }
}

void ExternalForcesModule::Update(const ParticleWindData& wind, const ParticleSystemMainSettings& main,
                                  const ParticleSystemState& state, ParticleArrays& particles, uint32_t first,
                                  uint32_t end, const Lanes4& dt) const
{
    if (wind.count == 0 || first >= end)
        return;
    const bool worldSystem = main.moveWithTransform == kParticleSystemSimulationSpaceWorld;
    const Matrix4x4f identity;
    // The records are in world space while velocities are in simulation space; the identity lets
    // world systems share the code below.
    const Matrix4x4f& toSimulation = worldSystem ? identity : state.worldToSimulation;
    for (uint32_t z = 0; z < wind.count; ++z)
    {
        const ParticleWindZone& zone = wind.zones[z];
        // Strength 2, multiplier 3 and a step of 0.02 give 0.12 in that lane.
        const Lanes4 k = dt * Lanes4(zone.strength * multiplier);
        if (zone.mode == kParticleWindSpherical)
        {
            const Vector3f centre = toSimulation.MultiplyPoint3(zone.position);
            // A zone whose sphere misses the particles' box (or a box not
            // measured yet) pushes nothing; neither does a zone without a
            // radius.
            if (!(zone.radius > 0.0f) || !state.bounds.IsValid() ||
                !(DistanceSquaredToBox(centre, state.bounds) < zone.radius * zone.radius))
                continue;
            ApplySphericalWind(particles, first, end, centre, zone.radius, k);
        }
        else if (zone.mode == kParticleWindDirectional)
            ApplyDirectionalWind(particles, first, end, toSimulation.MultiplyVector3(zone.direction), k);
    }
}

// Both tables are indexed like GetAnimatedProperty and SetAnimatedProperty, so all four must
// change together.
const char* const ExternalForcesModule::kAnimatedPropertyNames[kAnimatedPropertyCount] = {"multiplier"};
const bool ExternalForcesModule::kAnimatedPropertyIsBool[kAnimatedPropertyCount] = {false};

template<class TransferFunction>
void ExternalForcesModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    TransferEnabled(transfer);
    transfer.Transfer(multiplier, "multiplier");
}

INSTANTIATE_TEMPLATE_TRANSFER(ExternalForcesModule)
