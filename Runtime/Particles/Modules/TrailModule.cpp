/*
 * Keeps a ring of timestamped positions for each particle and turns those rings into a vertex
 * total. Update carries the main path: it empties the rings if a reset is pending, advances the
 * module's clock, drops expired points from the old end and appends at the new end. Random choices
 * are recomputed from the particle's seed and never stored, so they stay the same from step to
 * step. SetWorldSpace and a reading Transfer only raise resetPending, and the next Update does the
 * clearing. CountVertices reads the counts Update left behind, so it belongs after it.
 */
#include "Runtime/Particles/Modules/TrailModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Particles/Modules/ModuleEvaluation.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand4.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Offsets added to the seed give each choice its own draw; with one shared offset, a particle's
// lifetime and its ratio choice would be tied together.
constexpr uint32_t kLifetimeStream = 0x34BBAB1Bu;
constexpr uint32_t kRatioStream = 0x8ABFF360u;

void SetConstant(MinMaxCurve& curve, float value)
{
    curve = MinMaxCurve();
    curve.SetScalar(value);
}

// NaN fails the first comparison and comes out as 0.
float Clamp01(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

float LargestSize(const ParticleArrays& particles, uint32_t i)
{
    float size = particles.startSize.x[i];
    if (particles.uses3DSize)
        size = std::max(size, std::max(particles.startSize.y[i], particles.startSize.z[i]));
    return size;
}
} // namespace

float TrailLifetimeRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kLifetimeStream);
}

float TrailRatioRandom(uint32_t seed)
{
    return ParticleRandom01(seed + kRatioStream);
}

void TrailModule::Reset()
{
    ratio = 1.0f;
    SetConstant(lifetime, 1.0f);
    minVertexDistance = 0.2f;
    textureMode = 0;
    worldSpace = false;
    dieWithParticles = true;
    sizeAffectsWidth = true;
    sizeAffectsLifetime = false;
    inheritParticleColor = true;
    colorOverLifetime = MinMaxGradient();
    SetConstant(widthOverTrail, 1.0f);
    colorOverTrail = MinMaxGradient();
    resetPending = false;
    trailClock = 0.0f;
    vertexTotal = 0;
    warnedCap = false;
}

void TrailModule::CheckConsistency()
{
    // The comparisons are written so that NaN also ends as 0, here and in the two lower limits
    // below.
    ratio = Clamp01(ratio);
    lifetime.SetScalar(Clamp01(lifetime.scalar));
    minVertexDistance = minVertexDistance > 0.0f ? minVertexDistance : 0.0f;
    widthOverTrail.SetScalar(widthOverTrail.scalar > 0.0f ? widthOverTrail.scalar : 0.0f);
}

void TrailModule::SetWorldSpace(bool value)
{
    // The comparison must come before the store. Switching the flag on and back off between two
    // updates still leaves the reset pending.
    if (value != worldSpace)
        resetPending = true;
    worldSpace = value;
}

