/*
 * Fills a list with one key per particle, either view depth or age, stored as the raw bits of a
 * float. It then sorts the list by those bits, largest first, and pads it to a multiple of four.
 * The particle arrays are only read.
 */
#include "Runtime/Particles/Rendering/ParticleSorting.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRendererData.h"

namespace
{
// Among floats of one sign the bits grow with the magnitude: -5 is 0xC0A00000 and -2 is
// 0xC0000000, so the farther depth sorts first. Mixed signs would break this order, hence the
// clamps on both kinds of key.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// -2^-23: the nearest any particle can be.
constexpr float kNearestDepth = -1.1920929e-07f;
} // namespace

void SortParticlesForRendering(const Matrix4x4f& particleToCamera, const Matrix4x4f& cameraToParticle,
                               const ParticleArrays& particles, int32_t sortMode, ParticleSortEntry* entries)
{
    if (sortMode <= kParticleSortUnsorted || sortMode >= kParticleSortModeCount)
        return;
    const uint32_t count = particles.GetCount();
    if (count == 0)
        return;
    if (sortMode == kParticleSortByDistance)
    {
        float nx = particleToCamera.m_Data[2], ny = particleToCamera.m_Data[6], nz = particleToCamera.m_Data[10];
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0.0f)
            nx /= length, ny /= length, nz /= length;
        const Vector3f c = cameraToParticle.GetPosition();
        const float d = -(nx * c.x + ny * c.y + nz * c.z);
        const float* px = particles.position.x.data();
        const float* py = particles.position.y.data();
        const float* pz = particles.position.z.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            float depth = nx * px[i] + ny * py[i] + nz * pz[i] + d;
            // NaN positions sort with the nearest.
            if (!(depth < kNearestDepth))
                depth = kNearestDepth;
            entries[i] = ParticleSortEntry{i, FloatBits(depth)};
        }
    }
    else
    {
        const float* age = particles.agePercent.data();
        for (uint32_t i = 0; i < count; ++i)
        {
            float key = age[i];
            if (sortMode == kParticleSortOldestOnTop)
            {
                // Age 30 gives key 70 and age 80 gives 20, so the older particle comes later in
                // the list. Age 101 would give -1, whose sign bit would sort it first, so it
                // becomes 0.
                key = 100.0f - key;
                if (!(key >= 0.0f))
                    key = 0.0f;
            }
            else if (!(key >= 0.0f))
                key = 0.0f;
            entries[i] = ParticleSortEntry{i, FloatBits(key)};
        }
    }
    std::sort(entries, entries + count,
              [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return a.key > b.key; });
    // Five particles pad to eight, entries 5 to 7 repeating entry 4; the early return on zero
    // keeps count - 1 valid.
    const uint32_t padded = (count + 3u) & ~3u;
    for (uint32_t i = count; i < padded; ++i)
        entries[i] = entries[count - 1];
}
