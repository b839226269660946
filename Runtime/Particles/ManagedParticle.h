#pragma once

// The particle record scripts exchange with the particle system: the element
// of managed particle arrays and lists (120 bytes), passed by reference to the
// single-particle calls.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

struct ManagedParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f initialVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    // r, g, b, a bytes in that order.
    uint32_t startColor;
    uint32_t randomSeed;
    // Seconds left: (1 - agePercent / 100) / invStartLifetime.
    float remainingLifetime;
    float startLifetime;
    // The two birth sub-emitters' emission accumulators.
    float auxiliary[2];
};
static_assert(sizeof(ManagedParticle) == 120, "the managed particle record is 120 bytes");
