/*
 * Grows, clears and copies the per-slot point rings. Slot p's block starts at p x maxPoints, so a
 * longer ring moves every block: Reserve rebuilds the array, oldest point first, and switches the
 * sizes last. Copying works within the current sizes, so room has to be reserved beforehand.
 */
#include "Runtime/Particles/Modules/ParticleTrails.h"

#include <algorithm>
#include <utility>

void ParticleTrails::Reserve(uint32_t capacity, int32_t pointsPerParticle)
{
    const uint32_t wanted = pointsPerParticle < 0 ? std::max(maxPoints, kMinPointsPerParticle)
                                                  : std::max(uint32_t(pointsPerParticle), kMinPointsPerParticle);
    if (capacity > particleCapacity)
    {
        newest.resize_with_value(capacity, int32_t(wanted - 1));
        oldest.resize_with_value(capacity, 0);
        count.resize_with_value(capacity, 0);
    }
    if (capacity <= particleCapacity && wanted == maxPoints)
        return;
    const uint32_t slots = std::max(capacity, particleCapacity);
    dynamic_array<ParticleTrailPoint> moved(kMemParticles);
    moved.resize_initialized(size_t(slots) * wanted);
    for (uint32_t slot = 0; slot < particleCapacity; ++slot)
    {
        // Point still reads through the old maxPoints and oldest[slot], so both change only after
        // the copy.
        const uint32_t n = std::min(uint32_t(count[slot]), wanted);
        for (uint32_t i = 0; i < n; ++i)
            moved[size_t(slot) * wanted + i] = Point(slot, i);
        count[slot] = int32_t(n);
        oldest[slot] = 0;
        // For an empty slot n - 1 wraps to 4294967295, which modulo a power of two is wanted - 1,
        // the same state ResetSlot leaves.
        newest[slot] = int32_t((n - 1u) % wanted);
    }
    points = std::move(moved);
    particleCapacity = slots;
    maxPoints = wanted;
}

void ParticleTrails::ResetAll()
{
    for (uint32_t slot = 0; slot < particleCapacity; ++slot)
        ResetSlot(slot);
}

void ParticleTrails::CopyParticle(uint32_t dst, uint32_t src)
{
    if (dst == src || dst >= particleCapacity || src >= particleCapacity)
        return;
    newest[dst] = newest[src];
    oldest[dst] = oldest[src];
    count[dst] = count[src];
    for (int32_t i = 0; i < count[src]; ++i)
    {
        const size_t at = (uint32_t(oldest[src]) + uint32_t(i)) % maxPoints;
        points[size_t(dst) * maxPoints + at] = points[size_t(src) * maxPoints + at];
    }
}