void TrailModule::Update(ParticleArrays& particles, uint32_t first, float dt, const Matrix4x4f& simulationToWorld,
                         bool worldSimulation)
{
    ParticleTrails& trails = particles.trailData;
    if (trails.maxPoints == 0)
        trails.Reserve(particles.GetCapacity(), -1);
    if (resetPending)
    {
        trails.ResetAll();
        resetPending = false;
    }
    // Script-set values are clamped here.
    const float distance = minVertexDistance > 0.0f ? minVertexDistance : 0.0f;
    // Squared once here so the loop compares squared lengths without a square root: a distance of
    // 0.5 becomes 0.25.
    const float minDistSq = distance * distance;
    const float share = Clamp01(ratio);
    // Under world simulation the positions are already in world space, and transforming them again
    // would displace them.
    const bool toWorld = worldSpace && !worldSimulation;
    // Advances once per call, whatever `first` is, and before the loop, so points added in this
    // step carry the time of its end.
    trailClock += dt;
    const uint32_t count = std::min(particles.GetCount(), trails.particleCapacity);
    ModuleCurveCaches caches;
    for (uint32_t p = first; p < count; ++p)
    {
        const uint32_t seed = particles.randomSeed[p];
        const float age = particles.agePercent[p];
        // One particle fills all four lanes with the same inputs, so lane 0 is the answer.
        float l = caches.Evaluate4(lifetime, Lanes4(age * 0.01f), Lanes4(TrailLifetimeRandom(seed)))[0];
        if (sizeAffectsLifetime)
            l *= LargestSize(particles, p);
        // Dividing by the inverse start lifetime multiplies by the lifetime: a fraction of 0.5
        // with an inverse of 0.25 (4 seconds) keeps points for 2 seconds.
        const float pointLifetime = l / particles.invStartLifetime[p];
        // Points lie in time order, so the loop can stop at the first survivor. With the clock at
        // 5 and a point lifetime of 2, a point from 2.5 goes and one from 3.5 stays.
        while (trails.count[p] > 0 && trailClock > trails.Point(p, 0).time + pointLifetime)
        {
            trails.oldest[p] = int32_t((uint32_t(trails.oldest[p]) + 1u) % trails.maxPoints);
            --trails.count[p];
        }
        // This comes after the expiry loop so that a particle that no longer gains points still
        // loses its old ones. A share of 0.25 accepts a draw of 0.2 and refuses 0.3; the separate
        // zero test refuses even a draw of exactly 0.
        if (share == 0.0f || !(share >= TrailRatioRandom(seed)) || !(age < 100.0f))
            continue;
        Vector3f position(particles.position.x[p], particles.position.y[p], particles.position.z[p]);
        if (toWorld)
            position = simulationToWorld.MultiplyPoint3(position);
        if (trails.count[p] > 0)
        {
            const ParticleTrailPoint& last = trails.Newest(p);
            const Vector3f d(position.x - last.x, position.y - last.y, position.z - last.z);
            // Strictly greater, so a particle at rest adds nothing even at distance 0. The negated
            // form also turns away a NaN distance.
            if (!(d.x * d.x + d.y * d.y + d.z * d.z > minDistSq))
                continue;
        }
        // All rings share one maxPoints, so growing for one full ring widens every particle's
        // ring. The slot is computed only afterwards because it depends on the new size.
        if (uint32_t(trails.count[p]) == trails.maxPoints)
        {
            if (trails.maxPoints < ParticleTrails::kMaxPointsPerParticle)
                trails.Reserve(trails.particleCapacity, int32_t(trails.maxPoints * 2u));
            else
            {
                // At the cap the oldest point makes room.
                if (!warnedCap)
                {
                    ORVEX_WARNING("A particle trail reached %u points: its oldest points are dropped",
                                  ParticleTrails::kMaxPointsPerParticle);
                    warnedCap = true;
                }
                trails.oldest[p] = int32_t((uint32_t(trails.oldest[p]) + 1u) % trails.maxPoints);
                --trails.count[p];
            }
        }
        const uint32_t at = (uint32_t(trails.newest[p]) + 1u) % trails.maxPoints;
        trails.newest[p] = int32_t(at);
        // Ring p starts at p * maxPoints: with 8 points a ring, particle 2 and slot 3 give element
        // 19. The widening to size_t keeps the product from wrapping at 32 bits.
        trails.points[size_t(p) * trails.maxPoints + at] =
            ParticleTrailPoint{position.x, position.y, position.z, trailClock};
        ++trails.count[p];
    }
}

// A particle with 3 points adds 10 vertices. The sum is 64-bit so that it can't wrap before it is
// limited to the largest signed 32-bit value.
uint32_t TrailModule::CountVertices(const ParticleArrays& particles)
{
    const ParticleTrails& trails = particles.trailData;
    const uint32_t count = std::min(particles.GetCount(), trails.particleCapacity);
    uint64_t total = 0;
    for (uint32_t p = 0; p < count; ++p)
        if (trails.count[p] > 0)
            total += 2u * uint64_t(trails.count[p]) + 4u;
    vertexTotal = uint32_t(std::min<uint64_t>(total, 0x7FFFFFFFu));
    return vertexTotal;
}

template<class TransferFunction>
void TrailModule::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsRemapping())
        return;
    // Taken before the transfer overwrites the flag, so a read that changes the space can be
    // detected below.
    const bool worldSpaceBefore = worldSpace;
    TransferEnabled(transfer);
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(lifetime, "lifetime");
    transfer.Transfer(minVertexDistance, "minVertexDistance");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(worldSpace, "worldSpace");
    transfer.Transfer(dieWithParticles, "dieWithParticles");
    transfer.Transfer(sizeAffectsWidth, "sizeAffectsWidth");
    transfer.Transfer(sizeAffectsLifetime, "sizeAffectsLifetime");
    transfer.Transfer(inheritParticleColor, "inheritParticleColor");
    transfer.Align();
    transfer.Transfer(colorOverLifetime, "colorOverLifetime");
    transfer.Transfer(widthOverTrail, "widthOverTrail");
    transfer.Transfer(colorOverTrail, "colorOverTrail");
    // Writing must leave the settings and the pending reset alone, so only reads clamp and
    // compare.
    if constexpr (TransferFunction::IsReading())
    {
        CheckConsistency();
        if (worldSpace != worldSpaceBefore)
            resetPending = true;
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(TrailModule)
template void TrailModule::Transfer<JSONWrite>(JSONWrite&);
template void TrailModule::Transfer<JSONRead>(JSONRead&);
