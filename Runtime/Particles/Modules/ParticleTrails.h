#pragma once

// ParticleTrails: the trail module's point histories inside a particle
// storage, one ring of up to maxPoints points {x, y, z, time} per particle
// slot in one array (block p holds slot p's ring), with each slot's newest
// and oldest ring index and its point count. Point i of a slot (0 the
// oldest) lies at ring index (oldest + i) mod maxPoints. maxPoints is a
// power of two from 4 up to kMaxPointsPerParticle and never shrinks; a full
// ring doubles every slot's ring, keeping each slot's points in order. At
// the cap a full ring drops its oldest point instead, so one moving
// particle never costs more than kMaxPointsPerParticle points per slot.
//
// Threading: written by its system's update job (or on the main thread
// once that job has completed); the trail job only reads it.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

struct ParticleTrailPoint
{
    float x;
    float y;
    float z;
    float time;
};

struct ParticleTrails
{
    static constexpr uint32_t kMinPointsPerParticle = 4;
    static constexpr uint32_t kMaxPointsPerParticle = 1024;

    dynamic_array<ParticleTrailPoint> points{kMemParticles};
    dynamic_array<int32_t> newest{kMemParticles};
    dynamic_array<int32_t> oldest{kMemParticles};
    dynamic_array<int32_t> count{kMemParticles};
    uint32_t particleCapacity = 0;
    uint32_t maxPoints = 0;

    // Room for `capacity` slots of `pointsPerParticle` points (-1 keeps the
    // current count, at least 4); existing histories are kept in order.
    void Reserve(uint32_t capacity, int32_t pointsPerParticle);
    // Every slot empty; one slot empty (nothing for a slot past the
    // capacity).
    void ResetAll();
    void ResetSlot(uint32_t slot)
    {
        if (slot >= particleCapacity)
            return;
        newest[slot] = int32_t(maxPoints - 1);
        oldest[slot] = 0;
        count[slot] = 0;
    }
    // Slot `src`'s history into slot `dst`.
    void CopyParticle(uint32_t dst, uint32_t src);

    // Point i of a slot, 0 the oldest.
    const ParticleTrailPoint& Point(uint32_t slot, uint32_t i) const
    {
        return points[size_t(slot) * maxPoints + (uint32_t(oldest[slot]) + i) % maxPoints];
    }
    const ParticleTrailPoint& Newest(uint32_t slot) const
    {
        return points[size_t(slot) * maxPoints + uint32_t(newest[slot])];
    }
};
